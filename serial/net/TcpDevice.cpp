// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/net/TcpDevice.h"

#include <cerrno>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

// Carries a serial device's calls over one stream socket. The free functions retry interrupted
// calls and turn failures into errno or a TSysError; the raw device here and the RFC 2217 one
// share them. Settings stay in memory under FSettingsLock, and calls about the line's state fail
// with ENOTTY. The socket is owned from construction until Close, which the destructor also runs.
ssize_t ReadSocket(int Socket, char* Buffer, size_t Size)
{
    for (;;) {
        const ssize_t Done = recv(Socket, Buffer, Size, 0);
        if (Done < 0 && errno == EINTR)
            continue;
        // recv also gives 0 for a zero-length request, so only a non-empty one means the peer has
        // closed.
        if (Done == 0 && Size > 0) {
            errno = ECONNRESET;
            return -1;
        }
        return Done;
    }
}

ssize_t WriteSocket(int Socket, const char* Data, size_t Size)
{
    for (;;) {
        const ssize_t Done = send(Socket, Data, Size, MSG_NOSIGNAL);
        if (Done < 0 && errno == EINTR)
            continue;
        // May be less than Size, or -1 with EAGAIN when the socket's buffer is full: the caller
        // keeps the rest.
        return Done;
    }
}

TSysResult<int> SocketOutQueue(int Socket)
{
    int Count = 0;
    if (ioctl(Socket, SIOCOUTQ, &Count) != 0)
        return LastSysError("SIOCOUTQ");
    return Count;
}

TTcpDevice::TTcpDevice(int Socket, const TTermSettings& Settings) : FSocket(Socket), FSettings(Settings) {}

TTcpDevice::~TTcpDevice()
{
    static_cast<void>(Close());
}

TSysResult<void> TTcpDevice::Close()
{
    TSysResult<void> Result;
    if (FSocket >= 0 && close(FSocket) != 0)
        Result = LastSysError("close");
    // Cleared even when close fails, since Linux has released the number by then and may reuse it;
    // a second Close does nothing.
    FSocket = -1;
    return Result;
}

TSysResult<int> TTcpDevice::InQueue() const
{
    int Count = 0;
    if (ioctl(FSocket, FIONREAD, &Count) != 0)
        return LastSysError("FIONREAD");
    return Count;
}

TSysResult<int> TTcpDevice::OutQueue() const
{
    return SocketOutQueue(FSocket);
}

// A raw stream tells nothing of the line: no counters, no modem lines, no break.
TSysResult<TLineCounters> TTcpDevice::Counters() const
{
    return TSysError{ENOTTY, "TIOCGICOUNT"};
}

TSysResult<void> TTcpDevice::WatchModemLines(int)
{
    return TSysError{ENOTTY, "TIOCMIWAIT"};
}

TSysResult<int> TTcpDevice::ModemLines() const
{
    return TSysError{ENOTTY, "TIOCMGET"};
}

TSysResult<void> TTcpDevice::SetModemLines(int, int)
{
    return TSysError{ENOTTY, "TIOCMBIS"};
}

TSysResult<void> TTcpDevice::SetBreak(bool On)
{
    return TSysError{ENOTTY, On ? "TIOCSBRK" : "TIOCCBRK"};
}

ssize_t TTcpDevice::Receive(char* Buffer, size_t Size)
{
    return ReadSocket(FSocket, Buffer, Size);
}

ssize_t TTcpDevice::Send(const char* Data, size_t Size)
{
    return WriteSocket(FSocket, Data, Size);
}

TSysResult<TTermSettings> TTcpDevice::ReadSettings() const
{
    std::lock_guard<std::mutex> Guard(FSettingsLock);
    // The copy is made before Guard unlocks, so a concurrent WriteSettings cannot tear it.
    return FSettings;
}

TSysResult<void> TTcpDevice::WriteSettings(const TTermSettings& Settings)
{
    std::lock_guard<std::mutex> Guard(FSettingsLock);
    FSettings = Settings;
    return {};
}
