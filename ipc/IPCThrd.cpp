// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ipc/IPCThrd.h"

#include "base/Exception.h"
#include "base/InOutError.h"

#include <QFile>
#include <QList>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void Fail(const QString& Name, int Code)
{
    // The first line is the fixed English report with the marker's name and the error code; the
    // second says in Polish what went wrong and what the user can do about it.
    throw Exception(QStringLiteral("Error creating shared memory %1 (%2)\n"
                                   "Nie można utworzyć znacznika działającej kopii programu: %3. "
                                   "Sprawdź, czy katalog $XDG_RUNTIME_DIR albo katalog tymczasowy "
                                   "(/tmp) pozwala na zapis, i uruchom program ponownie.")
                        .arg(Name, QString::number(Code), ErrorReason(Code)));
}

// Ours and closed to everyone else: nobody but this user can have made it, or put or replace
// anything in it.
bool Private(int Fd)
{
    struct stat St;
    return ::fstat(Fd, &St) == 0 && S_ISDIR(St.st_mode) && St.st_uid == ::geteuid()
           && (St.st_mode & 077) == 0;
}

// Opens the folder Path, never through a link; a descriptor when it is private, else -errno.
int OpenPrivate(const QByteArray& Path)
{
    const int Fd = ::open(Path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (Fd < 0)
        return -errno;
    if (Private(Fd))
        return Fd;
    ::close(Fd);
    return -EPERM;
}

// The block Name in Folder, opened for reading and writing and made when missing: a descriptor,
// or -errno. Something in its place that is not a plain file of this user is never opened.
// Close-on-exec: a program started from here (a browser for a link) must not go on holding the
// block after this copy has ended.
int OpenBlock(int Folder, const QByteArray& Name)
{
    struct stat St;
    if (::fstatat(Folder, Name.constData(), &St, AT_SYMLINK_NOFOLLOW) == 0
        && (!S_ISREG(St.st_mode) || St.st_uid != ::geteuid()))
        return -EPERM;
    const int Fd = ::openat(Folder, Name.constData(),
                            O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (Fd < 0)
        return -errno;
    if (::fstat(Fd, &St) == 0 && S_ISREG(St.st_mode) && St.st_uid == ::geteuid())
        return Fd;
    ::close(Fd);
    return -EPERM;
}

// A folder that may hold the blocks, and the folders made first when they are missing (the
// runtime folder is never made), outermost first.
struct TBlockFolder {
    QByteArray Path;
    QList<QByteArray> Made;
};

// Names tried in the temporary folder, where another user may have taken the first ones.
constexpr int TemporaryNames = 10;

// The folders in the order in which every copy of this user tries them, so that all of them find
// the same block: the user's runtime folder; a folder in the user's cache folder; then folders in
// the temporary folder.
QList<TBlockFolder> BlockFolders()
{
    QList<TBlockFolder> Folders;
    const QByteArray Runtime = qgetenv("XDG_RUNTIME_DIR");
    if (Runtime.startsWith('/'))
        Folders.append({Runtime, {}});
    QByteArray Cache = qgetenv("XDG_CACHE_HOME");
    if (!Cache.startsWith('/')) {
        const QByteArray Home = qgetenv("HOME");
        Cache = Home.startsWith('/') ? Home + "/.cache" : QByteArray();
    }
    if (!Cache.isEmpty())
        Folders.append({Cache + "/varkolen", {Cache, Cache + "/varkolen"}});
    QByteArray Temp = qgetenv("TMPDIR");
    if (!Temp.startsWith('/'))
        Temp = "/tmp";
    const QByteArray Own = Temp + "/varkolen-" + QByteArray::number(::geteuid());
    for (int N = 0; N < TemporaryNames; ++N) {
        const QByteArray Path = N == 0 ? Own : Own + '-' + QByteArray::number(N);
        Folders.append({Path, {Path}});
    }
    return Folders;
}

// Makes the folder Path (0700) when it is missing, but only in a folder of this user's or in a
// shared one with the sticky bit (the temporary folder): a copy run as root with a user's
// environment leaves nothing of root's in that user's home. 0, or -errno.
int MakeFolder(const QByteArray& Path)
{
    struct stat St;
    if (::lstat(Path.constData(), &St) == 0)
        return 0;
    const qsizetype Slash = Path.lastIndexOf('/');
    const QByteArray Parent = Slash > 0 ? Path.left(Slash) : QByteArray("/");
    if (::stat(Parent.constData(), &St) != 0)
        return -errno;
    if (St.st_uid != ::geteuid() && !(St.st_mode & S_ISVTX))
        return -EPERM;
    if (::mkdir(Path.constData(), 0700) != 0 && errno != EEXIST)
        return -errno;
    return 0;
}

int OpenFolder(const TBlockFolder& Folder)
{
    for (const QByteArray& Path : Folder.Made) {
        if (const int Error = MakeFolder(Path); Error < 0)
            return Error;
    }
    return OpenPrivate(Folder.Path);
}

// The block Name in the first of BlockFolders that takes it: a descriptor, or -errno of the
// last refusal.
int OpenBlockAnywhere(const QByteArray& Name)
{
    int Error = ENOENT;
    for (const TBlockFolder& Candidate : BlockFolders()) {
        const int Folder = OpenFolder(Candidate);
        if (Folder < 0) {
            Error = -Folder;
            continue;
        }
        const int Fd = OpenBlock(Folder, Name);
        ::close(Folder);
        if (Fd >= 0)
            return Fd;
        Error = -Fd;
    }
    return -Error;
}

} // namespace

THandledObject::~THandledObject()
{
    if (FHandle >= 0)
        ::close(FHandle);
}

TSharedMem::TSharedMem(const QString& Name, int32_t Size)
{
    const int Fd = OpenBlockAnywhere(QFile::encodeName(Name));
    if (Fd < 0)
        Fail(Name, -Fd);
    FHandle = Fd;

    // Holding the lock is what keeps the block alive for the others; the kernel lets go of it
    // when the process ends, whatever way it ends.
    const bool Alone = ::flock(FHandle, LOCK_EX | LOCK_NB) == 0;
    if (!Alone) {
        if (errno != EWOULDBLOCK)
            Fail(Name, errno);
        // An exclusive holder is a copy that is only clearing the block; it steps down at once.
        while (::flock(FHandle, LOCK_SH) != 0) {
            if (errno != EINTR)
                Fail(Name, errno);
        }
    }
    struct stat St;
    if (::fstat(FHandle, &St) != 0)
        Fail(Name, errno);
    if (Alone && ::ftruncate(FHandle, 0) != 0)
        Fail(Name, errno);
    if ((Alone || St.st_size < Size) && ::ftruncate(FHandle, Size) != 0)
        Fail(Name, errno);
    if (Alone && ::flock(FHandle, LOCK_SH) != 0)
        Fail(Name, errno);

    void* Address = ::mmap(nullptr, static_cast<size_t>(Size), PROT_READ | PROT_WRITE, MAP_SHARED, FHandle, 0);
    if (Address == MAP_FAILED)
        Fail(Name, errno);
    FView = Address;
    FSize = Size;
}

TSharedMem::~TSharedMem()
{
    if (FView)
        ::munmap(FView, static_cast<size_t>(FSize));
}

int ProbeOtherInstance()
{
    const TSharedMem Marker(QString::fromLatin1(InstanceMarkerName), InstanceMarkerSize);
    uint32_t Value;
    std::memcpy(&Value, Marker.View(), sizeof Value);
    return Value != 0 ? 1 : 0;
}
