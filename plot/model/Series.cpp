// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/model/Series.h"

#include <algorithm>
#include <cmath>

// Samples enter at the back chunk and leave from the front a chunk at a time, so the chunks'
// numbers follow on without a hole and end at FEnd. Lookups rest on that order: a binary search
// picks the chunk, and the work inside it uses indices counted from the chunk's first. Times and
// offsets must therefore not go down from one Append to the next.
TSeries::TSeries(int ChunkCapacity)
    : FChunkCapacity(ChunkCapacity)
{
}

void TSeries::Append(double Value, qint64 Time, qint64 Position)
{
    // The new chunk takes its base time and offset from this sample, which is then sure to fit.
    if (FChunks.empty() || !FChunks.back().Takes(Time, Position))
        FChunks.emplace_back(FEnd, FChunkCapacity, Time, Position);
    FChunks.back().Append(Value, Time, Position);
    ++FEnd;
}

// There must be a chunk to drop. FEnd stays, so later samples go on with the numbering.
void TSeries::DropFirstChunk()
{
    FChunks.pop_front();
}

qint64 TSeries::FirstIndex() const
{
    return FChunks.empty() ? FEnd : FChunks.front().FirstIndex();
}

// With chunks starting at 0, 16 and 32, index 20 finds the one at 32 and steps back to the one at
// 16. An index before the first chunk would wrap below zero, so the range methods clamp before
// calling this.
size_t TSeries::ChunkOf(qint64 Index) const
{
    const auto After = std::upper_bound(FChunks.begin(), FChunks.end(), Index,
        [](qint64 I, const TSeriesChunk& Chunk) { return I < Chunk.FirstIndex(); });
    return size_t(After - FChunks.begin()) - 1;
}

TSample TSeries::At(qint64 Index) const
{
    const TSeriesChunk& Chunk = FChunks[ChunkOf(Index)];
    const int I = int(Index - Chunk.FirstIndex());
    return TSample{Chunk.Value(I), Chunk.Time(I), Chunk.Position(I)};
}

// A chunk is made just before its first sample is added, so the last sample read here exists.
qint64 TSeries::IndexAtTime(qint64 Time) const
{
    // The first chunk whose last sample is not before Time holds the answer.
    const auto Chunk = std::partition_point(FChunks.begin(), FChunks.end(),
        [Time](const TSeriesChunk& C) { return C.Time(C.Size() - 1) < Time; });
    if (Chunk == FChunks.end())
        return FEnd;
    return Chunk->FirstIndex() + Chunk->LowerBound(Time);
}

void TSeries::Extremes(qint64 From, qint64 To, double& Min, double& Max) const
{
    Min = Max = std::nan("");
    From = std::max(From, FirstIndex());
    To = std::min(To, FEnd);
    if (From >= To)
        return;
    for (size_t C = ChunkOf(From); C < FChunks.size() && FChunks[C].FirstIndex() < To; ++C) {
        const TSeriesChunk& Chunk = FChunks[C];
        const qint64 Base = Chunk.FirstIndex();
        // With chunks of 16 from 0 on, the range [10, 40) reads 10 to 16 of the first, 0 to 16 of
        // the second and 0 to 8 of the third. Min and Max widen from chunk to chunk.
        Chunk.Extremes(int(std::max(From, Base) - Base), int(std::min<qint64>(To - Base, Chunk.Size())), Min, Max);
    }
}

qint64 TSeries::FirstValue(qint64 From, qint64 To) const
{
    From = std::max(From, FirstIndex());
    To = std::min(To, FEnd);
    if (From >= To)
        return -1;
    for (size_t C = ChunkOf(From); C < FChunks.size() && FChunks[C].FirstIndex() < To; ++C) {
        const TSeriesChunk& Chunk = FChunks[C];
        const qint64 Base = Chunk.FirstIndex();
        const int Found =
            Chunk.FirstValue(int(std::max(From, Base) - Base), int(std::min<qint64>(To - Base, Chunk.Size())));
        if (Found >= 0)
            return Base + Found;
    }
    return -1;
}

qint64 TSeries::LastValue(qint64 From, qint64 To) const
{
    From = std::max(From, FirstIndex());
    To = std::min(To, FEnd);
    if (From >= To)
        return -1;
    // C is unsigned, so it starts one past the last chunk wanted and is tested before it is
    // lowered. The walk ends at the first chunk lying wholly before From.
    for (size_t C = ChunkOf(To - 1) + 1; C-- > 0 && FChunks[C].FirstIndex() + FChunks[C].Size() > From;) {
        const TSeriesChunk& Chunk = FChunks[C];
        const qint64 Base = Chunk.FirstIndex();
        const int Found =
            Chunk.LastValue(int(std::max(From, Base) - Base), int(std::min<qint64>(To - Base, Chunk.Size())));
        if (Found >= 0)
            return Base + Found;
    }
    return -1;
}

qint64 TSeries::Bytes() const
{
    qint64 Total = qint64(sizeof(*this));
    for (const auto& Chunk : FChunks)
        Total += Chunk.Bytes();
    return Total;
}
