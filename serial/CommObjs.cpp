// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/CommObjs.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

// Keeps an event as the counter of a non-blocking eventfd: setting adds to it, and waiting polls
// it without reading, so a signal stays up until a reset. The descriptor opened by the constructor
// is closed here.
THandleObject::~THandleObject()
{
    if (FHandle >= 0)
        close(FHandle);
}

TWaitOutcome TEvent::WaitSignal(uint32_t Timeout)
{
    using Clock = std::chrono::steady_clock;
    // A fixed deadline lets a poll cut short by a signal resume with only the time left.
    const auto Deadline = Clock::now() + std::chrono::milliseconds(Timeout);
    for (;;) {
        int Wait = -1;
        if (Timeout != Infinite) {
            const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - Clock::now()).count();
            Wait = Left <= 0 ? 0 : Left > 0x7FFFFFFF ? 0x7FFFFFFF : int(Left);
        }
        pollfd P{FHandle, POLLIN, 0};
        const int R = poll(&P, 1, Wait);
        if (R > 0)
            return (P.revents & POLLIN) ? woSignaled : woError;
        if (R == 0) {
            if (Wait != 0 && Clock::now() < Deadline)
                continue;
            return woTimeout;
        }
        if (errno == EINTR)
            continue;
        FLastError = uint32_t(errno);
        return woError;
    }
}

void TEvent::SetEvent()
{
    const uint64_t One = 1;
    [[maybe_unused]] const ssize_t Done = write(FHandle, &One, sizeof One);
}

void TEvent::ResetEvent()
{
    uint64_t Count = 0;
    // One read takes the whole counter, so two sets need one reset; at zero it fails at once
    // instead of blocking.
    [[maybe_unused]] const ssize_t Done = read(FHandle, &Count, sizeof Count);
}

TSimpleEvent::TSimpleEvent()
{
    FHandle = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}
