// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A series drawn into pixel columns: each column gets the true extremes of the samples it
// covers, so no spike is lost at any zoom, and the first and last of them to join its
// neighbours in a continuous line.
#include "plot/model/SampleStore.h"
#include "plot/model/Series.h"

#include <vector>

// The X axis: the time of arrival in ms since the epoch, or the sample's number in its series.
enum class TAxis { Time, Number };

struct TColumn {
    // The column covers samples with a value (not nan); else it has nothing to draw.
    bool HasValue = false;
    // A nan lies between this column's First and the value drawn before it: the line breaks.
    bool GapBefore = false;
    double Min = 0;
    double Max = 0;
    double First = 0;
    double Last = 0;
};

// Width columns over [From, To) of the axis, each a Width-th of it; an empty range or a width
// below 1 gives no columns.
std::vector<TColumn> Decimate(const TSeries& Series, TAxis Axis, double From, double To, int Width);

// Columns [First, End) of a grid over the whole axis whose column K covers [Step * K, Step * (K + 1)).
// Gap tells whether a nan came since the last value drawn before column First, and is left so
// after the last column: columns decimated piece by piece, each piece starting where the one before
// ended with its Gap, are the columns of one call over them all.
std::vector<TColumn> DecimateGrid(const TSeries& Series, TAxis Axis, double Step, qint64 First, qint64 End, bool& Gap);

// Decimate for each of the store's series named in Series, in that order; the series are shared
// out among threads, as a wide view over many dense series waits mostly on memory. The store is
// not changed while this runs: it returns when all are done.
std::vector<std::vector<TColumn>> DecimateAll(const TSampleStore& Store, const std::vector<int>& Series, TAxis Axis,
    double From, double To, int Width);
