// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/model/Decimation.h"

#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

// The series swept once from the left: the columns' edges only move on, so each is looked for
// from the last one, in the chunk that holds it, not searched for afresh over the whole series.
class TSweep {
public:
    TSweep(const TSeries& Series, TAxis Axis)
        : FSeries(Series)
        , FChunks(Series.Chunks())
        , FAxis(Axis)
    {
    }

    // The first edge: its chunk is searched for among all.
    void Begin(double X)
    {
        const qint64 Edge = EdgeAt(X);
        const bool ByTime = FAxis == TAxis::Time;
        FChunk = size_t(std::partition_point(FChunks.begin(), FChunks.end(), [Edge, ByTime](const TSeriesChunk& C) {
            return ByTime ? C.Time(C.Size() - 1) < Edge : C.FirstIndex() + C.Size() <= Edge;
        }) - FChunks.begin());
        MoveTo(X);
    }

    // Moves to the first sample at or after X on the axis, within what the series holds; X is
    // not before the last edge.
    void MoveTo(double X)
    {
        const qint64 Edge = EdgeAt(X);
        if (FAxis == TAxis::Number) {
            FIndex = Edge;
            while (FChunk < FChunks.size() && FIndex >= FChunks[FChunk].FirstIndex() + FChunks[FChunk].Size())
                ++FChunk;
            return;
        }
        for (; FChunk < FChunks.size(); ++FChunk) {
            const TSeriesChunk& Chunk = FChunks[FChunk];
            if (Chunk.Time(Chunk.Size() - 1) < Edge)
                continue;
            const int From = int(std::max<qint64>(FIndex - Chunk.FirstIndex(), 0));
            FIndex = Chunk.FirstIndex() + Chunk.LowerBound(Edge, From);
            return;
        }
        FIndex = FSeries.EndIndex();
    }

    qint64 Index() const { return FIndex; }
    size_t Chunk() const { return FChunk; }

private:
    qint64 EdgeAt(double X) const
    {
        const double Low = FAxis == TAxis::Time ? -9e18 : double(FSeries.FirstIndex());
        const double High = FAxis == TAxis::Time ? 9e18 : double(FSeries.EndIndex());
        return qint64(std::ceil(std::clamp(X, Low, High)));
    }

    const TSeries& FSeries;
    const std::deque<TSeriesChunk>& FChunks;
    TAxis FAxis;
    size_t FChunk = 0;
    qint64 FIndex = 0;
};

// Fills Column from the samples [Start, End), the first of them in the chunk First; Gap is
// whether a nan came since the last value drawn, and is left so for the next column.
void Cover(const std::deque<TSeriesChunk>& Chunks, size_t First, qint64 Start, qint64 End, TColumn& Column,
    bool& Gap)
{
    qint64 FirstValue = -1;
    qint64 LastValue = -1;
    double Min = std::nan("");
    double Max = Min;
    for (size_t C = First; C < Chunks.size() && Chunks[C].FirstIndex() < End; ++C) {
        const TSeriesChunk& Chunk = Chunks[C];
        const qint64 Base = Chunk.FirstIndex();
        const int From = int(std::max(Start, Base) - Base);
        const int To = int(std::min<qint64>(End - Base, Chunk.Size()));
        if (FirstValue < 0) {
            const int Found = Chunk.FirstValue(From, To);
            if (Found < 0)
                continue;
            FirstValue = Base + Found;
            Column.First = Chunk.Value(Found);
        }
        Chunk.Extremes(From, To, Min, Max);
        const int Found = Chunk.LastValue(From, To);
        if (Found >= 0) {
            LastValue = Base + Found;
            Column.Last = Chunk.Value(Found);
        }
    }
    if (FirstValue < 0) {
        Gap = true;
        return;
    }
    Column.HasValue = true;
    Column.GapBefore = Gap || FirstValue > Start;
    Column.Min = Min;
    Column.Max = Max;
    Gap = LastValue < End - 1;
}

} // namespace

namespace {

// Count columns into Columns, column C between the edges Edge(C) and Edge(C + 1) of the axis.
template <typename TEdge>
void Sweep(const TSeries& Series, TAxis Axis, int Count, const TEdge& Edge, TColumn* Columns, bool& Gap)
{
    const std::deque<TSeriesChunk>& Chunks = Series.Chunks();
    TSweep Sweep(Series, Axis);
    Sweep.Begin(Edge(0));
    for (int C = 0; C < Count; ++C) {
        const qint64 Start = Sweep.Index();
        const size_t StartChunk = Sweep.Chunk();
        Sweep.MoveTo(Edge(C + 1));
        if (Sweep.Index() > Start)
            Cover(Chunks, StartChunk, Start, Sweep.Index(), Columns[C], Gap);
    }
}

} // namespace

std::vector<TColumn> Decimate(const TSeries& Series, TAxis Axis, double From, double To, int Width)
{
    std::vector<TColumn> Columns;
    if (Width < 1 || !(From < To))
        return Columns;
    Columns.resize(size_t(Width));
    const double Step = (To - From) / Width;
    // A nan seen since the last value drawn.
    bool Gap = false;
    Sweep(Series, Axis, Width, [&](int C) { return C == Width ? To : From + Step * C; }, Columns.data(), Gap);
    return Columns;
}

std::vector<TColumn> DecimateGrid(const TSeries& Series, TAxis Axis, double Step, qint64 First, qint64 End, bool& Gap)
{
    std::vector<TColumn> Columns;
    if (End <= First || !(Step > 0))
        return Columns;
    Columns.resize(size_t(End - First));
    Sweep(Series, Axis, int(End - First), [&](int C) { return Step * double(First + C); }, Columns.data(), Gap);
    return Columns;
}

std::vector<std::vector<TColumn>> DecimateAll(const TSampleStore& Store, const std::vector<int>& Series, TAxis Axis,
    double From, double To, int Width)
{
    std::vector<std::vector<TColumn>> Result(Series.size());
    std::atomic<size_t> Next{0};
    const auto Work = [&] {
        for (size_t I = Next++; I < Series.size(); I = Next++)
            Result[I] = Decimate(Store.Series(Series[I]), Axis, From, To, Width);
    };
    // A pool of its own, of as many threads as the machine runs at once: they do nothing else,
    // so every helper started here runs and the wait below ends.
    static QThreadPool Pool;
    const int Helpers = std::min(Pool.maxThreadCount() - 1, int(Series.size()) - 1);
    QSemaphore Done;
    for (int H = 0; H < Helpers; ++H) {
        Pool.start([&] {
            Work();
            Done.release();
        });
    }
    Work();
    Done.acquire(std::max(Helpers, 0));
    return Result;
}
