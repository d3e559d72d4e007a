// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/PlainFile.h"

#include "base/InOutError.h"

#include <QRandomGenerator>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes a descriptor when it goes out of scope.
class TFd {
public:
    explicit TFd(int Fd = -1) : FFd(Fd) {}
    ~TFd() { Reset(); }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return FFd; }
    void Reset(int Fd = -1)
    {
        if (FFd >= 0)
            ::close(FFd);
        FFd = Fd;
    }
    // Closes it now; the errno of a failed close, else 0.
    int Close()
    {
        const int Result = FFd >= 0 && ::close(FFd) != 0 ? errno : 0;
        FFd = -1;
        return Result;
    }

private:
    int FFd;
};

int OpenRetrying(int Folder, const char* Path, int Flags, mode_t Mode = 0)
{
    int Fd;
    do
        Fd = ::openat(Folder, Path, Flags | O_CLOEXEC, Mode);
    while (Fd < 0 && errno == EINTR);
    return Fd;
}

// 0 when all of Data went to the file at Offset, else the errno.
int WriteAllAt(int Fd, const QByteArray& Data, off_t Offset)
{
    qsizetype Done = 0;
    while (Done < Data.size()) {
        const ssize_t N = ::pwrite(Fd, Data.constData() + Done, size_t(Data.size() - Done), Offset + Done);
        if (N < 0 && errno == EINTR)
            continue;
        if (N < 0)
            return errno;
        if (N == 0)
            return ENOSPC;
        Done += N;
    }
    return 0;
}

int Sync(int Fd)
{
    return ::fsync(Fd) == 0 ? 0 : errno;
}

// Folder and name of a path; a bare name lives in the current folder.
void SplitPath(const QByteArray& Path, QByteArray& Folder, QByteArray& Name)
{
    const qsizetype Slash = Path.lastIndexOf('/');
    Folder = Slash < 0 ? QByteArray(".") : Slash == 0 ? QByteArray("/") : Path.left(Slash);
    Name = Path.mid(Slash + 1);
}

// Temporaries are ".<name>.<8 hex digits>.tmp". A save holds flock on its temporary from
// creation to rename, so one that can be locked belongs to a save that died.
constexpr int TemporaryDigits = 8;
const QByteArray TemporarySuffix = ".tmp";

bool IsTemporaryOf(const QByteArray& Entry, const QByteArray& Name)
{
    const QByteArray Prefix = '.' + Name + '.';
    if (Entry.size() != Prefix.size() + TemporaryDigits + TemporarySuffix.size()
        || !Entry.startsWith(Prefix) || !Entry.endsWith(TemporarySuffix))
        return false;
    for (qsizetype I = Prefix.size(); I < Prefix.size() + TemporaryDigits; ++I)
        if (!std::isxdigit(static_cast<unsigned char>(Entry[I])))
            return false;
    return true;
}

void RemoveStaleTemporaries(int Folder, const QByteArray& Name)
{
    const int Listing = ::dup(Folder);
    DIR* Dir = Listing >= 0 ? ::fdopendir(Listing) : nullptr;
    if (!Dir) {
        if (Listing >= 0)
            ::close(Listing);
        return;
    }
    while (const dirent* Entry = ::readdir(Dir)) {
        if (!IsTemporaryOf(QByteArray(Entry->d_name), Name))
            continue;
        TFd Fd(OpenRetrying(Folder, Entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
        struct stat St;
        if (Fd.Get() < 0 || ::fstat(Fd.Get(), &St) != 0 || !S_ISREG(St.st_mode) || St.st_uid != ::geteuid())
            continue;
        // Removed while locked, so a save that locks it afterwards finds it unlinked.
        if (::flock(Fd.Get(), LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(Folder, Entry->d_name, 0);
    }
    ::closedir(Dir);
}

// Makes and locks a new temporary for Name in Folder; its name goes to Temporary.
int CreateTemporary(int Folder, const QByteArray& Name, QByteArray& Temporary, TFd& Fd, mode_t Mode)
{
    for (int Attempt = 0; Attempt < 16; ++Attempt) {
        Temporary = '.' + Name + '.'
                    + QByteArray::number(QRandomGenerator::global()->generate(), 16)
                          .rightJustified(TemporaryDigits, '0')
                    + TemporarySuffix;
        Fd.Reset(OpenRetrying(Folder, Temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, Mode));
        if (Fd.Get() < 0) {
            if (errno == EEXIST)
                continue;
            return errno;
        }
        // Another save's clean-up may have taken it between its creation and the lock.
        struct stat St;
        if (::flock(Fd.Get(), LOCK_EX | LOCK_NB) == 0 && ::fstat(Fd.Get(), &St) == 0 && St.st_nlink > 0)
            return 0;
        Fd.Reset();
    }
    return EEXIST;
}

int ReplaceThroughTemporary(const QByteArray& Path, const struct stat* Old, const QByteArray& Content,
                            mode_t Mode = 0666)
{
    QByteArray FolderPath, Name;
    SplitPath(Path, FolderPath, Name);
    const TFd Folder(OpenRetrying(AT_FDCWD, FolderPath.constData(), O_RDONLY | O_DIRECTORY));
    if (Folder.Get() < 0)
        return errno;
    RemoveStaleTemporaries(Folder.Get(), Name);
    QByteArray Temporary;
    TFd Fd;
    if (const int Error = CreateTemporary(Folder.Get(), Name, Temporary, Fd, Mode))
        return Error;
    int Error = 0;
    if (Old) {
        // Only the group can change here (the file is the writer's own); the mode must stay.
        [[maybe_unused]] const int Owned = ::fchown(Fd.Get(), Old->st_uid, Old->st_gid);
        Error = ::fchmod(Fd.Get(), Old->st_mode & 07777) == 0 ? 0 : errno;
    }
    if (!Error)
        Error = WriteAllAt(Fd.Get(), Content, 0);
    if (!Error)
        Error = Sync(Fd.Get());
    if (!Error && ::renameat(Folder.Get(), Temporary.constData(), Folder.Get(), Name.constData()) != 0)
        Error = errno;
    if (Error) {
        ::unlinkat(Folder.Get(), Temporary.constData(), 0);
        return Error;
    }
    // The lock goes only now: until the rename the temporary was a save in progress.
    Fd.Close();
    Sync(Folder.Get());
    return 0;
}

int RewriteInPlace(int Fd, const QByteArray& Content)
{
    if (const int Error = WriteAllAt(Fd, Content, 0))
        return Error;
    int Result;
    do
        Result = ::ftruncate(Fd, off_t(Content.size()));
    while (Result != 0 && errno == EINTR);
    return Result == 0 ? Sync(Fd) : errno;
}

// The file a chain of symbolic links leads to, whether that file exists yet or not; the path
// itself when it is no link. ELOOP for a chain longer than the system would follow.
int ResolvedPath(const QByteArray& Path, QByteArray& Target)
{
    constexpr int MaxLinks = 40;
    Target = Path;
    for (int Link = 0; Link <= MaxLinks; ++Link) {
        struct stat St;
        if (::lstat(Target.constData(), &St) != 0 || !S_ISLNK(St.st_mode))
            return 0;
        QByteArray Next(qsizetype(St.st_size > 0 ? St.st_size : PATH_MAX) + 1, Qt::Uninitialized);
        const ssize_t N = ::readlink(Target.constData(), Next.data(), size_t(Next.size()));
        if (N < 0)
            return errno;
        if (N >= Next.size())
            return ENAMETOOLONG;
        Next.truncate(N);
        if (!Next.startsWith('/')) {
            const qsizetype Slash = Target.lastIndexOf('/');
            if (Slash >= 0)
                Next = Target.left(Slash + 1) + Next;
        }
        Target = Next;
    }
    return ELOOP;
}

} // namespace

QString TPlainRead::Reason() const
{
    switch (Outcome) {
    case NotRegular:
        return QStringLiteral("to nie jest zwykły plik");
    case TooLarge:
        return QStringLiteral("plik jest większy niż %1 MiB").arg(PlainFileLimit / (1024 * 1024));
    case Failed:
        return QStringLiteral("%1 (%2)").arg(ErrorReason(Error)).arg(Error);
    default:
        return QString();
    }
}

TPlainRead ReadPlainFile(const QByteArray& Path)
{
    TPlainRead Result;
    const auto Fail = [&Result](TPlainRead::TOutcome Outcome, int Error = 0) {
        Result.Outcome = Outcome;
        Result.Error = Error;
        Result.Content.clear();
        return Result;
    };
    struct stat St;
    // Looked at before it is opened: opening a device can act on it (a serial port raises DTR).
    if (::stat(Path.constData(), &St) != 0)
        return Fail(errno == ENOENT || errno == ENOTDIR ? TPlainRead::Missing : TPlainRead::Failed, errno);
    if (!S_ISREG(St.st_mode))
        return Fail(TPlainRead::NotRegular);
    const TFd Fd(OpenRetrying(AT_FDCWD, Path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY));
    if (Fd.Get() < 0)
        return Fail(errno == ENOENT ? TPlainRead::Missing : TPlainRead::Failed, errno);
    // The name may have been replaced since it was looked at.
    if (::fstat(Fd.Get(), &St) != 0)
        return Fail(TPlainRead::Failed, errno);
    if (!S_ISREG(St.st_mode))
        return Fail(TPlainRead::NotRegular);
    if (St.st_size > PlainFileLimit)
        return Fail(TPlainRead::TooLarge);
    // The buffer grows past the size seen only for a file that grows meanwhile (or, as in
    // /proc, tells no size), and one byte past the bound is enough to refuse it.
    Result.Content.resize(qsizetype(St.st_size) + 1);
    qsizetype Done = 0;
    for (;;) {
        if (Done == Result.Content.size()) {
            if (Done > PlainFileLimit)
                break;
            Result.Content.resize(std::min<qsizetype>(std::max<qsizetype>(Done * 2, 4096), PlainFileLimit + 1));
        }
        const ssize_t N = ::read(Fd.Get(), Result.Content.data() + Done, size_t(Result.Content.size() - Done));
        if (N < 0 && errno == EINTR)
            continue;
        if (N < 0)
            return Fail(TPlainRead::Failed, errno);
        if (N == 0)
            break;
        Done += N;
    }
    if (Done > PlainFileLimit)
        return Fail(TPlainRead::TooLarge);
    Result.Content.truncate(Done);
    Result.Outcome = TPlainRead::Read;
    return Result;
}

namespace {

int WriteResolved(const QByteArray& Path, const QByteArray& Content)
{
    QByteArray Target;
    if (const int Error = ResolvedPath(Path, Target))
        return Error;
    struct stat Old;
    if (::stat(Target.constData(), &Old) != 0) {
        if (errno != ENOENT)
            return errno;
        return ReplaceThroughTemporary(Target, nullptr, Content);
    }
    if (!S_ISREG(Old.st_mode))
        return EINVAL;
    // A rename would get past a read-only file: the file's own permission is asked first.
    TFd Fd(OpenRetrying(AT_FDCWD, Target.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY));
    if (Fd.Get() < 0)
        return errno;
    if (::fstat(Fd.Get(), &Old) != 0)
        return errno;
    if (!S_ISREG(Old.st_mode))
        return EINVAL;
    if (Old.st_nlink == 1 && Old.st_uid == ::geteuid()) {
        const int Error = ReplaceThroughTemporary(Target, &Old, Content);
        if (Error != EACCES && Error != EPERM)
            return Error;
    }
    return RewriteInPlace(Fd.Get(), Content);
}

} // namespace

TSysResult<void> WritePlainFile(const QByteArray& Path, const QByteArray& Content)
{
    if (const int Error = WriteResolved(Path, Content))
        return TSysError{Error, "write"};
    return {};
}

TSysResult<void> WritePrivateFile(const QByteArray& Path, const QByteArray& Content)
{
    QByteArray Target;
    if (const int Error = ResolvedPath(Path, Target))
        return TSysError{Error, "write"};
    struct stat Old;
    if (::stat(Target.constData(), &Old) == 0 && !S_ISREG(Old.st_mode))
        return TSysError{EINVAL, "write"};
    if (const int Error = ReplaceThroughTemporary(Target, nullptr, Content, 0600))
        return TSysError{Error, "write"};
    return {};
}
