// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/CoreSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <vector>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

// Plays the device end of a serial line over a pseudo-terminal and looks at the process under test
// through /proc. TPty owns the master descriptor; Receive and WaitUntil run the Qt event loop
// between checks, so code in the same thread can get on. TSteadySender borrows a master and writes
// from its own thread a letter stream that StreamPiece can check.
TPty::TPty(TSlave SlaveMode)
{
    char Name[256] = {};
    int Slave = -1;
    if (openpty(&FMaster, &Slave, Name, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    // The master side has no settings of its own: its termios calls reach the slave's.
    if (SlaveMode == RawSlave) {
        termios Raw{};
        tcgetattr(Slave, &Raw);
        cfmakeraw(&Raw);
        tcsetattr(Slave, TCSANOW, &Raw);
    }
    // openpty takes no flags, so close-on-exec is set afterwards. A child that inherited the
    // master would keep the line up after CloseMaster.
    fcntl(FMaster, F_SETFD, FD_CLOEXEC);
    close(Slave);
    FSlavePath = QString::fromLocal8Bit(Name);
}

std::unique_ptr<TPty> PtyNumbered(int Number, TPty::TSlave Slave)
{
    // Holding the lower ptys keeps their numbers taken. With Number 3 and 2 the lowest free, the
    // first round gets and keeps 2, the second gets 3.
    std::vector<std::unique_ptr<TPty>> Lower;
    for (;;) {
        auto Pty = std::make_unique<TPty>(Slave);
        const int Got = Pty->Number();
        if (Got == Number)
            return Pty;
        if (Got > Number)
            return nullptr;
        Lower.push_back(std::move(Pty));
    }
}

namespace {

bool WriteWhole(const char* Path, const QByteArray& Text)
{
    const int Fd = open(Path, O_WRONLY | O_CLOEXEC);
    if (Fd < 0)
        return false;
    const bool Done = write(Fd, Text.constData(), size_t(Text.size())) == Text.size();
    close(Fd);
    return Done;
}

// A user namespace where this process keeps its own user and group ids: it may then mount in a
// mount namespace of its own without being root, and still looks like itself to the program.
bool OwnUserNamespace()
{
    // Read before unshare: in a new user namespace without a map both calls give the overflow id.
    const QByteArray Uid = QByteArray::number(uint(getuid()));
    const QByteArray Gid = QByteArray::number(uint(getgid()));
    // Without root, the kernel refuses a gid_map until setgroups is denied, so the order matters.
    // For uid 1000 the map is "1000 1000 1": inside id, outside id, length.
    return unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 && WriteWhole("/proc/self/setgroups", "deny") &&
           WriteWhole("/proc/self/uid_map", Uid + ' ' + Uid + " 1") &&
           WriteWhole("/proc/self/gid_map", Gid + ' ' + Gid + " 1");
}

} // namespace

bool PrivatePtyNumbers()
{
    if (unshare(CLONE_NEWNS) != 0 && !OwnUserNamespace())
        return false;
    // Private first, so that nothing mounted here reaches the system's namespace.
    return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("devpts", "/dev/pts", "devpts", MS_NOSUID | MS_NOEXEC, "newinstance,ptmxmode=0666,mode=0620") == 0 &&
           mount("/dev/pts/ptmx", "/dev/ptmx", nullptr, MS_BIND, nullptr) == 0;
}

TPty::~TPty()
{
    CloseMaster();
}

void TPty::Send(const QByteArray& Data)
{
    qsizetype Done = 0;
    while (Done < Data.size()) {
        const ssize_t N = write(FMaster, Data.constData() + Done, size_t(Data.size() - Done));
        if (N > 0) {
            Done += N;
        } else if (N < 0 && errno != EINTR && errno != EAGAIN) {
            throw std::runtime_error("pty write failed");
        } else {
            // The master may be non-blocking, as TSteadySender makes it, so a full buffer gives
            // EAGAIN. This waits up to 100 ms for room, then tries again from Done, with no
            // overall deadline.
            pollfd P{FMaster, POLLOUT, 0};
            poll(&P, 1, 100);
        }
    }
}

QByteArray TPty::Receive(int Count, int TimeoutMs)
{
    QByteArray Got;
    QDeadlineTimer Deadline(TimeoutMs);
    while (Got.size() < Count && !Deadline.hasExpired()) {
        pollfd P{FMaster, POLLIN, 0};
        // With the slave closed and nothing left to read, poll reports POLLHUP without POLLIN. One
        // read may take 4096 bytes, so the result can exceed Count.
        if (poll(&P, 1, 10) > 0 && (P.revents & POLLIN)) {
            char Buf[4096];
            const ssize_t N = read(FMaster, Buf, sizeof Buf);
            if (N > 0)
                Got.append(Buf, N);
        }
        QCoreApplication::processEvents();
    }
    return Got;
}

void TPty::CloseMaster()
{
    if (FMaster >= 0) {
        close(FMaster);
        // Keeps the destructor from closing a number that has since gone to another file.
        FMaster = -1;
    }
}

bool WaitUntil(const std::function<bool()>& Condition, int TimeoutMs)
{
    QDeadlineTimer Deadline(TimeoutMs);
    while (!Condition()) {
        if (Deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

double CpuSeconds()
{
    timespec T{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &T);
    return double(T.tv_sec) + double(T.tv_nsec) / 1e9;
}

QByteArray FileBytes(const QString& Path)
{
    QFile File(Path);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

TSteadySender::TSteadySender(int Master, int ChunkBytes)
{
    // Non-blocking, so a full line cannot hold the thread in write and stall the destructor's
    // join. The flag stays on the open file afterwards.
    fcntl(Master, F_SETFL, fcntl(Master, F_GETFL) | O_NONBLOCK);
    FThread = std::thread([this, Master, ChunkBytes] {
        std::vector<char> Chunk(size_t(std::max(1, ChunkBytes)));
        while (!FStop.load()) {
            const qint64 First = FSent.load();
            // FSent grows by what write took, so a short write leaves no gap in the stream. First
            // = 30 starts at 30 % 26 = 4, an 'e'.
            for (size_t N = 0; N < Chunk.size(); ++N)
                Chunk[N] = char('a' + (First + qint64(N)) % 26);
            const ssize_t Done = write(Master, Chunk.data(), Chunk.size());
            if (Done > 0) {
                FSent.fetch_add(Done);
                usleep(1000);
            } else {
                pollfd P{Master, POLLOUT, 0};
                poll(&P, 1, 10);
            }
        }
    });
}

TSteadySender::~TSteadySender()
{
    // The thread uses this object's members and the master, which must stay open until the join
    // returns.
    FStop.store(true);
    FThread.join();
}

bool StreamPiece(const QByteArray& Data)
{
    for (qsizetype N = 1; N < Data.size(); ++N) {
        // After 'z' comes (25 + 1) % 26 = 0, an 'a'. Data of fewer than two bytes passes.
        if (Data[N] != char('a' + (Data[N - 1] - 'a' + 1) % 26))
            return false;
    }
    return true;
}

QList<int> CommThreadIds()
{
    const QDir Tasks(QStringLiteral("/proc/self/task"));
    QList<int> Ids;
    for (const QString& Task : Tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile Name(Tasks.filePath(Task + QStringLiteral("/comm")));
        // The kernel ends the name with a newline, hence the trim. A thread that ended since the
        // listing is left out.
        if (Name.open(QIODevice::ReadOnly) && Name.readAll().trimmed() == "varkolen-comm")
            Ids.append(Task.toInt());
    }
    return Ids;
}

bool CommThreadWaitsForMainThread()
{
    for (const int Id : CommThreadIds()) {
        // The number of the system call the thread is blocked in, or "running".
        QFile Call(QStringLiteral("/proc/self/task/%1/syscall").arg(Id));
        if (Call.open(QIODevice::ReadOnly)
            && Call.readAll().split(' ').value(0) == QByteArray::number(SYS_futex))
            return true;
    }
    return false;
}

bool CommThreadGoesOn(int TimeoutMs)
{
    const QDeadlineTimer Deadline(TimeoutMs);
    while (CommThreadWaitsForMainThread()) {
        if (Deadline.hasExpired())
            return false;
        QThread::usleep(500);
    }
    return true;
}

TPrivateFolders::TPrivateFolders()
{
    FFolder.setAutoRemove(true);
    const QByteArray Runtime = (FFolder.path() + QStringLiteral("/run")).toLocal8Bit();
    const QByteArray Config = (FFolder.path() + QStringLiteral("/config")).toLocal8Bit();
    const QByteArray Cache = (FFolder.path() + QStringLiteral("/cache")).toLocal8Bit();
    // The XDG rules want a runtime folder that its owner alone can reach.
    mkdir(Runtime.constData(), 0700);
    mkdir(Config.constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", Runtime);
    qputenv("XDG_CONFIG_HOME", Config);
    qputenv("XDG_CACHE_HOME", Cache);
}
