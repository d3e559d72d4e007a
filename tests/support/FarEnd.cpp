// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FarEnd.h"

#include "support/CoreSupport.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// Runs a program as a child process whose standard input and output are a socket, while a second
// thread relays between that socket and a pty's master. The constructor forks the child and starts
// the thread, Relay spoils chosen bytes by their offset in each direction, and Wait reaps the
// child on the caller's thread. FStop and the wake pipe tell the relay thread to end, and the
// destructor joins it before it closes the descriptors in use there.
bool WriteAll(int Fd, const char* Data, qsizetype Count)
{
    while (Count > 0) {
        const ssize_t N = write(Fd, Data, size_t(Count));
        if (N > 0) {
            Data += N;
            Count -= N;
        } else if (N < 0 && errno == EAGAIN) {
            pollfd P{Fd, POLLOUT, 0};
            poll(&P, 1, 100);
        } else if (N < 0 && errno != EINTR) {
            return false;
        }
    }
    return true;
}
} // namespace

QString FindProgram(const QString& Name)
{
    return QStandardPaths::findExecutable(Name);
}

TFarEnd::TFarEnd(int Master, const QString& Program, const QStringList& Arguments, const QString& Folder,
                 std::vector<TFault> Faults)
    : FErrorFile(QDir(Folder).filePath(QStringLiteral(".far-end-errors"))), FFaults(std::move(Faults))
{
    int Pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Pair) != 0 || pipe2(FWake, O_CLOEXEC) != 0)
        throw std::runtime_error("socketpair failed");
    // All strings are built before the fork: in a process with several threads the child may make
    // only async-signal-safe calls until execv, and allocating memory is not one.
    const QByteArray Path = QFile::encodeName(Program);
    const QByteArray Dir = QFile::encodeName(Folder);
    const QByteArray Errors = QFile::encodeName(FErrorFile);
    std::vector<QByteArray> Args{Path};
    for (const QString& Argument : Arguments)
        Args.push_back(QFile::encodeName(Argument));
    // Holds pointers into the buffers of Args, which must stay unchanged until execv; the list
    // ends with a null pointer.
    std::vector<char*> Argv;
    for (QByteArray& Arg : Args)
        Argv.push_back(Arg.data());
    Argv.push_back(nullptr);
    FPid = fork();
    if (FPid == 0) {
        // The copies made by dup2 do not carry close-on-exec, so 0 and 1 survive execv while the
        // socket pair itself closes.
        dup2(Pair[1], 0);
        dup2(Pair[1], 1);
        const int Err = open(Errors.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (Err >= 0)
            dup2(Err, 2);
        if (chdir(Dir.constData()) != 0)
            _exit(126);
        execv(Path.constData(), Argv.data());
        _exit(127);
    }
    // With the child's end open here too, the relay would see no end of file when the program
    // exits.
    close(Pair[1]);
    FSocket = Pair[0];
    FThread = std::thread([this, Master] { Relay(Master); });
}

TFarEnd::~TFarEnd()
{
    // FExit below 0 means the child has not been reaped, so its process id still belongs to it.
    if (FPid > 0 && FExit < 0) {
        kill(FPid, SIGKILL);
        waitpid(FPid, nullptr, 0);
    }
    // The flag goes up before the byte is written, so the relay finds it set when poll wakes.
    FStop.store(true);
    const char Byte = 0;
    (void)!write(FWake[1], &Byte, 1);
    FThread.join();
    close(FSocket);
    close(FWake[0]);
    close(FWake[1]);
    QFile::remove(FErrorFile);
}

int TFarEnd::Wait(int TimeoutMs)
{
    WaitUntil(
        [this] {
            int Status = 0;
            // A normal exit gives its own status and a signal gives 128 plus its number, so
            // SIGKILL (9) gives 137. Once FExit is set, waitpid is not called again.
            if (FExit < 0 && waitpid(FPid, &Status, WNOHANG) == FPid)
                FExit = WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
            return FExit >= 0;
        },
        TimeoutMs);
    return FExit;
}

QByteArray TFarEnd::Errors() const
{
    QFile File(FErrorFile);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

void TFarEnd::Relay(int Master)
{
    // Counts bytes as read, before any is dropped, so a drop does not shift the offsets of later
    // faults.
    qint64 Offsets[2] = {0, 0};
    char Buffer[4096];
    while (!FStop.load()) {
        pollfd P[3] = {{Master, POLLIN, 0}, {FSocket, POLLIN, 0}, {FWake[0], POLLIN, 0}};
        if (poll(P, 3, 1000) <= 0)
            continue;
        for (int Side = 0; Side < 2; ++Side) {
            if (!(P[Side].revents & (POLLIN | POLLHUP)))
                continue;
            const ssize_t N = read(P[Side].fd, Buffer, sizeof Buffer);
            if (N <= 0) {
                // The program's end closed, or the pty's slave is not open: nothing to relay.
                if (Side == 1)
                    return;
                // With the slave closed, poll reports a hang-up at once each time; the pause keeps
                // this loop from spinning.
                usleep(1000);
                continue;
            }
            QByteArray Bytes(Buffer, int(N));
            const bool ToProgram = Side == 0;
            const qint64 Start = Offsets[Side];
            Offsets[Side] += N;
            // From the last to the first, so a dropped byte moves none of those still to do.
            for (auto Fault = FFaults.rbegin(); Fault != FFaults.rend(); ++Fault) {
                if (Fault->ToProgram != ToProgram || Fault->Offset < Start || Fault->Offset >= Start + N)
                    continue;
                // For a block of 100 bytes with Start 4096, a fault at offset 4100 hits index 4.
                const int At = int(Fault->Offset - Start);
                if (Fault->Drop)
                    Bytes.remove(At, 1);
                else
                    Bytes[At] = char(Bytes[At] ^ 0x55);
                ++FFaultsDone;
            }
            if (ToProgram)
                WriteAll(FSocket, Bytes.constData(), Bytes.size());
            else
                WriteAll(Master, Bytes.constData(), Bytes.size());
        }
    }
}
