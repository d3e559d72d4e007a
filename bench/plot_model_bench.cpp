// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The plot's model alone: heap per sample with 10 million samples in a series, the parse rate of
// lines of 4 comma-separated values, and the time of a decimated frame over those samples.
// Usage: varkolen_plot_model_bench [samples in millions, default 10]
#include "plot/model/Decimation.h"
#include "plot/model/PlotModel.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>

namespace {

using TClock = std::chrono::steady_clock;

double Seconds(TClock::time_point Since)
{
    return std::chrono::duration<double>(TClock::now() - Since).count();
}

// Heap in use, small blocks and mapped ones alike.
size_t Heap()
{
    const struct mallinfo2 Info = mallinfo2();
    return Info.uordblks + Info.hblkhd;
}

// Lines such as "1234,-56.25,0.00731,7.5e3" in blocks of a pty's read, 4095 bytes, with the time
// moving on a millisecond every 20 blocks (about 1 MB/s).
std::vector<QByteArray> Blocks(int Lines)
{
    std::mt19937 Random(1);
    std::uniform_int_distribution<int> Number(0, 99999);
    QByteArray Stream;
    for (int I = 0; I < Lines; ++I) {
        char Line[96];
        const int Size = std::snprintf(Line, sizeof Line, "%d,-%d.%02d,0.%05d,%d.%de3\r\n", Number(Random),
            Number(Random) % 1000, Number(Random) % 100, Number(Random), Number(Random) % 10, Number(Random) % 10);
        Stream.append(Line, Size);
    }
    std::vector<QByteArray> Result;
    for (qsizetype At = 0; At < Stream.size(); At += 4095)
        Result.push_back(Stream.mid(At, 4095));
    return Result;
}

void ParseRate(int Lines)
{
    const std::vector<QByteArray> Parts = Blocks(Lines);
    TPlotModel Model;
    const auto Start = TClock::now();
    qint64 Position = 0;
    for (size_t I = 0; I < Parts.size(); ++I) {
        Model.Receive(Parts[I], 1700000000000 + qint64(I / 20), Position);
        Position += Parts[I].size();
    }
    const double Took = Seconds(Start);
    std::printf("parse: %d lines of 4 values (%.1f MB) in %.2f s: %.0f lines/s, %.1f MB/s; samples %lld, "
                "skipped %lld\n",
        Lines, double(Position) / 1e6, Took, Lines / Took, double(Position) / 1e6 / Took,
        static_cast<long long>(Model.Store().Samples()), static_cast<long long>(Model.Skipped()));
}

double Median(std::vector<double> Values)
{
    std::sort(Values.begin(), Values.end());
    return Values[Values.size() / 2];
}

void StoreAndFrames(qint64 Samples)
{
    const size_t Before = Heap();
    TSampleStore Store(std::max(TSampleStore::DefaultBound, Samples));
    std::mt19937 Random(2);
    std::normal_distribution<double> Noise(0, 1);
    std::vector<TValue> Line(1);
    const auto Start = TClock::now();
    for (qint64 I = 0; I < Samples; ++I) {
        // 70,000 lines a second, each about 28 bytes.
        Line[0] = TValue{0, std::sin(double(I) / 5000) * 100 + Noise(Random)};
        Store.Append(1700000000000 + I / 70, 28 * I, Line);
    }
    const double Took = Seconds(Start);
    const size_t After = Heap();
    const TSeries& Series = Store.Series(0);
    std::printf("store: %lld samples in one series in %.2f s; heap %.2f bytes a sample (the store counts %.2f)\n",
        static_cast<long long>(Samples), Took, double(After - Before) / double(Samples),
        double(Store.Bytes()) / double(Samples));

    const double FirstTime = double(Series.At(Series.FirstIndex()).Time);
    const double LastTime = double(Series.At(Series.EndIndex() - 1).Time) + 1;
    const int Width = 1920;
    // Zoom in from the whole series to a thousandth of it, then pan across at that zoom.
    for (const TAxis Axis : {TAxis::Time, TAxis::Number}) {
        const double Low = Axis == TAxis::Time ? FirstTime : double(Series.FirstIndex());
        const double High = Axis == TAxis::Time ? LastTime : double(Series.EndIndex());
        std::vector<double> Frames;
        std::vector<double> Whole;
        for (int Frame = 0; Frame < 200; ++Frame) {
            const double Zoom = Frame < 100 ? std::pow(1000.0, -Frame / 99.0) : 0.01;
            const double Span = (High - Low) * Zoom;
            const double From = Frame < 100 ? Low + (High - Low - Span) / 2 : Low + (High - Low - Span) * (Frame - 100) / 99.0;
            const auto FrameStart = TClock::now();
            const std::vector<TColumn> Columns = Decimate(Series, Axis, From, From + Span, Width);
            const double Ms = Seconds(FrameStart) * 1000;
            Frames.push_back(Ms);
            if (Frame == 0)
                Whole.push_back(Ms);
            if (Columns.size() != size_t(Width))
                std::printf("wrong width\n");
        }
        std::printf("frame by %s, %d columns: median %.3f ms, slowest %.3f ms, whole series %.3f ms\n",
            Axis == TAxis::Time ? "time" : "number", Width, Median(Frames),
            *std::max_element(Frames.begin(), Frames.end()), Whole.front());
    }
}

} // namespace

int main(int argc, char** argv)
{
    const qint64 Millions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    ParseRate(2000000);
    StoreAndFrames(Millions * 1000000);
    return 0;
}
