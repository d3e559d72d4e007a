// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/model/SeriesChunk.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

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

// The least and the greatest of values in a row, four at a time so that the comparisons do not
// wait on each other; this loop is most of a wide view's frame.
template <typename TGet>
void GatherRun(qint64 Count, TGet Get, double& Low, double& High)
{
    double L[4] = {Low, Low, Low, Low};
    double H[4] = {High, High, High, High};
    qint64 I = 0;
    for (; I + 4 <= Count; I += 4) {
        for (int K = 0; K < 4; ++K) {
            const auto [A, B] = Get(I + K);
            L[K] = A < L[K] ? A : L[K];
            H[K] = B > H[K] ? B : H[K];
        }
    }
    for (; I < Count; ++I) {
        const auto [A, B] = Get(I);
        L[0] = A < L[0] ? A : L[0];
        H[0] = B > H[0] ? B : H[0];
    }
    Low = std::min({L[0], L[1], L[2], L[3]});
    High = std::max({H[0], H[1], H[2], H[3]});
}

} // namespace

void TSeriesChunk::Gather(const double* Begin, const double* End, double& Low, double& High)
{
    GatherRun(End - Begin, [Begin](qint64 I) { return std::pair<double, double>(Begin[I], Begin[I]); }, Low, High);
}

void TSeriesChunk::Gather(const TNode* Begin, const TNode* End, double& Low, double& High)
{
    GatherRun(End - Begin, [Begin](qint64 I) { return std::pair<double, double>(Begin[I].Min, Begin[I].Max); }, Low,
        High);
}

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

int TSeriesChunk::LowerBound(qint64 Time, int From) const
{
    // Every sample before Low is before Time; High is not, or is the end.
    int Low = From;
    int High = From;
    for (int Step = 1; High < Size() && this->Time(High) < Time; Step *= 2) {
        Low = High + 1;
        High = int(std::min<qint64>(qint64(High) + Step, Size()));
    }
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
    // each level, the aligned middle handed up. Low and High gather what is read: a nan fails
    // both comparisons and so counts as no value; they stay crossed while none is seen.
    double Low = std::numeric_limits<double>::infinity();
    double High = -Low;
    const auto Read = [&](size_t Level, qint64 Begin, qint64 End) {
        if (Level == 0)
            Gather(FValues.data() + Begin, FValues.data() + End, Low, High);
        else
            Gather(FLevels[Level - 1].data() + Begin, FLevels[Level - 1].data() + End, Low, High);
    };
    qint64 Begin = From;
    qint64 End = To;
    for (size_t Level = 0; Begin < End; ++Level) {
        if (Level == FLevels.size()) {
            Read(Level, Begin, End);
            break;
        }
        const qint64 Aligned = std::min(End, (Begin + FanOut - 1) / FanOut * FanOut);
        Read(Level, Begin, Aligned);
        Begin = Aligned;
        if (Begin < End) {
            const qint64 Tail = End / FanOut * FanOut;
            Read(Level, Tail, End);
            End = Tail;
        }
        Begin /= FanOut;
        End /= FanOut;
    }
    if (Low <= High)
        Widen(Min, Max, Low, High);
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
