// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/IniFile.h"

#include "base/Cp1250.h"
#include "base/FileNameBytes.h"
#include "base/InOutError.h"

#include <QList>
#include <cerrno>
#include <cstdint>

namespace {

// Where a key sits in the file's lines: -1 for what is not there.
struct TPlace {
    int Section = -1;
    int Key = -1;
    int LastEntry = -1; // the section's last key line, or its header when it has none
};

bool IsSectionHeader(const QByteArray& Trimmed)
{
    return Trimmed.startsWith('[');
}

QByteArray SectionName(const QByteArray& Trimmed)
{
    const int Close = Trimmed.indexOf(']');
    return (Close < 0 ? Trimmed.mid(1) : Trimmed.mid(1, Close - 1)).trimmed();
}

// Names go through the code page both ways, so a character it lacks matches the '?' it became.
QString StoredForm(const QString& Name)
{
    return FromAnsi(ToAnsi(Name));
}

// Stored as the program writes it, in Windows-1250, or as a UTF-8 editor saved it ("Szybkość").
bool SameName(const QByteArray& Stored, const QString& Wanted)
{
    if (FromAnsi(Stored).compare(Wanted, Qt::CaseInsensitive) == 0)
        return true;
    const QString Utf8 = QString::fromUtf8(Stored);
    return Utf8.toUtf8() == Stored && StoredForm(Utf8).compare(Wanted, Qt::CaseInsensitive) == 0;
}

TPlace Locate(const QList<QByteArray>& Lines, const QString& Section, const QString& Ident)
{
    const QString WantedSection = StoredForm(Section);
    const QString WantedIdent = StoredForm(Ident);
    TPlace Place;
    bool Inside = false;
    for (int I = 0; I < Lines.size(); ++I) {
        const QByteArray Trimmed = Lines[I].trimmed();
        if (IsSectionHeader(Trimmed)) {
            if (Inside)
                break;
            if (SameName(SectionName(Trimmed), WantedSection)) {
                Inside = true;
                Place.Section = I;
                Place.LastEntry = I;
            }
            continue;
        }
        if (!Inside)
            continue;
        const int Equals = Trimmed.indexOf('=');
        if (Equals < 0)
            continue;
        Place.LastEntry = I;
        if (SameName(Trimmed.left(Equals).trimmed(), WantedIdent)) {
            Place.Key = I;
            break;
        }
    }
    return Place;
}

QList<QByteArray> SplitLines(const QByteArray& Content)
{
    QList<QByteArray> Lines = Content.split('\n');
    // A final line break leaves an empty piece behind it that is no line.
    if (Content.endsWith('\n') || Content.isEmpty())
        Lines.removeLast();
    return Lines;
}

QByteArray ValueOf(const QByteArray& Line)
{
    const QByteArray Trimmed = Line.trimmed();
    return Trimmed.mid(Trimmed.indexOf('=') + 1).trimmed();
}

bool HasLineBreak(const QByteArray& Bytes)
{
    return Bytes.contains('\n') || Bytes.contains('\r');
}

// Decimal, or hexadecimal after "0x" or "$", with an optional sign; hexadecimal takes the full
// 32 bits, so "$FFFFFFFF" is -1.
bool ParseInteger(const QByteArray& Text, int& Result)
{
    int Pos = 0;
    bool Negative = false;
    if (Pos < Text.size() && (Text[Pos] == '-' || Text[Pos] == '+')) {
        Negative = Text[Pos] == '-';
        ++Pos;
    }
    int Base = 10;
    if (Text.mid(Pos, 2).toLower() == "0x") {
        Base = 16;
        Pos += 2;
    } else if (Pos < Text.size() && Text[Pos] == '$') {
        Base = 16;
        Pos += 1;
    }
    if (Pos >= Text.size())
        return false;
    const uint64_t Limit = Base == 16 ? 0xFFFFFFFFull : (Negative ? 0x80000000ull : 0x7FFFFFFFull);
    uint64_t Value = 0;
    for (; Pos < Text.size(); ++Pos) {
        const char C = Text[Pos];
        int Digit;
        if (C >= '0' && C <= '9')
            Digit = C - '0';
        else if (Base == 16 && C >= 'a' && C <= 'f')
            Digit = C - 'a' + 10;
        else if (Base == 16 && C >= 'A' && C <= 'F')
            Digit = C - 'A' + 10;
        else
            return false;
        Value = Value * Base + Digit;
        if (Value > Limit)
            return false;
    }
    const uint32_t Bits = static_cast<uint32_t>(Negative ? (0 - Value) : Value);
    Result = static_cast<int>(Bits);
    return true;
}

// The file is bytes of Windows-1250, but an editor may have saved it as UTF-8 with a mark in
// front, which would otherwise hide the first section.
const QByteArray Utf8Bom = "\xEF\xBB\xBF";

} // namespace

TIniFile::TIniFile(const QString& FileName) : FFileName(FileName), FPath(FileNameBytes(FileName))
{
}

bool TIniFile::Load() const
{
    if (!FLoaded) {
        FLoaded = true;
        FRead = ReadPlainFile(FPath);
        QByteArray Content = FRead.Content;
        FRead.Content.clear();
        if (Content.startsWith(Utf8Bom)) {
            FBom = Utf8Bom;
            Content.remove(0, Utf8Bom.size());
        }
        FLines = SplitLines(Content);
    }
    return FRead.Outcome == TPlainRead::Read || FRead.Outcome == TPlainRead::Missing;
}

QString TIniFile::ReadError() const
{
    if (Load())
        return QString();
    return QStringLiteral("Nie można wczytać pliku %1: %2. Użyto wartości domyślnych.").arg(FFileName, FRead.Reason());
}

QByteArray TIniFile::ReadString(const QString& Section, const QString& Ident,
                                const QByteArray& Default) const
{
    QByteArray Result = Default;
    if (Load()) {
        const TPlace Place = Locate(FLines, Section, Ident);
        if (Place.Key >= 0)
            Result = ValueOf(FLines[Place.Key]);
    }
    return Result;
}

int TIniFile::ReadInteger(const QString& Section, const QString& Ident, int Default) const
{
    int Result;
    return ParseInteger(ReadString(Section, Ident, QByteArray()), Result) ? Result : Default;
}

void TIniFile::WriteString(const QString& Section, const QString& Ident, const QByteArray& Value)
{
    WriteStrings(Section, {{Ident, Value}});
}

void TIniFile::WriteInteger(const QString& Section, const QString& Ident, int Value)
{
    WriteString(Section, Ident, QByteArray::number(Value));
}

void TIniFile::WriteStrings(const QString& Section, const QList<TIniValue>& Values)
{
    const auto Refuse = [this](const QString& Reason, int Code) {
        throw EIniFileError(QStringLiteral("Nie można pisać do %1: %2").arg(FFileName, Reason), Code);
    };
    // A line break would end the key early and let the rest pass for keys or sections of its own.
    bool Breaks = HasLineBreak(ToAnsi(Section));
    for (const TIniValue& Entry : Values)
        Breaks = Breaks || HasLineBreak(Entry.Value) || HasLineBreak(ToAnsi(Entry.Ident));
    if (Breaks)
        Refuse(QStringLiteral("wartość zawiera znak końca wiersza"), EINVAL);
    // What cannot be read cannot be rewritten without losing the rest of it.
    if (!Load())
        Refuse(FRead.Outcome == TPlainRead::Failed ? ErrorReason(FRead.Error) : FRead.Reason(), FRead.Error);

    QList<QByteArray> Lines = FLines;
    for (const TIniValue& Value : Values) {
        const QByteArray Entry = ToAnsi(Value.Ident) + '=' + Value.Value;
        const TPlace Place = Locate(Lines, Section, Value.Ident);
        if (Place.Key >= 0)
            Lines[Place.Key] = Entry;
        else if (Place.Section >= 0)
            Lines.insert(Place.LastEntry + 1, Entry);
        else {
            Lines.append('[' + ToAnsi(Section) + ']');
            Lines.append(Entry);
        }
    }
    const QByteArray Text = FBom + Lines.join('\n') + '\n';
    if (Text.size() > PlainFileLimit)
        Refuse(QStringLiteral("plik byłby większy niż %1 MiB").arg(PlainFileLimit / (1024 * 1024)), EFBIG);
    const TSysResult<void> Written = WritePlainFile(FPath, Text);
    if (!Written.ok())
        Refuse(Written.error().Reason(), Written.error().Code);
    FLines = Lines;
    FRead.Outcome = TPlainRead::Read;
}
