// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A run of one series' samples: each a value, the time and the stream offset of its line, kept
// in 15 bytes, with a min/max pyramid (a thirty-first of the samples' count in nodes at most)
// that answers the extremes of any range in a few steps.
#include <QtGlobal>

#include <vector>

class TSeriesChunk {
public:
    static constexpr int FanOut = 32;
    // A sample's time is kept as milliseconds after the chunk's first in 24 bits (4.6 hours),
    // its offset as bytes after the chunk's first in 32 bits; a sample past either starts a new
    // chunk.
    static constexpr qint64 TimeSpan = qint64(1) << 24;
    static constexpr qint64 PositionSpan = qint64(1) << 32;

    // Capacity is a power of two: the arrays, grown by doubling, then end with no spare room.
    TSeriesChunk(qint64 FirstIndex, int Capacity, qint64 Time, qint64 Position);

    // Time and Position are not below the last sample's.
    bool Takes(qint64 Time, qint64 Position) const;
    void Append(double Value, qint64 Time, qint64 Position);

    int Size() const { return int(FValues.size()); }
    // The series' index of the first sample: samples are numbered from the last clearing on.
    qint64 FirstIndex() const { return FFirstIndex; }
    qint64 FirstPosition() const { return FPosition; }
    double Value(int I) const { return FValues[I]; }
    qint64 Time(int I) const { return FTime + (FTimeLow[I] | qint64(FTimeHigh[I]) << 16); }
    qint64 Position(int I) const { return FPosition + FPositions[I]; }
    // The first sample at or after Time, looked for from From on (the samples before From are
    // before Time) in steps that double, so a near answer is found in a few; Size() when there is
    // none.
    int LowerBound(qint64 Time, int From = 0) const;

    // Widens Min and Max to the values of [From, To); nan is no value, in them as in the samples.
    void Extremes(int From, int To, double& Min, double& Max) const;
    // The first and the last sample in [From, To) that is not nan; -1 when all are.
    int FirstValue(int From, int To) const;
    int LastValue(int From, int To) const;

    // Heap held by the chunk.
    qint64 Bytes() const;

private:
    struct TNode {
        double Min;
        double Max;
    };
    // Narrows Low and widens High to the values in a row of samples or nodes, nan skipped.
    static void Gather(const double* Begin, const double* End, double& Low, double& High);
    static void Gather(const TNode* Begin, const TNode* End, double& Low, double& High);
    // Level L (from 0) has a node for every FanOut^(L+1) samples.
    bool NodeEmpty(int Level, int Node) const;

    qint64 FFirstIndex;
    int FCapacity;
    qint64 FTime;
    qint64 FPosition;
    std::vector<double> FValues;
    std::vector<quint16> FTimeLow;
    std::vector<quint8> FTimeHigh;
    std::vector<quint32> FPositions;
    std::vector<std::vector<TNode>> FLevels;
};
