// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/CoreSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

// Opens a pseudo-terminal pair and keeps only the master descriptor and the slave's path, so that
// the code under test opens the slave itself. Receive and WaitUntil pump the Qt event loop between
// short waits, so objects in the test's own thread go on working while the test waits. Send runs
// no event loop: it returns once all is written, or throws.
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
    fcntl(FMaster, F_SETFD, FD_CLOEXEC);
    // The settings made above outlast this close, because the master stays open.
    close(Slave);
    FSlavePath = QString::fromLocal8Bit(Name);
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
            pollfd P{FMaster, POLLOUT, 0};
            poll(&P, 1, 100);
        }
    }
}

QByteArray TPty::Receive(int Count, int TimeoutMs)
{
    QByteArray Got;
    QDeadlineTimer Deadline(TimeoutMs);
    // A timeout gives what came so far, and one read may bring more than Count bytes.
    while (Got.size() < Count && !Deadline.hasExpired()) {
        pollfd P{FMaster, POLLIN, 0};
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
        // Makes a second call do nothing, so the destructor cannot close a descriptor number that
        // has since been reused.
        FMaster = -1;
    }
}

bool WaitUntil(const std::function<bool()>& Condition, int TimeoutMs)
{
    QDeadlineTimer Deadline(TimeoutMs);
    // The condition comes before the deadline, so it is tested once even with a timeout of 0.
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
