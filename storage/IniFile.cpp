#include "storage/IniFile.h"

#include "base/Cp1250.h"
#include "base/FileNameBytes.h"

#include <QList>
#include <QSet>
#include <cstdint>

namespace {

// The private-profile functions hand values back through a buffer of this size, NUL included.
constexpr int BufferSize = 2048;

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

bool SameName(const QByteArray& Stored, const QString& Wanted)
{
    return FromAnsi(Stored).compare(Wanted, Qt::CaseInsensitive) == 0;
}

// Names go through the code page both ways, so a character it lacks matches the '?' it became.
QString StoredForm(const QString& Name)
{
    return FromAnsi(ToAnsi(Name));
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

std::function<void(const QString& Message)> ReadFailureReport;

// A file that cannot be read is reported once, and not again until it has been read (or found
// missing) once more: the three loads at start-up and every later one would repeat it.
void NoteRead(const QByteArray& Path, const QString& FileName, TPlainRead::TOutcome Outcome,
              const QString& Reason)
{
    static QSet<QByteArray> Reported;
    if (Outcome == TPlainRead::Read || Outcome == TPlainRead::Missing) {
        Reported.remove(Path);
        return;
    }
    if (Reported.contains(Path))
        return;
    Reported.insert(Path);
    if (ReadFailureReport)
        ReadFailureReport(QStringLiteral("Nie można wczytać pliku %1: %2. Użyto wartości domyślnych.")
                 .arg(FileName, Reason));
}

} // namespace

void SetIniReadFailureReport(std::function<void(const QString& Message)> Report)
{
    ReadFailureReport = std::move(Report);
}

TIniFile::TIniFile(const QString& FileName) : FFileName(FileName), FPath(FileNameBytes(FileName))
{
}

bool TIniFile::Load() const
{
    if (!FLoaded) {
        FLoaded = true;
        const TPlainRead Read = ReadPlainFile(FPath);
        FOutcome = Read.Outcome;
        FReason = Read.Reason();
        QByteArray Content = Read.Content;
        if (Content.startsWith(Utf8Bom)) {
            FBom = Utf8Bom;
            Content.remove(0, Utf8Bom.size());
        }
        FLines = SplitLines(Content);
    }
    return FOutcome == TPlainRead::Read || FOutcome == TPlainRead::Missing;
}

QByteArray TIniFile::ReadString(const QString& Section, const QString& Ident,
                                const QByteArray& Default) const
{
    QByteArray Result = Default;
    const bool Readable = Load();
    NoteRead(FPath, FFileName, FOutcome, FReason);
    if (Readable) {
        const TPlace Place = Locate(FLines, Section, Ident);
        if (Place.Key >= 0)
            Result = ValueOf(FLines[Place.Key]);
    }
    return Result.left(BufferSize - 1);
}

int TIniFile::ReadInteger(const QString& Section, const QString& Ident, int Default) const
{
    int Result;
    return ParseInteger(ReadString(Section, Ident, QByteArray()), Result) ? Result : Default;
}

void TIniFile::WriteString(const QString& Section, const QString& Ident, const QByteArray& Value)
{
    const auto Refuse = [this] {
        throw EIniFileError(QStringLiteral("Nie można pisać do %1").arg(FFileName));
    };
    // A line break would end the key early and let the rest pass for keys or sections of its own.
    if (HasLineBreak(Value) || HasLineBreak(ToAnsi(Section)) || HasLineBreak(ToAnsi(Ident)))
        Refuse();
    // What cannot be read cannot be rewritten without losing the rest of it.
    if (!Load())
        Refuse();

    QList<QByteArray> Lines = FLines;
    const QByteArray Entry = ToAnsi(Ident) + '=' + Value;
    const TPlace Place = Locate(Lines, Section, Ident);
    if (Place.Key >= 0)
        Lines[Place.Key] = Entry;
    else if (Place.Section >= 0)
        Lines.insert(Place.LastEntry + 1, Entry);
    else {
        Lines.append('[' + ToAnsi(Section) + ']');
        Lines.append(Entry);
    }
    const QByteArray Text = FBom + Lines.join('\n') + '\n';
    if (Text.size() > PlainFileLimit || WritePlainFile(FPath, Text) != 0)
        Refuse();
    FLines = Lines;
    FOutcome = TPlainRead::Read;
}

void TIniFile::WriteInteger(const QString& Section, const QString& Ident, int Value)
{
    WriteString(Section, Ident, QByteArray::number(Value));
}
