// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/ReceiveQueue.h"

#include <algorithm>
#include <cstring>

// Keeps received bytes as a queue of blocks under one mutex: Append fills the last block and opens
// new ones, while Take and Read empty the queue from the front. FBytes follows both ends, so at
// every unlock it equals FReceived minus FTaken. Room sets FHeld when no more fits, and the first
// take that brings FBytes below the bound turns this into a single Resume.
TReceiveQueue::TReceiveQueue(int Bound, int BlockLimit) : FBound(Bound), FBlockLimit(BlockLimit) {}

void TReceiveQueue::SetBound(int Bound)
{
    std::lock_guard<std::mutex> Guard(FLock);
    FBound = Bound;
}

void TReceiveQueue::SetBlockLimit(int BlockLimit)
{
    std::lock_guard<std::mutex> Guard(FLock);
    FBlockLimit = BlockLimit;
}

int TReceiveQueue::Room()
{
    std::lock_guard<std::mutex> Guard(FLock);
    // The bound can be lowered below what already waits; the difference is then negative and
    // counts as no room.
    const int Left = std::max(FBound - FBytes, 0);
    if (Left == 0)
        FHeld = true;
    return Left;
}

void TReceiveQueue::Append(const char* Data, int Count, qint64 Time)
{
    std::lock_guard<std::mutex> Guard(FLock);
    // FBound is not checked here, so the caller must keep Count within what Room gave. With a
    // block limit of 4 and 3 bytes in the last block, 6 new bytes are split 1, 4, 1, each part
    // marked with the same Time.
    while (Count > 0) {
        if (FBlocks.empty() || FBlocks.back().Size() >= FBlockLimit) {
            TReceivedBlock Next;
            Next.Position = FReceived;
            FBlocks.push_back(std::move(Next));
        }
        TReceivedBlock& Last = FBlocks.back();
        const int Part = std::min(Count, std::max(FBlockLimit - Last.Size(), 1));
        Last.Reads.push_back({Last.Size(), Time});
        Last.Bytes.append(Data, Part);
        FBytes += Part;
        FReceived += Part;
        Data += Part;
        Count -= Part;
    }
}

void TReceiveQueue::AddErrors(uint32_t Errors)
{
    std::lock_guard<std::mutex> Guard(FLock);
    if (!FBlocks.empty())
        FBlocks.back().Errors |= Errors;
}

int TReceiveQueue::Waiting() const
{
    std::lock_guard<std::mutex> Guard(FLock);
    return FBytes;
}

int TReceiveQueue::FrontSize() const
{
    std::lock_guard<std::mutex> Guard(FLock);
    return FBlocks.empty() ? 0 : FBlocks.front().Size();
}

// The caller must already hold FLock, which cannot be locked twice by one thread.
bool TReceiveQueue::Resumes()
{
    const bool Was = FHeld && FBytes < FBound;
    if (Was)
        FHeld = false;
    return Was;
}

bool TReceiveQueue::Take(TReceivedBlock& Block, bool& Resume)
{
    std::lock_guard<std::mutex> Guard(FLock);
    Resume = false;
    if (FBlocks.empty())
        return false;
    Block = std::move(FBlocks.front());
    FBlocks.pop_front();
    FBytes -= Block.Size();
    FTaken += Block.Size();
    Resume = Resumes();
    return true;
}

int TReceiveQueue::Read(char* Buffer, int Count, bool& Resume)
{
    std::lock_guard<std::mutex> Guard(FLock);
    int Done = 0;
    while (Done < Count && !FBlocks.empty()) {
        TReceivedBlock& Front = FBlocks.front();
        const int Part = std::min(Count - Done, Front.Size());
        std::memcpy(Buffer + Done, Front.Bytes.constData(), size_t(Part));
        Done += Part;
        if (Part == Front.Size())
            FBlocks.pop_front();
        else
            Front = Front.After(Part);
    }
    FBytes -= Done;
    FTaken += Done;
    Resume = Resumes();
    return Done;
}

qint64 TReceiveQueue::Taken() const
{
    std::lock_guard<std::mutex> Guard(FLock);
    return FTaken;
}

void TReceiveQueue::Clear()
{
    std::lock_guard<std::mutex> Guard(FLock);
    FBlocks.clear();
    FBytes = 0;
    FReceived = 0;
    FTaken = 0;
    FHeld = false;
}
