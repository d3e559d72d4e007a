// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every sample of every series, up to a bound in samples in all; past it the oldest chunk goes,
// whichever series holds it.
#include "plot/model/LineParser.h"
#include "plot/model/Series.h"

#include <vector>

class TSampleStore {
public:
    static constexpr qint64 DefaultBound = 20000000;
    static constexpr qint64 LeastBound = 1024;

    // A bound below LeastBound is taken as LeastBound. Chunks are a 64th of the bound (16 to
    // 65536 samples), so a drop frees a small share of it.
    explicit TSampleStore(qint64 Bound = DefaultBound);

    // One line's values, at the time and offset of its first byte. The X axis needs time that
    // never goes back: a clock set back holds the last time until it passes it again.
    void Append(qint64 Time, qint64 Position, const std::vector<TValue>& Values);
    void Clear();

    qint64 Bound() const { return FBound; }
    int ChunkCapacity() const { return FChunkCapacity; }
    int SeriesCount() const { return int(FSeries.size()); }
    const TSeries& Series(int Index) const { return FSeries[Index]; }
    qint64 Samples() const { return FSamples; }
    // Samples dropped for the bound since the last clearing.
    qint64 Dropped() const { return FDropped; }
    // True once after the first drop since the last clearing, for a notice shown once.
    bool TakeDropNotice();

    qint64 Bytes() const;

private:
    void DropOldest();

    qint64 FBound;
    int FChunkCapacity;
    std::vector<TSeries> FSeries;
    qint64 FSamples = 0;
    qint64 FDropped = 0;
    bool FDropNoticed = false;
    qint64 FLastTime = 0;
};
