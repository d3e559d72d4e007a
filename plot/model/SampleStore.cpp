// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/model/SampleStore.h"

#include <algorithm>
#include <limits>

namespace {

// Samples are spread over one TSeries per series number, while the bound counts them all together,
// gaps (nan) included. Append stores a whole line first and then drops chunks until the count
// fits, so the bound is passed only within that call. The stream offset, not the time, decides
// which chunk is oldest.
constexpr int LeastChunk = 16;
constexpr int MostChunk = 65536;

int ChunkFor(qint64 Bound)
{
    int Capacity = LeastChunk;
    // Doubling keeps the capacity a power of two, as TSeriesChunk needs. A bound of 100000 gives
    // 1024, since 2048 * 64 = 131072 would pass it.
    while (Capacity < MostChunk && qint64(Capacity) * 2 * 64 <= Bound)
        Capacity *= 2;
    return Capacity;
}

} // namespace

TSampleStore::TSampleStore(qint64 Bound)
    : FBound(std::max(Bound, LeastBound))
    , FChunkCapacity(ChunkFor(FBound))
{
}

void TSampleStore::Append(qint64 Time, qint64 Position, const std::vector<TValue>& Values)
{
    if (Values.empty())
        return;
    FLastTime = std::max(FLastTime, Time);
    for (const TValue& Value : Values) {
        // A number past the end also makes the empty series before it. Growing the vector may move
        // the series, so references to them do not outlast an Append.
        while (size_t(Value.Series) >= FSeries.size())
            FSeries.emplace_back(FChunkCapacity);
        FSeries[Value.Series].Append(Value.Value, FLastTime, Position);
        ++FSamples;
    }
    while (FSamples > FBound)
        DropOldest();
}

void TSampleStore::DropOldest()
{
    TSeries* Oldest = nullptr;
    qint64 OldestPosition = std::numeric_limits<qint64>::max();
    for (TSeries& Series : FSeries) {
        // Series without chunks are passed over. One with chunks exists, as Append calls this only
        // with more than FBound samples held.
        if (!Series.Chunks().empty() && Series.Chunks().front().FirstPosition() < OldestPosition) {
            Oldest = &Series;
            OldestPosition = Series.Chunks().front().FirstPosition();
        }
    }
    const qint64 Count = Oldest->Chunks().front().Size();
    Oldest->DropFirstChunk();
    FSamples -= Count;
    FDropped += Count;
}

bool TSampleStore::TakeDropNotice()
{
    if (FDropped == 0 || FDropNoticed)
        return false;
    FDropNoticed = true;
    return true;
}

// FLastTime is kept, so times after a clearing do not fall below those before it.
void TSampleStore::Clear()
{
    FSeries.clear();
    FSamples = 0;
    FDropped = 0;
    FDropNoticed = false;
}

qint64 TSampleStore::Bytes() const
{
    qint64 Total = qint64(sizeof(*this));
    for (const auto& Series : FSeries)
        Total += Series.Bytes();
    return Total;
}
