// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The ten macro texts, apart from the editor that shows them, and their storage: the settings
// file's section "Makroinstrukcje", or a macro file of the user's own that the settings file
// names there under "Plik".
#include <QByteArray>
#include <QList>
#include <QString>
#include <array>
#include <utility>

class TMacroSet {
public:
    static constexpr int Count = 10;
    // The macros of the settings file SettingsFile.
    explicit TMacroSet(QString SettingsFile) : FSettingsFile(std::move(SettingsFile)) {}

    // The text of macro N (0 to 9); empty for any other N.
    QString Text(int N) const;
    void SetText(int N, const QString& Text);

    // How reading one of the files went: File names it, an empty Error says it was read.
    struct TReadNote {
        QByteArray File;
        QString Error;
    };
    // Reads the ten texts from MacroFile, or from the settings file while MacroFile is empty; an
    // empty MacroFile first takes the name the settings file keeps under "Plik". A file that
    // cannot be read gives empty texts; the notes say how each file read went.
    QList<TReadNote> Load(QString& MacroFile);
    // Writes MacroFile's name into the settings file, and the ten texts beside it while MacroFile
    // is empty, else into MacroFile.
    void Save(const QString& MacroFile) const;

private:
    QString FSettingsFile;
    std::array<QString, Count> FTexts;
};
