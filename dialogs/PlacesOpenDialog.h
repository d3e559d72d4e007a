// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The open-file dialog of the main window: Qt's own (non-native) file dialog, so that the side
// bar of places can be shown or hidden, run modally through Execute. A typed name need not
// exist: the log and macro commands create their files from it. The dialog lives as long as its
// window but follows its folder only while it runs: hidden, it watches no folder and reads none
// again.
#include <QFileDialog>
#include <QString>
#include <QStringList>

class QFileSystemModel;
class QLineEdit;

class TPlacesOpenDialog : public QFileDialog {
    Q_OBJECT
public:
    explicit TPlacesOpenDialog(QWidget* Owner = nullptr);

    bool ShowPlacesBar() const { return FShowPlacesBar; }
    void SetShowPlacesBar(bool Value) { FShowPlacesBar = Value; }
    // "text|pattern|text|pattern", patterns separated by ';'.
    const QString& Filter() const { return FFilter; }
    void SetFilter(const QString& Value) { FFilter = Value; }
    // Appended, without its dot, to a typed name that has no extension.
    const QString& DefaultExt() const { return FDefaultExt; }
    void SetDefaultExt(const QString& Value) { FDefaultExt = Value; }
    // Set by the caller before a run; the chosen full path after a run that returned true.
    const QString& FileName() const { return FFileName; }
    void SetFileName(const QString& Value) { FFileName = Value; }

    // Runs the dialog modally; true when a file was chosen.
    bool Execute() { return RunDialog(); }
    bool RunDialog();
    // Whether this dialog has a side bar of places to show or hide.
    bool HasPlacesBar() const;

protected:
    void accept() override;

private:
    QLineEdit* NameEdit() const;
    QFileSystemModel* Model() const;
    // Leaves the folder being shown, remembering it for the next run.
    void ReleaseFolder();
    // Shows the remembered folder again, read afresh and watched while the dialog runs.
    void TakeFolderBack();

    bool FShowPlacesBar = true;
    QString FFilter;
    QString FDefaultExt;
    QString FFileName;
    QString FFolder;
};

// Qt name filters for a "text|pattern|..." string. Each entry shows its text unchanged while
// matching its own patterns, with "*.*" meaning every file as it does on Windows.
QStringList NameFiltersFromFilter(const QString& Filter);
