// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Received bytes between the event thread, which reads them from the device, and the main
// thread, which takes them. The bytes waiting are bounded: past the bound the thread stops
// reading, so the driver's flow control holds the sender and memory stays bounded, until the
// main thread has taken some.
#include "serial/ReceivedBlock.h"

#include <deque>
#include <mutex>

class TReceiveQueue {
public:
    // BlockLimit: the largest block the main thread is handed at once.
    TReceiveQueue(int Bound, int BlockLimit);

    void SetBound(int Bound);
    void SetBlockLimit(int BlockLimit);

    // Event thread: how many more bytes may be read now. At 0 the queue notes that the thread has
    // stopped, and the next take that makes room says so.
    int Room();
    // Event thread: Count bytes of one read made at Time; they join the last block while it has
    // room. Errors: the line's error flags counted with them.
    void Append(const char* Data, int Count, qint64 Time);
    void AddErrors(uint32_t Errors);

    // Main thread. Bytes waiting, and the size of the first block.
    int Waiting() const;
    int FrontSize() const;
    // Takes the first block; false when none waits. Resume becomes true when the thread stopped
    // at the bound and should read again.
    bool Take(TReceivedBlock& Block, bool& Resume);
    // Takes up to Count bytes of the first blocks into Buffer; the count taken.
    int Read(char* Buffer, int Count, bool& Resume);
    // Bytes taken so far since the last Clear.
    qint64 Taken() const;
    // Drops everything and starts the stream's positions at 0 again.
    void Clear();

private:
    bool Resumes();

    mutable std::mutex FLock;
    std::deque<TReceivedBlock> FBlocks;
    int FBytes = 0;
    int FBound;
    int FBlockLimit;
    qint64 FReceived = 0;
    qint64 FTaken = 0;
    bool FHeld = false;
};
