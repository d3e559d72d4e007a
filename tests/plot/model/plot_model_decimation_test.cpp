// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Min/max decimation: at every zoom, by time and by sample number, each pixel column holds the
// true extremes, first and last value of the samples it covers, and nan stays a gap.
#include "plot/model/Decimation.h"
#include "plot/model/SampleStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

constexpr double Nan = std::numeric_limits<double>::quiet_NaN();

// The columns worked out one sample at a time, with the columns' edges as Decimate has them.
std::vector<TColumn> BruteForce(const std::vector<double>& X, const std::vector<double>& Values, double From,
    double To, int Width)
{
    std::vector<TColumn> Columns(size_t(std::max(Width, 0)));
    if (Width < 1 || !(From < To))
        return {};
    const double Step = (To - From) / Width;
    const auto Edge = [&](int C) { return C == Width ? To : From + Step * C; };
    bool NanSince = false;
    for (size_t K = 0; K < X.size(); ++K) {
        if (X[K] < From || X[K] >= To)
            continue;
        int C = std::clamp(int(std::floor((X[K] - From) / Step)), 0, Width - 1);
        while (C > 0 && X[K] < Edge(C))
            --C;
        while (C < Width - 1 && X[K] >= Edge(C + 1))
            ++C;
        TColumn& Column = Columns[size_t(C)];
        const double Value = Values[K];
        if (std::isnan(Value)) {
            NanSince = true;
            continue;
        }
        if (!Column.HasValue) {
            Column.HasValue = true;
            Column.GapBefore = NanSince;
            Column.Min = Column.Max = Column.First = Value;
        }
        Column.Min = std::min(Column.Min, Value);
        Column.Max = std::max(Column.Max, Value);
        Column.Last = Value;
        NanSince = false;
    }
    return Columns;
}

void ExpectSame(const std::vector<TColumn>& Got, const std::vector<TColumn>& Want)
{
    ASSERT_EQ(Got.size(), Want.size());
    for (size_t C = 0; C < Got.size(); ++C) {
        ASSERT_EQ(Got[C].HasValue, Want[C].HasValue) << "column " << C;
        if (!Want[C].HasValue)
            continue;
        ASSERT_EQ(Got[C].Min, Want[C].Min) << "column " << C;
        ASSERT_EQ(Got[C].Max, Want[C].Max) << "column " << C;
        ASSERT_EQ(Got[C].First, Want[C].First) << "column " << C;
        ASSERT_EQ(Got[C].Last, Want[C].Last) << "column " << C;
        ASSERT_EQ(Got[C].GapBefore, Want[C].GapBefore) << "column " << C;
    }
}

// A random series over many chunks of two pyramid levels, with spikes, lone nan, long nan runs,
// many samples to one time and jumps in time; its oldest chunks dropped by the bound.
class RandomSeries {
public:
    RandomSeries()
        : Store(1100000)
    {
        std::mt19937_64 Random(27);
        std::normal_distribution<double> Noise(0, 1);
        std::uniform_real_distribution<double> Chance(0, 1);
        qint64 Time = 1700000000000;
        qint64 Position = 0;
        qint64 NanRun = 0;
        for (int I = 0; I < 1200000; ++I) {
            double Value = Noise(Random);
            const double Roll = Chance(Random);
            if (NanRun > 0) {
                --NanRun;
                Value = Nan;
            } else if (Roll < 0.00002) {
                NanRun = qint64(Chance(Random) * 20000);
            } else if (Roll < 0.01) {
                Value = Nan;
            } else if (Roll < 0.011) {
                Value = Chance(Random) < 0.5 ? -1000 - I : 1000 + I;
            }
            if (Chance(Random) < 0.2)
                Time += Chance(Random) < 0.0001 ? 6 * 3600 * 1000 : qint64(Chance(Random) * 40);
            Position += 5 + qint64(Chance(Random) * 30);
            Store.Append(Time, Position, {TValue{0, Value}});
        }
        const TSeries& Series = Store.Series(0);
        for (qint64 I = Series.FirstIndex(); I < Series.EndIndex(); ++I) {
            const TSample Sample = Series.At(I);
            Numbers.push_back(double(I));
            Times.push_back(double(Sample.Time));
            Values.push_back(Sample.Value);
        }
    }

    TSampleStore Store;
    std::vector<double> Numbers;
    std::vector<double> Times;
    std::vector<double> Values;
};

const RandomSeries& Data()
{
    static const RandomSeries Series;
    return Series;
}

// The axis where a share of the held samples lies (0 the first, 1 the last), so a zoom by time
// does not fall into the hours between two samples; outside, the axis goes on straight.
double AxisAt(const std::vector<double>& X, double Share)
{
    const double Span = X.back() - X.front();
    if (Share < 0)
        return X.front() + Share * Span;
    if (Share > 1)
        return X.back() + (Share - 1) * Span;
    const double Place = Share * double(X.size() - 1);
    const size_t I = std::min(size_t(Place), X.size() - 2);
    return X[I] + (Place - double(I)) * (X[I + 1] - X[I]);
}

struct TZoom {
    const char* Name;
    TAxis Axis;
    // Shares of the held samples: 0 the first, 1 the last.
    double From;
    double To;
    int Width;
};

void PrintTo(const TZoom& Zoom, std::ostream* Out)
{
    *Out << Zoom.Name;
}

class PlotDecimation : public testing::TestWithParam<TZoom> {};

TEST_P(PlotDecimation, ColumnsHoldTheTrueExtremes)
{
    const TZoom& Zoom = GetParam();
    const RandomSeries& Series = Data();
    ASSERT_GT(Series.Store.Series(0).FirstIndex(), 0);
    ASSERT_GT(Series.Store.Series(0).Chunks().size(), 50u);
    const std::vector<double>& X = Zoom.Axis == TAxis::Time ? Series.Times : Series.Numbers;
    const double From = AxisAt(X, Zoom.From);
    const double To = AxisAt(X, Zoom.To);
    const auto Got = Decimate(Series.Store.Series(0), Zoom.Axis, From, To, Zoom.Width);
    const auto Want = BruteForce(X, Series.Values, From, To, Zoom.Width);
    ExpectSame(Got, Want);
    int Drawn = 0;
    for (const TColumn& Column : Got)
        Drawn += Column.HasValue;
    EXPECT_GT(Drawn, 0);
}

const TZoom Zooms[] = {
    {"WholeByNumber", TAxis::Number, 0, 1.0000001, 1000},
    {"WholeByTime", TAxis::Time, 0, 1.0000001, 1000},
    {"OneColumnByNumber", TAxis::Number, 0, 1.0000001, 1},
    {"OneColumnByTime", TAxis::Time, 0, 1.0000001, 1},
    {"ThreeColumns", TAxis::Number, 0, 1, 3},
    {"WideScreenByNumber", TAxis::Number, 0.5, 0.6, 1920},
    {"WideScreenByTime", TAxis::Time, 0.5, 0.6, 1920},
    {"OddEdgesByNumber", TAxis::Number, 0.3333, 0.6667, 777},
    {"OddEdgesByTime", TAxis::Time, 0.3333, 0.6667, 777},
    {"FewerSamplesThanColumnsByNumber", TAxis::Number, 0.21, 0.2101, 800},
    {"FewerSamplesThanColumnsByTime", TAxis::Time, 0.21, 0.2101, 800},
    {"TwoSamplesOnAScreen", TAxis::Number, 0.7, 0.7 + 2.0 / 1000000, 100},
    {"StartsBeforeTheDataByNumber", TAxis::Number, -0.1, 0.3, 500},
    {"StartsBeforeTheDataByTime", TAxis::Time, -0.1, 0.3, 500},
    {"EndsPastTheDataByNumber", TAxis::Number, 0.9, 1.2, 640},
    {"EndsPastTheDataByTime", TAxis::Time, 0.9, 1.2, 640},
    {"ColumnsOverManyChunksByNumber", TAxis::Number, 0.05, 0.95, 17},
    {"ColumnsOverManyChunksByTime", TAxis::Time, 0.05, 0.95, 17},
    {"ColumnsOfAFewNodesByTime", TAxis::Time, 0, 1.0000001, 4093},
    {"ColumnsOfAFewNodesByNumber", TAxis::Number, 0.01, 0.99, 4093},
};

INSTANTIATE_TEST_SUITE_P(Zooms, PlotDecimation, testing::ValuesIn(Zooms),
    [](const testing::TestParamInfo<TZoom>& Info) { return std::string(Info.param.Name); });

// Each sample its own column, then three to a column: a nan column draws nothing, and the line
// breaks across a nan whether it lies in a column of its own or beside values.
TEST(PlotDecimationGaps, NanBreaksTheLine)
{
    TSampleStore Store;
    const double Values[] = {1, Nan, Nan, 2, 3, Nan, 4};
    for (int I = 0; I < 7; ++I)
        Store.Append(I, I, {TValue{0, Values[I]}});
    const TSeries& Series = Store.Series(0);

    const auto Each = Decimate(Series, TAxis::Number, 0, 7, 7);
    const bool HasValue[] = {true, false, false, true, true, false, true};
    const bool GapBefore[] = {false, false, false, true, false, false, true};
    for (int C = 0; C < 7; ++C) {
        EXPECT_EQ(Each[C].HasValue, HasValue[C]) << C;
        EXPECT_EQ(Each[C].GapBefore, GapBefore[C]) << C;
        if (HasValue[C])
            EXPECT_EQ(Each[C].Min, Values[C]) << C;
    }

    const auto Threes = Decimate(Series, TAxis::Number, 0, 9, 3);
    EXPECT_TRUE(Threes[0].HasValue);
    EXPECT_FALSE(Threes[0].GapBefore);
    EXPECT_EQ(Threes[0].Last, 1);
    EXPECT_TRUE(Threes[1].GapBefore);
    EXPECT_EQ(Threes[1].First, 2);
    EXPECT_EQ(Threes[1].Max, 3);
    EXPECT_TRUE(Threes[2].GapBefore);
    EXPECT_EQ(Threes[2].First, 4);
}

TEST(PlotDecimationGaps, NoColumnsForAnEmptyRangeOrWidth)
{
    TSampleStore Store;
    Store.Append(0, 0, {TValue{0, 1}});
    EXPECT_TRUE(Decimate(Store.Series(0), TAxis::Number, 0, 1, 0).empty());
    EXPECT_TRUE(Decimate(Store.Series(0), TAxis::Number, 1, 1, 10).empty());
    EXPECT_TRUE(Decimate(Store.Series(0), TAxis::Time, 5, 1, 10).empty());
    EXPECT_TRUE(Decimate(Store.Series(0), TAxis::Time, Nan, 1, 10).empty());
}

} // namespace

// Many series decimated at once, shared out among threads: each gets the columns it gets alone,
// in the order asked for, hidden ones left out.
TEST(PlotDecimationAll, EachSeriesAsAlone)
{
    TSampleStore Store(200000);
    std::mt19937 Random(5);
    std::normal_distribution<double> Noise(0, 1);
    std::vector<TValue> Line;
    for (int I = 0; I < 20000; ++I) {
        Line.clear();
        for (int S = 0; S < 9; ++S)
            Line.push_back(TValue{S, I % (S + 50) == 0 ? Nan : Noise(Random) * (S + 1)});
        Store.Append(1700000000000 + I / 3, I * 40, Line);
    }
    const std::vector<int> Shown = {8, 0, 3, 4, 5, 1, 7};
    const double From = 1700000000000 + 100.5;
    const double To = 1700000000000 + 6000.25;
    const auto All = DecimateAll(Store, Shown, TAxis::Time, From, To, 999);
    ASSERT_EQ(All.size(), Shown.size());
    for (size_t K = 0; K < Shown.size(); ++K) {
        SCOPED_TRACE(Shown[K]);
        ExpectSame(All[K], Decimate(Store.Series(Shown[K]), TAxis::Time, From, To, 999));
    }
    EXPECT_TRUE(DecimateAll(Store, {}, TAxis::Time, From, To, 999).empty());
}

// A live view's grid: the columns decimated again only from the last one that held samples, as
// samples keep coming, with the gap state carried, equal the grid decimated whole at the end.
TEST(PlotDecimationGrid, PiecesAsSamplesComeEqualTheWhole)
{
    for (const TAxis Axis : {TAxis::Time, TAxis::Number}) {
        SCOPED_TRACE(Axis == TAxis::Time ? "time" : "number");
        TSampleStore Store(200000);
        std::mt19937 Random(11);
        std::normal_distribution<double> Noise(0, 1);
        const double Step = Axis == TAxis::Time ? 7.3 : 13.7;
        const qint64 Start = 1700000000000;
        const qint64 First = qint64(std::floor((Axis == TAxis::Time ? double(Start) : 0.0) / Step));
        std::vector<TColumn> Kept;
        std::vector<bool> GapAfter;
        qint64 Sample = 0;
        for (int Batch = 0; Batch < 60; ++Batch) {
            // Bursts: many samples share a time, as lines of one read do.
            const int Count = int(Random() % 400);
            for (int I = 0; I < Count; ++I, ++Sample)
                Store.Append(Start + Sample / 37, Sample, {TValue{0, Sample % 53 < 3 ? Nan : Noise(Random)}});
            const TSeries& Series = Store.Series(0);
            if (Series.Size() == 0)
                continue;
            const double Newest = Axis == TAxis::Time ? double(Series.At(Series.EndIndex() - 1).Time)
                                                      : double(Series.EndIndex() - 1);
            const qint64 End = qint64(std::floor(Newest / Step)) + 1;
            // Again from the last column kept, which may have grown.
            const qint64 From = std::max(First, First + qint64(Kept.size()) - 1);
            Kept.resize(size_t(From - First));
            GapAfter.resize(Kept.size());
            bool Gap = GapAfter.empty() ? false : bool(GapAfter.back());
            for (qint64 K = From; K < End; ++K) {
                const auto One = DecimateGrid(Series, Axis, Step, K, K + 1, Gap);
                ASSERT_EQ(One.size(), 1u);
                Kept.push_back(One[0]);
                GapAfter.push_back(Gap);
            }
        }
        bool Gap = false;
        const auto Whole = DecimateGrid(Store.Series(0), Axis, Step, First, First + qint64(Kept.size()), Gap);
        ExpectSame(Kept, Whole);
        EXPECT_EQ(Gap, bool(GapAfter.back()));
    }
}
