// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The modem-line calls of the real backend, watched at the system call: a pty has no modem lines,
// so the ioctls are answered as a driver with DTR and RTS would answer them.
#include "serial/CommInt.h"
#include "serial/posix/SerialDevice.h"
#include "serial/posix/SystemCalls.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QStringList>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/ioctl.h>

namespace {

std::mutex Lock;
int Held = 0;
QStringList Calls;

QString Names(int Lines)
{
    QStringList Found;
    if (Lines & TIOCM_DTR)
        Found << QStringLiteral("DTR");
    if (Lines & TIOCM_RTS)
        Found << QStringLiteral("RTS");
    return Found.join(QLatin1Char('+'));
}

int Driver(int, unsigned long Request, void* Argument)
{
    std::lock_guard<std::mutex> Guard(Lock);
    int& Lines = *static_cast<int*>(Argument);
    switch (Request) {
    case TIOCMGET:
        Lines = Held;
        return 0;
    case TIOCMBIS:
        Calls << QStringLiteral("TIOCMBIS ") + Names(Lines);
        Held |= Lines;
        return 0;
    case TIOCMBIC:
        Calls << QStringLiteral("TIOCMBIC ") + Names(Lines);
        Held &= ~Lines;
        return 0;
    default:
        errno = ENOTTY;
        return -1;
    }
}

class ModemIoctls : public testing::Test {
protected:
    void SetUp() override
    {
        Held = TIOCM_DTR | TIOCM_RTS;
        Calls.clear();
        System = SystemCalls().Ioctl;
        SystemCalls().Ioctl = Driver;
    }
    void TearDown() override
    {
        Comm.Close();
        SystemCalls().Ioctl = System;
    }
    QStringList Take()
    {
        std::lock_guard<std::mutex> Guard(Lock);
        const QStringList Taken = Calls;
        Calls.clear();
        return Taken;
    }

    int (*System)(int, unsigned long, void*) = nullptr;
    TPty Pty;
    TComm Comm;
};

TEST_F(ModemIoctls, RaiseSetsTheBitsAndLowerClearsThem)
{
    const int Fd = open(QFile::encodeName(Pty.SlavePath()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(Fd, 0);
    {
        const std::unique_ptr<TSerialDevice> Device = MakeSerialDevice(Fd);
        Held = TIOCM_RTS;
        Device->SetModemLines(TIOCM_DTR, TIOCM_RTS);
        EXPECT_EQ(Take(), (QStringList{QStringLiteral("TIOCMBIS DTR"), QStringLiteral("TIOCMBIC RTS")}));
        int Lines = 0;
        ASSERT_TRUE(Device->ModemLines(Lines));
        EXPECT_EQ(Lines, TIOCM_DTR);
        Device->SetModemLines(TIOCM_RTS, 0);
        EXPECT_EQ(Take(), QStringList{QStringLiteral("TIOCMBIS RTS")});
        EXPECT_EQ(Held, TIOCM_DTR | TIOCM_RTS);
    }
    close(Fd);
}

// Linux raises both lines at the open; no flow control lowers them, and the block says so.
TEST_F(ModemIoctls, OpenWithoutFlowControlLowersBothLines)
{
    Comm.SetDeviceName(Pty.SlavePath());
    Comm.SetFlowControl(fcNone);
    Comm.Open();
    EXPECT_EQ(Take(), QStringList{QStringLiteral("TIOCMBIC DTR+RTS")});
    EXPECT_EQ(Held, 0);
    EXPECT_EQ(Comm.ControlBlock().Flags & (DcbFlag::DtrControlMask | DcbFlag::RtsControlMask), 0u);
}

} // namespace
