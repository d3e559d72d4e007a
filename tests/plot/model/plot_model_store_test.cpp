// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The sample store: order across lines and chunks, exact times and offsets however far apart,
// the bound that drops the oldest chunk and says so once, clearing.
#include "plot/model/SampleStore.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

std::vector<TValue> One(int Series, double Value)
{
    return {TValue{Series, Value}};
}

TEST(PlotStore, KeepsOrderAcrossLinesAndChunks)
{
    TSampleStore Store(1 << 18);
    ASSERT_LT(Store.ChunkCapacity(), 10000);
    const qint64 Lines = 3 * Store.ChunkCapacity() + 7;
    for (qint64 I = 0; I < Lines; ++I)
        Store.Append(1000 + I / 100, 10 * I, {TValue{0, double(I)}, TValue{1, double(-I)}});
    ASSERT_EQ(Store.SeriesCount(), 2);
    EXPECT_EQ(Store.Samples(), 2 * Lines);
    for (int S = 0; S < 2; ++S) {
        const TSeries& Series = Store.Series(S);
        ASSERT_EQ(Series.FirstIndex(), 0);
        ASSERT_EQ(Series.EndIndex(), Lines);
        EXPECT_EQ(Series.Chunks().size(), 4u);
        for (qint64 I = 0; I < Lines; ++I) {
            const TSample Sample = Series.At(I);
            ASSERT_EQ(Sample.Value, S == 0 ? I : -I) << I;
            ASSERT_EQ(Sample.Time, 1000 + I / 100) << I;
            ASSERT_EQ(Sample.Position, 10 * I) << I;
        }
    }
}

// Times hours apart and offsets gigabytes apart come back exact (each starts a chunk of its own).
TEST(PlotStore, FarApartTimesAndOffsetsStayExact)
{
    TSampleStore Store;
    const qint64 Hour = 3600 * 1000;
    const qint64 Gigabyte = qint64(1) << 30;
    const TSample Samples[] = {{1.0, 1700000000000, 0},
        {2.0, 1700000000000 + 5 * Hour, 1},
        {3.0, 1700000000000 + 5 * Hour + 1, 6 * Gigabyte},
        {4.0, 1700000000000 + 30 * 24 * Hour, 6 * Gigabyte + 10},
        {5.0, 1700000000000 + 30 * 24 * Hour + (qint64(1) << 24) - 1, 6 * Gigabyte + (qint64(1) << 32) - 1}};
    for (const TSample& Sample : Samples)
        Store.Append(Sample.Time, Sample.Position, One(0, Sample.Value));
    const TSeries& Series = Store.Series(0);
    EXPECT_EQ(Series.Chunks().size(), 4u);
    for (int I = 0; I < 5; ++I) {
        EXPECT_EQ(Series.At(I).Value, Samples[I].Value);
        EXPECT_EQ(Series.At(I).Time, Samples[I].Time);
        EXPECT_EQ(Series.At(I).Position, Samples[I].Position);
    }
    EXPECT_EQ(Series.IndexAtTime(Samples[3].Time), 3);
    EXPECT_EQ(Series.IndexAtTime(Samples[3].Time + 1), 4);
    EXPECT_EQ(Series.IndexAtTime(Samples[4].Time + 1), 5);
    EXPECT_EQ(Series.IndexAtTime(0), 0);
}

// A clock set back does not take the axis back: the last time holds until the clock passes it.
TEST(PlotStore, TimeNeverGoesBack)
{
    TSampleStore Store;
    Store.Append(5000, 0, One(0, 1));
    Store.Append(3000, 2, One(0, 2));
    Store.Append(6000, 4, One(0, 3));
    const TSeries& Series = Store.Series(0);
    EXPECT_EQ(Series.At(1).Time, 5000);
    EXPECT_EQ(Series.At(2).Time, 6000);
    EXPECT_EQ(Series.IndexAtTime(5000), 0);
}

TEST(PlotStore, BoundDropsTheOldestChunkAndSaysSoOnce)
{
    TSampleStore Store(TSampleStore::LeastBound);
    const int Chunk = Store.ChunkCapacity();
    for (qint64 I = 0; I < Store.Bound(); ++I)
        Store.Append(I, I, One(0, double(I)));
    EXPECT_EQ(Store.Dropped(), 0);
    EXPECT_FALSE(Store.TakeDropNotice());

    Store.Append(Store.Bound(), Store.Bound(), One(0, -1));
    EXPECT_EQ(Store.Dropped(), Chunk);
    EXPECT_EQ(Store.Samples(), Store.Bound() + 1 - Chunk);
    const TSeries& Series = Store.Series(0);
    EXPECT_EQ(Series.FirstIndex(), Chunk);
    EXPECT_EQ(Series.At(Chunk).Value, Chunk);
    EXPECT_EQ(Series.At(Series.EndIndex() - 1).Value, -1);
    EXPECT_TRUE(Store.TakeDropNotice());
    EXPECT_FALSE(Store.TakeDropNotice());

    for (qint64 I = 0; I < 10 * Chunk; ++I)
        Store.Append(Store.Bound() + 1 + I, Store.Bound() + 1 + I, One(0, 0));
    EXPECT_EQ(Store.Dropped() % Chunk, 0);
    EXPECT_LE(Store.Samples(), Store.Bound());
    EXPECT_GT(Store.Samples(), Store.Bound() - Chunk);
    EXPECT_FALSE(Store.TakeDropNotice());

    Store.Clear();
    EXPECT_EQ(Store.Samples(), 0);
    EXPECT_EQ(Store.Dropped(), 0);
    EXPECT_EQ(Store.SeriesCount(), 0);
    for (qint64 I = 0; I <= Store.Bound(); ++I)
        Store.Append(I, I, One(0, 0));
    EXPECT_TRUE(Store.TakeDropNotice());
}

// The oldest samples go, whichever series holds them: a series that spoke early loses its
// first chunk before one that began later loses anything.
TEST(PlotStore, BoundDropsFromTheSeriesWithTheOldestSamples)
{
    TSampleStore Store(TSampleStore::LeastBound);
    const int Chunk = Store.ChunkCapacity();
    qint64 Position = 0;
    for (int I = 0; I < 4 * Chunk; ++I, ++Position)
        Store.Append(0, Position, One(0, 0));
    for (qint64 I = 4 * Chunk; I <= Store.Bound(); ++I, ++Position)
        Store.Append(0, Position, One(1, 0));
    EXPECT_EQ(Store.Series(0).FirstIndex(), Chunk);
    EXPECT_EQ(Store.Series(1).FirstIndex(), 0);
    for (int I = 0; I < 3 * Chunk; ++I, ++Position)
        Store.Append(0, Position, One(1, 0));
    EXPECT_EQ(Store.Series(0).Size(), 0);
    EXPECT_EQ(Store.Series(0).EndIndex(), 4 * Chunk);
    EXPECT_EQ(Store.Series(1).FirstIndex(), 0);
    for (int I = 0; I < Chunk; ++I, ++Position)
        Store.Append(0, Position, One(1, 0));
    EXPECT_EQ(Store.Series(1).FirstIndex(), Chunk);
    // A series emptied by the bound goes on numbering where it stopped.
    Store.Append(0, Position, One(0, 9));
    EXPECT_EQ(Store.Series(0).FirstIndex(), 4 * Chunk);
    EXPECT_EQ(Store.Series(0).At(4 * Chunk).Value, 9);
}

TEST(PlotStore, ABoundTooSmallIsTheLeast)
{
    for (const qint64 Bound : {qint64(-5), qint64(0), qint64(100)}) {
        TSampleStore Store(Bound);
        EXPECT_EQ(Store.Bound(), TSampleStore::LeastBound) << Bound;
        for (qint64 I = 0; I < 3 * TSampleStore::LeastBound; ++I)
            Store.Append(I, I, One(int(I % 32), double(I)));
        EXPECT_LE(Store.Samples(), TSampleStore::LeastBound) << Bound;
        EXPECT_GT(Store.Samples(), 0) << Bound;
    }
}

TEST(PlotStore, DefaultChunksAreLargeAndFilledWithoutSpareRoom)
{
    TSampleStore Store;
    EXPECT_EQ(Store.ChunkCapacity(), 65536);
    for (qint64 I = 0; I < 65536; ++I)
        Store.Append(0, I, One(0, 1));
    // A full chunk: 15 bytes a sample and its pyramid, no spare room left by growth.
    const qint64 Bytes = Store.Series(0).Chunks().front().Bytes();
    EXPECT_LE(Bytes, 65536 * 16);
    EXPECT_GT(Bytes, 65536 * 15);
}

} // namespace
