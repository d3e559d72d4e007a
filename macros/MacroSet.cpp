#include "macros/MacroSet.h"

#include "base/Cp1250.h"
#include "base/FileNameBytes.h"
#include "storage/IniFile.h"
#include "storage/SettingsPath.h"

#include <optional>

namespace {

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

void TMacroSet::Load(QString& MacroFile)
{
    // Each file is read once for all its keys.
    const TIniFile Settings(SettingsFileName());
    if (MacroFile.isEmpty())
        MacroFile = FileNameFromBytes(Settings.ReadString(Section, FileKey, QByteArray()));
    const std::optional<TIniFile> Macros =
        MacroFile.isEmpty() ? std::nullopt : std::make_optional<TIniFile>(MacroFile);
    const TIniFile& Ini = Macros ? *Macros : Settings;
    for (int N = 0; N < Count; ++N)
        FTexts[N] = FromAnsi(Ini.ReadString(Section, MacroKey(N), QByteArray()));
}

void TMacroSet::Save(const QString& MacroFile) const
{
    const auto WriteMacros = [this](TIniFile& Ini) {
        for (int N = 0; N < Count; ++N)
            Ini.WriteString(Section, MacroKey(N), ToAnsi(FTexts[N]));
    };
    {
        TIniFile Settings(SettingsFileName());
        Settings.WriteString(Section, FileKey, FileNameBytes(MacroFile));
        if (MacroFile.isEmpty())
            WriteMacros(Settings);
    }
    if (!MacroFile.isEmpty()) {
        TIniFile Macros(MacroFile);
        WriteMacros(Macros);
    }
}
