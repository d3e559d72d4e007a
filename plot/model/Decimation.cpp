// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/model/Decimation.h"

#include <algorithm>
#include <cmath>

namespace {

// The number of the first sample at or after X on the axis, within what the series holds.
qint64 IndexAt(const TSeries& Series, TAxis Axis, double X)
{
    const double Low = Axis == TAxis::Time ? -9e18 : double(Series.FirstIndex());
    const double High = Axis == TAxis::Time ? 9e18 : double(Series.EndIndex());
    const qint64 Edge = qint64(std::ceil(std::clamp(X, Low, High)));
    if (Axis == TAxis::Time)
        return Series.IndexAtTime(Edge);
    return Edge;
}

} // namespace

std::vector<TColumn> Decimate(const TSeries& Series, TAxis Axis, double From, double To, int Width)
{
    std::vector<TColumn> Columns;
    if (Width < 1 || !(From < To))
        return Columns;
    Columns.resize(size_t(Width));
    const double Step = (To - From) / Width;
    qint64 Start = IndexAt(Series, Axis, From);
    // A nan seen since the last value drawn.
    bool Gap = false;
    for (int C = 0; C < Width; ++C) {
        const qint64 End = C + 1 == Width ? IndexAt(Series, Axis, To) : IndexAt(Series, Axis, From + Step * (C + 1));
        if (End <= Start)
            continue;
        TColumn& Column = Columns[size_t(C)];
        const qint64 First = Series.FirstValue(Start, End);
        if (First < 0) {
            Gap = true;
            Start = End;
            continue;
        }
        const qint64 Last = Series.LastValue(Start, End);
        Column.HasValue = true;
        Column.GapBefore = Gap || First > Start;
        Series.Extremes(Start, End, Column.Min, Column.Max);
        Column.First = Series.At(First).Value;
        Column.Last = Series.At(Last).Value;
        Gap = Last < End - 1;
        Start = End;
    }
    return Columns;
}
