// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One series' samples, oldest first, in chunks; numbered from the last clearing on, so a sample
// keeps its number when older ones are dropped.
#include "plot/model/SeriesChunk.h"

#include <deque>

struct TSample {
    double Value;
    qint64 Time;
    qint64 Position;
};

class TSeries {
public:
    explicit TSeries(int ChunkCapacity);

    void Append(double Value, qint64 Time, qint64 Position);
    void DropFirstChunk();
    const std::deque<TSeriesChunk>& Chunks() const { return FChunks; }

    // The numbers held are [FirstIndex, EndIndex).
    qint64 FirstIndex() const;
    qint64 EndIndex() const { return FEnd; }
    qint64 Size() const { return FEnd - FirstIndex(); }
    TSample At(qint64 Index) const;
    // The number of the first sample at or after Time; EndIndex when there is none.
    qint64 IndexAtTime(qint64 Time) const;

    // Over the numbers [From, To), held ones only: the extremes (nan for none) and the first
    // and last sample that is not nan (-1 for none).
    void Extremes(qint64 From, qint64 To, double& Min, double& Max) const;
    qint64 FirstValue(qint64 From, qint64 To) const;
    qint64 LastValue(qint64 From, qint64 To) const;

    qint64 Bytes() const;

private:
    // The chunk holding a number that is held.
    size_t ChunkOf(qint64 Index) const;

    int FChunkCapacity;
    std::deque<TSeriesChunk> FChunks;
    qint64 FEnd = 0;
};
