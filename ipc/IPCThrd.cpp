#include "ipc/IPCThrd.h"

#include "platform/Exception.h"

#include <QFile>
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
    throw Exception(QStringLiteral("Error creating shared memory %1 (%2)").arg(Name).arg(Code));
}

// The folder that holds the blocks: the user's runtime folder, or else a folder of our own in the
// temporary folder that only we can enter. Gives a descriptor, or -errno.
int OpenBlockFolder()
{
    const QByteArray Runtime = qgetenv("XDG_RUNTIME_DIR");
    if (Runtime.startsWith('/')) {
        const int Fd = ::open(Runtime.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        return Fd < 0 ? -errno : Fd;
    }
    QByteArray Temp = qgetenv("TMPDIR");
    if (!Temp.startsWith('/'))
        Temp = "/tmp";
    const QByteArray Path = Temp + "/varkolen-" + QByteArray::number(::geteuid());
    if (::mkdir(Path.constData(), 0700) != 0 && errno != EEXIST)
        return -errno;
    // Anyone may have made that name first: a link, or a folder others can enter, is not ours.
    const int Fd = ::open(Path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (Fd < 0)
        return -errno;
    struct stat St;
    if (::fstat(Fd, &St) != 0 || St.st_uid != ::geteuid() || (St.st_mode & 077) != 0) {
        ::close(Fd);
        return -EPERM;
    }
    return Fd;
}

} // namespace

THandledObject::~THandledObject()
{
    if (FHandle >= 0)
        ::close(FHandle);
}

TSharedMem::TSharedMem(const QString& Name, int32_t Size)
{
    const int Folder = OpenBlockFolder();
    if (Folder < 0)
        Fail(Name, -Folder);
    // Close-on-exec: a program started from here (a browser for a link) must not go on holding
    // the block after this copy has ended.
    FHandle = ::openat(Folder, QFile::encodeName(Name).constData(),
                       O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    const int OpenError = errno;
    ::close(Folder);
    if (FHandle < 0)
        Fail(Name, OpenError);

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
