// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/SlowReader.h"

#include <algorithm>
#include <chrono>
#include <poll.h>
#include <unistd.h>

namespace {
// Portions ten times a second: the pace of a slow device, not a measure of anything.
constexpr int PortionsPerSecond = 10;
} // namespace

// The thread starts during member initialisation. FThread is declared last in the class, so FStop,
// FLock and FBytes already exist when Run first uses them.
TSlowReader::TSlowReader(int Master, int BytesPerSecond)
    : FThread([this, Master, BytesPerSecond] { Run(Master, BytesPerSecond); })
{
}

TSlowReader::~TSlowReader()
{
    FStop.store(true);
    FThread.join();
}

QByteArray TSlowReader::Bytes() const
{
    std::lock_guard<std::mutex> Guard(FLock);
    return FBytes;
}

qsizetype TSlowReader::Count() const
{
    std::lock_guard<std::mutex> Guard(FLock);
    return FBytes.size();
}

void TSlowReader::Run(int Master, int BytesPerSecond)
{
    // 1000 bytes per second gives portions of 100; a rate below 10 still gives one byte, so read
    // never asks for nothing.
    const int Portion = std::max(1, BytesPerSecond / PortionsPerSecond);
    const auto Step = std::chrono::milliseconds(1000 / PortionsPerSecond);
    auto Next = std::chrono::steady_clock::now();
    QByteArray Buffer(Portion, '\0');
    while (!FStop.load()) {
        std::this_thread::sleep_until(Next);
        Next += Step;
        pollfd P{Master, POLLIN, 0};
        // The poll returns at once and read runs only when bytes are waiting, so an idle line
        // cannot hold the thread in read and stall the destructor's join.
        if (poll(&P, 1, 0) <= 0 || !(P.revents & POLLIN))
            continue;
        const ssize_t N = read(Master, Buffer.data(), size_t(Portion));
        if (N <= 0)
            continue;
        std::lock_guard<std::mutex> Guard(FLock);
        FBytes.append(Buffer.constData(), N);
    }
}
