#include "platform/IniFile.h"

#include "platform/Cp1250.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool WriteAll(int Fd, const QByteArray& Data)
{
    qsizetype Done = 0;
    while (Done < Data.size()) {
        const ssize_t N = ::write(Fd, Data.constData() + Done, static_cast<size_t>(Data.size() - Done));
        if (N < 0 && errno == EINTR)
            continue;
        if (N <= 0)
            return false;
        Done += N;
    }
    return true;
}

void SyncFolder(const QByteArray& Folder)
{
    const int Fd = ::open(Folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Fd >= 0) {
        ::fsync(Fd);
        ::close(Fd);
    }
}

// Puts Content in place of the file at Path, or leaves the file as it was: the new text goes to
// a temporary file in the same folder, which is flushed to disk and then renamed over the old one.
bool ReplaceFile(const QString& Path, const QByteArray& Content)
{
    const QByteArray Target = QFile::encodeName(Path);
    struct stat Old;
    const bool Exists = ::stat(Target.constData(), &Old) == 0;
    if (Exists) {
        // A rename would get past a read-only file; the file's own permission must be asked.
        const int Probe = ::open(Target.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (Probe < 0)
            return false;
        ::close(Probe);
    }
    const QFileInfo Info(Path);
    const QByteArray Folder = QFile::encodeName(Info.absolutePath());
    QByteArray Temporary;
    int Fd = -1;
    for (int Attempt = 0; Attempt < 16 && Fd < 0; ++Attempt) {
        Temporary = Folder + "/." + QFile::encodeName(Info.fileName()) + '.'
                    + QByteArray::number(QRandomGenerator::global()->generate(), 16);
        Fd = ::open(Temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (Fd < 0 && errno != EEXIST)
            return false;
    }
    if (Fd < 0)
        return false;
    bool Ok = true;
    if (Exists) {
        // Keep the file's permissions, and its owner where we may (only root may give a file
        // away, and a write by its owner needs no change).
        const int Owner = ::fchown(Fd, Old.st_uid, Old.st_gid);
        static_cast<void>(Owner);
        Ok = ::fchmod(Fd, Old.st_mode & 07777) == 0;
    }
    Ok = Ok && WriteAll(Fd, Content) && ::fsync(Fd) == 0;
    Ok = (::close(Fd) == 0) && Ok;
    Ok = Ok && ::rename(Temporary.constData(), Target.constData()) == 0;
    if (!Ok) {
        ::unlink(Temporary.constData());
        return false;
    }
    SyncFolder(Folder);
    return true;
}

} // namespace

TIniFile::TIniFile(const QString& FileName) : FFileName(FileName)
{
}

QByteArray TIniFile::ReadString(const QString& Section, const QString& Ident,
                                const QByteArray& Default) const
{
    QByteArray Result = Default;
    QFile File(FFileName);
    if (File.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> Lines = SplitLines(File.readAll());
        const TPlace Place = Locate(Lines, Section, Ident);
        if (Place.Key >= 0)
            Result = ValueOf(Lines[Place.Key]);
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

    // A settings file reached through a link is rewritten where it really lives.
    const QFileInfo Info(FFileName);
    const QString Path = Info.isSymLink() && Info.exists() ? Info.canonicalFilePath() : FFileName;

    QByteArray Content;
    QFile File(Path);
    if (File.exists()) {
        if (!File.open(QIODevice::ReadOnly))
            Refuse();
        Content = File.readAll();
        File.close();
    }
    QList<QByteArray> Lines = SplitLines(Content);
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
    QByteArray Text = Lines.join('\n');
    Text.append('\n');
    if (!ReplaceFile(Path, Text))
        Refuse();
}

void TIniFile::WriteInteger(const QString& Section, const QString& Ident, int Value)
{
    WriteString(Section, Ident, QByteArray::number(Value));
}
