// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ModemDriver.h"

#include "serial/posix/SystemCalls.h"

#include <mutex>
#include <sys/ioctl.h>

namespace {

// The system call hook is a plain function: its state lives here, for one driver at a time.
std::mutex Lock;
// The DTR and RTS bits of the simulated port; like the two records below, they are shared by the
// threads that make requests and the test, under Lock.
int Lines = 0;
QStringList Calls;
int TermiosCalls = 0;
// The call that was in place before the driver, to which Driver passes what it does not answer
// itself.
int (*System)(int, unsigned long, void*) = nullptr;

// DTR comes first whatever the request, so both bits give "DTR+RTS"; other bits are left out.
QString Names(int Bits)
{
    QStringList Found;
    if (Bits & TIOCM_DTR)
        Found << QStringLiteral("DTR");
    if (Bits & TIOCM_RTS)
        Found << QStringLiteral("RTS");
    return Found.join(QLatin1Char('+'));
}

// The termios requests, old and termios2 ('T' 1..4 and 0x2A..0x2D).
bool TermiosRequest(unsigned long Request)
{
    // A request code packs a type letter and a number: 0x5401 has type 'T' and number 1, so it
    // counts.
    const unsigned Number = _IOC_NR(Request);
    return _IOC_TYPE(Request) == 'T' && ((Number >= 0x01 && Number <= 0x04) || (Number >= 0x2A && Number <= 0x2D));
}

int Driver(int Fd, unsigned long Request, void* Argument)
{
    std::unique_lock<std::mutex> Guard(Lock);
    switch (Request) {
    case TIOCMGET:
        *static_cast<int*>(Argument) = Lines;
        return 0;
    case TIOCMBIS:
        Calls << QStringLiteral("TIOCMBIS ") + Names(*static_cast<int*>(Argument));
        Lines |= *static_cast<int*>(Argument);
        return 0;
    case TIOCMBIC:
        Calls << QStringLiteral("TIOCMBIC ") + Names(*static_cast<int*>(Argument));
        // Clears only the bits given: with DTR and RTS up (2 and 4, so 6), clearing RTS leaves 2.
        Lines &= ~*static_cast<int*>(Argument);
        return 0;
    case TIOCSBRK:
        Calls << QStringLiteral("TIOCSBRK");
        return 0;
    case TIOCCBRK:
        Calls << QStringLiteral("TIOCCBRK");
        return 0;
    default:
        if (TermiosRequest(Request))
            ++TermiosCalls;
        // The real call may block, so it runs without the lock; otherwise other requests and the
        // test's queries would wait for it.
        Guard.unlock();
        return System(Fd, Request, Argument);
    }
}

} // namespace

TModemDriver::TModemDriver()
{
    std::lock_guard<std::mutex> Guard(Lock);
    Lines = TIOCM_DTR | TIOCM_RTS;
    Calls.clear();
    TermiosCalls = 0;
    // Saved before the hook is replaced, or Driver would end up calling itself.
    System = SystemCalls().Ioctl;
    SystemCalls().Ioctl = Driver;
}

TModemDriver::~TModemDriver()
{
    SystemCalls().Ioctl = System;
}

int TModemDriver::Held() const
{
    std::lock_guard<std::mutex> Guard(Lock);
    return Lines;
}

void TModemDriver::SetHeld(int Bits)
{
    std::lock_guard<std::mutex> Guard(Lock);
    Lines = Bits;
}

QStringList TModemDriver::Take()
{
    std::lock_guard<std::mutex> Guard(Lock);
    // Copying and clearing under one lock loses no request that arrives between the two.
    const QStringList Taken = Calls;
    Calls.clear();
    return Taken;
}

bool TModemDriver::Called(const QString& Call) const
{
    std::lock_guard<std::mutex> Guard(Lock);
    return Calls.contains(Call);
}

int TModemDriver::TakeTermios()
{
    std::lock_guard<std::mutex> Guard(Lock);
    const int Taken = TermiosCalls;
    TermiosCalls = 0;
    return Taken;
}
