// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/model/SeriesChunk.h"

#include <algorithm>
#include <cmath>

namespace {

// std::fmin and std::fmax, nan being no value, written out so that they inline: the extremes of
// a frame take hundreds of them a column.
void Widen(double& Min, double& Max, double Low, double High)
{
    if (Low < Min || std::isnan(Min))
        Min = Low;
    if (High > Max || std::isnan(Max))
        Max = High;
}

} // namespace

TSeriesChunk::TSeriesChunk(qint64 FirstIndex, int Capacity, qint64 Time, qint64 Position)
    : FFirstIndex(FirstIndex)
    , FCapacity(Capacity)
    , FTime(Time)
    , FPosition(Position)
{
    for (qint64 Span = FanOut; Span < Capacity; Span *= FanOut)
        FLevels.emplace_back();
}

bool TSeriesChunk::Takes(qint64 Time, qint64 Position) const
{
    return Size() < FCapacity && Time - FTime < TimeSpan && Position - FPosition < PositionSpan;
}

void TSeriesChunk::Append(double Value, qint64 Time, qint64 Position)
{
    const int Index = Size();
    const qint64 Delta = Time - FTime;
    FValues.push_back(Value);
    FTimeLow.push_back(quint16(Delta));
    FTimeHigh.push_back(quint8(Delta >> 16));
    FPositions.push_back(quint32(Position - FPosition));
    qint64 Span = FanOut;
    for (auto& Level : FLevels) {
        const size_t Node = size_t(Index / Span);
        if (Node == Level.size())
            Level.push_back(TNode{Value, Value});
        else
            Widen(Level[Node].Min, Level[Node].Max, Value, Value);
        Span *= FanOut;
    }
}

int TSeriesChunk::LowerBound(qint64 Time) const
{
    int Low = 0;
    int High = Size();
    while (Low < High) {
        const int Middle = Low + (High - Low) / 2;
        if (this->Time(Middle) < Time)
            Low = Middle + 1;
        else
            High = Middle;
    }
    return Low;
}

void TSeriesChunk::Extremes(int From, int To, double& Min, double& Max) const
{
    // Climb from the samples to ever coarser nodes: the unaligned ends of the range are read at
    // each level, the aligned middle handed up.
    qint64 Low = From;
    qint64 High = To;
    for (size_t Level = 0; Low < High; ++Level) {
        const auto Take = [&](qint64 I) {
            if (Level == 0) {
                Widen(Min, Max, FValues[I], FValues[I]);
            } else {
                const TNode& Node = FLevels[Level - 1][I];
                Widen(Min, Max, Node.Min, Node.Max);
            }
        };
        if (Level == FLevels.size()) {
            for (qint64 I = Low; I < High; ++I)
                Take(I);
            break;
        }
        for (; Low < High && Low % FanOut != 0; ++Low)
            Take(Low);
        for (; High > Low && High % FanOut != 0; --High)
            Take(High - 1);
        Low /= FanOut;
        High /= FanOut;
    }
}

bool TSeriesChunk::NodeEmpty(int Level, int Node) const
{
    return std::isnan(FLevels[Level][Node].Min);
}

int TSeriesChunk::FirstValue(int From, int To) const
{
    int I = From;
    while (I < To) {
        // Step over the largest node of nothing but nan that starts here; past To is no matter,
        // as it holds no value either.
        int Step = 1;
        for (int Level = 0; Level < int(FLevels.size()); ++Level) {
            const int Span = Step * FanOut;
            if (I % Span != 0 || !NodeEmpty(Level, I / Span))
                break;
            Step = Span;
        }
        if (Step == 1 && !std::isnan(FValues[I]))
            return I;
        I += Step;
    }
    return -1;
}

int TSeriesChunk::LastValue(int From, int To) const
{
    int I = To;
    while (I > From) {
        int Step = 1;
        for (int Level = 0; Level < int(FLevels.size()); ++Level) {
            const int Span = Step * FanOut;
            if (I % Span != 0 || !NodeEmpty(Level, I / Span - 1))
                break;
            Step = Span;
        }
        if (Step == 1 && !std::isnan(FValues[I - 1]))
            return I - 1;
        I -= Step;
    }
    return -1;
}

qint64 TSeriesChunk::Bytes() const
{
    qint64 Total = qint64(sizeof(*this)) + qint64(FValues.capacity() * sizeof(double))
        + qint64(FTimeLow.capacity() * sizeof(quint16)) + qint64(FTimeHigh.capacity() * sizeof(quint8))
        + qint64(FPositions.capacity() * sizeof(quint32));
    for (const auto& Level : FLevels)
        Total += qint64(Level.capacity() * sizeof(TNode));
    return Total;
}
