// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "macros/MacroSet.h"

#include "base/Cp1250.h"
#include "base/FileNameBytes.h"
#include "storage/IniFile.h"

#include <optional>

namespace {

// Carries the macro texts between memory and ini files, under the same section and keys whichever
// file holds them. Load settles which file that is and hands its name back through the argument;
// giving that name to Save sends the texts to the same place.
const QString Section = QStringLiteral("Makroinstrukcje");
const QString FileKey = QStringLiteral("Plik");

QString MacroKey(int N)
{
    return QStringLiteral("Alt%1").arg(N);
}

} // namespace

QString TMacroSet::Text(int N) const
{
    return N >= 0 && N < Count ? FTexts[N] : QString();
}

void TMacroSet::SetText(int N, const QString& Text)
{
    if (N >= 0 && N < Count)
        FTexts[N] = Text;
}

QList<TMacroSet::TReadNote> TMacroSet::Load(QString& MacroFile)
{
    QList<TReadNote> Notes;
    // Each file is read once for all its keys.
    const TIniFile Settings(FSettingsFile);
    if (MacroFile.isEmpty()) {
        Notes.append({Settings.Path(), Settings.ReadError()});
        MacroFile = FileNameFromBytes(Settings.ReadString(Section, FileKey, QByteArray()));
    }
    // Still empty here means that the settings file names no macro file, so the texts come from
    // the settings file itself.
    const std::optional<TIniFile> Macros =
        MacroFile.isEmpty() ? std::nullopt : std::make_optional<TIniFile>(MacroFile);
    // Ini only refers to one of the two locals, so both must outlive the loop.
    const TIniFile& Ini = Macros ? *Macros : Settings;
    Notes.append({Ini.Path(), Ini.ReadError()});
    for (int N = 0; N < Count; ++N)
        FTexts[N] = FromAnsi(Ini.ReadString(Section, MacroKey(N), QByteArray()));
    return Notes;
}

void TMacroSet::Save(const QString& MacroFile) const
{
    // Each file is replaced once with all its keys, so a crash leaves the old set or the new.
    QList<TIniValue> Values;
    for (int N = 0; N < Count; ++N)
        Values.append({MacroKey(N), ToAnsi(FTexts[N])});
    {
        TIniFile Settings(FSettingsFile);
        // The name goes in even when empty, so that a later Load does not follow an earlier one.
        QList<TIniValue> Own{{FileKey, FileNameBytes(MacroFile)}};
        if (MacroFile.isEmpty())
            Own += Values;
        Settings.WriteStrings(Section, Own);
    }
    if (!MacroFile.isEmpty()) {
        TIniFile Macros(MacroFile);
        Macros.WriteStrings(Section, Values);
    }
}
