// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/OutputQueue.h"

#include "serial/posix/SerialDevice.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <unistd.h>

namespace {

// Bytes of Data that Device takes now (0 when it takes none); -1 with errno set when it refuses.
ssize_t WriteNow(TSerialDevice& Device, const char* Data, qsizetype Count)
{
    for (;;) {
        const ssize_t N = Device.Send(Data, size_t(Count));
        if (N >= 0)
            return N;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN ? 0 : -1;
    }
}

} // namespace

TOutputQueue::TOutputQueue(int Bound) : FBound(Bound) {}

void TOutputQueue::SetBound(int Bound)
{
    std::lock_guard<std::mutex> Guard(FLock);
    FBound = Bound;
}

int TOutputQueue::WriteHeld(TSerialDevice& Device)
{
    while (Held() > 0 && !FStopped) {
        const ssize_t N = WriteNow(Device, FBytes.constData() + FHead, Held());
        if (N < 0)
            return errno;
        if (N == 0)
            break;
        FHead += N;
        FHandedOver += N;
    }
    if (Held() == 0) {
        FBytes.clear();
        FHead = 0;
    } else if (FHead > FBytes.size() / 2) {
        FBytes.remove(0, FHead);
        FHead = 0;
    }
    return 0;
}

TOutputQueue::TPut TOutputQueue::Put(TSerialDevice& Device, const char* Data, int Count, int TimeoutMs, int& Error)
{
    using Clock = std::chrono::steady_clock;
    Error = 0;
    std::unique_lock<std::mutex> Guard(FLock);
    qsizetype Done = 0;
    // Held bytes go first: new ones may go straight to the device only behind them.
    WriteHeld(Device);
    if (Held() == 0 && !FStopped) {
        while (Done < Count) {
            const ssize_t N = WriteNow(Device, Data + Done, Count - Done);
            if (N < 0) {
                Error = errno;
                Guard.unlock();
                Notify();
                return Failed;
            }
            if (N == 0)
                break;
            Done += N;
            FHandedOver += N;
        }
    }
    const qsizetype Rest = Count - Done;
    const auto Deadline = Clock::now() + std::chrono::milliseconds(std::max(TimeoutMs, 0));
    TPut Result = Taken;
    while (Rest > 0 && Held() + Rest > FBound) {
        const auto Left = std::chrono::ceil<std::chrono::milliseconds>(Deadline - Clock::now()).count();
        if (Left <= 0) {
            Result = Late;
            break;
        }
        // A stopped queue makes no room however ready the device is: wait for it to go on.
        if (FStopped) {
            FMoved.wait_for(Guard, std::chrono::milliseconds(Left));
            WriteHeld(Device);
            continue;
        }
        // The event thread may drain meanwhile; the descriptor stays valid, as only the port's
        // own thread closes it, after its writes.
        Guard.unlock();
        pollfd P{Device.Fd(), POLLOUT, 0};
        const int Ready = ::poll(&P, 1, int(Left));
        Guard.lock();
        if (Ready > 0 && (P.revents & (POLLHUP | POLLERR | POLLNVAL))) {
            Result = Late;
            break;
        }
        const qsizetype Before = Held();
        if (Ready > 0)
            WriteHeld(Device);
        // A device that holds its output back of its own (a server's flow control) takes nothing
        // though its descriptor is writable: the loop then waits between looks instead of spinning.
        if (Ready > 0 && Held() == Before) {
            Guard.unlock();
            poll(nullptr, 0, int(std::min<qint64>(Left, 20)));
            Guard.lock();
        }
    }
    FBytes.append(Data + Done, Rest);
    Guard.unlock();
    Notify();
    return Result;
}

bool TOutputQueue::Drain(TSerialDevice& Device)
{
    bool Wrote = false;
    {
        std::lock_guard<std::mutex> Guard(FLock);
        const qsizetype Before = Held();
        WriteHeld(Device);
        Wrote = Held() < Before;
    }
    if (Wrote)
        Notify();
    return Wrote;
}

void TOutputQueue::Clear()
{
    {
        std::lock_guard<std::mutex> Guard(FLock);
        FBytes.clear();
        FHead = 0;
    }
    FMoved.notify_all();
    Notify();
}

bool TOutputQueue::SetStopped(bool Stopped)
{
    {
        std::lock_guard<std::mutex> Guard(FLock);
        if (FStopped == Stopped)
            return false;
        FStopped = Stopped;
    }
    FMoved.notify_all();
    return true;
}

bool TOutputQueue::Stopped() const
{
    std::lock_guard<std::mutex> Guard(FLock);
    return FStopped;
}

int TOutputQueue::Size() const
{
    std::lock_guard<std::mutex> Guard(FLock);
    return int(Held());
}

int TOutputQueue::Room() const
{
    std::lock_guard<std::mutex> Guard(FLock);
    return std::max(0, FBound - int(Held()));
}
