// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ModemDriver.h"

#include <sys/ioctl.h>

namespace {

// Answers modem-line and break requests from memory and passes other requests to the kernel.
// Devices() gives a factory whose devices send their ioctl calls to Request(), which updates the
// held lines, the call log and the termios count under one lock. The factory and its devices keep
// a pointer to the driver, so it must outlive them.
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
    // termios2 requests also carry a size and direction, which _IOC_NR strips. TCGETS, 0x5401,
    // gives type 'T' and number 1.
    const unsigned Number = _IOC_NR(Request);
    return _IOC_TYPE(Request) == 'T' && ((Number >= 0x01 && Number <= 0x04) || (Number >= 0x2A && Number <= 0x2D));
}

} // namespace

TModemDriver::TModemDriver() : FLines(TIOCM_DTR | TIOCM_RTS) {}

TSerialDeviceFactory TModemDriver::Devices()
{
    return [this](int Fd) {
        return MakeSerialDevice(Fd, [this](int Fd, unsigned long Call, void* Argument) {
            return Request(Fd, Call, Argument);
        });
    };
}

int TModemDriver::Request(int Fd, unsigned long Call, void* Argument)
{
    std::unique_lock<std::mutex> Guard(FLock);
    switch (Call) {
    case TIOCMGET:
        *static_cast<int*>(Argument) = FLines;
        return 0;
    case TIOCMBIS:
        FCalls << QStringLiteral("TIOCMBIS ") + Names(*static_cast<int*>(Argument));
        FLines |= *static_cast<int*>(Argument);
        return 0;
    case TIOCMBIC:
        FCalls << QStringLiteral("TIOCMBIC ") + Names(*static_cast<int*>(Argument));
        // With DTR and RTS held, clearing RTS leaves DTR. The call is logged even if the line was
        // already down.
        FLines &= ~*static_cast<int*>(Argument);
        return 0;
    case TIOCSBRK:
        FCalls << QStringLiteral("TIOCSBRK");
        return 0;
    case TIOCCBRK:
        FCalls << QStringLiteral("TIOCCBRK");
        return 0;
    default:
        if (TermiosRequest(Call))
            ++FTermiosCalls;
        // The ioctl may block, for example while output drains, and must not keep other threads
        // from the lock.
        Guard.unlock();
        return ioctl(Fd, Call, Argument);
    }
}

int TModemDriver::Held() const
{
    std::lock_guard<std::mutex> Guard(FLock);
    return FLines;
}

void TModemDriver::SetHeld(int Bits)
{
    std::lock_guard<std::mutex> Guard(FLock);
    FLines = Bits;
}

QStringList TModemDriver::Take()
{
    std::lock_guard<std::mutex> Guard(FLock);
    // Copied and cleared under one lock, so a call logged by another thread meanwhile is not lost.
    const QStringList Taken = FCalls;
    FCalls.clear();
    return Taken;
}

bool TModemDriver::Called(const QString& Call) const
{
    std::lock_guard<std::mutex> Guard(FLock);
    // Matches a whole entry: "TIOCMBIS DTR" does not find "TIOCMBIS DTR+RTS".
    return FCalls.contains(Call);
}

int TModemDriver::TakeTermios()
{
    std::lock_guard<std::mutex> Guard(FLock);
    const int Taken = FTermiosCalls;
    FTermiosCalls = 0;
    return Taken;
}
