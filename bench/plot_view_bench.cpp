// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The plot's chart, offscreen: the time of a frame (decimating every series into the view's
// columns, handing the points to the chart, painting it) at several zooms over a large store.
// Arguments: series (32) and samples per series (250000).
#include "plot/PlotView.h"
#include "plot/model/Decimation.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    const int Series = argc > 1 ? std::max(1, atoi(argv[1])) : 32;
    const qint64 PerSeries = argc > 2 ? std::max(1000LL, atoll(argv[2])) : 250000;
    TPlotModel Model(Series * PerSeries + 1024);
    std::vector<TValue> Values(size_t(Series), TValue{});
    const qint64 Start = 1700000000000;
    for (qint64 I = 0; I < PerSeries; ++I) {
        for (int S = 0; S < Series; ++S)
            Values[size_t(S)] = TValue{S, std::sin(double(I) / (500 + 37 * S)) * (S + 1) + (I % 997 == 0 ? 5 : 0)};
        // About 70,000 lines a second.
        Model.Store().Append(Start + I / 70, I * 40, Values);
    }
    TPlotView View(Model);
    View.resize(1200, 600);
    View.show();
    QApplication::processEvents();
    const double Whole = double(PerSeries / 70 + 1);
    std::vector<int> All;
    for (int S = 0; S < Series; ++S)
        All.push_back(S);
    std::printf("%d series x %lld samples, %d x %d view\n", Series, PerSeries, View.width(), View.height());
    for (const double Share : {1.0, 0.1, 0.01, 0.001}) {
        std::vector<double> Times;
        std::vector<double> Columns;
        std::vector<double> Painting;
        for (int Frame = 0; Frame < 15; ++Frame) {
            // Zooms and pans across the store, as a user's wheel and drag would.
            const double Span = Whole * Share;
            const double From = Start + (Whole - Span) * Frame / 14.0;
            QElapsedTimer Clock;
            Clock.start();
            DecimateAll(Model.Store(), All, TAxis::Time, From, From + Span, 1100);
            Columns.push_back(Clock.nsecsElapsed() / 1e6);
            Clock.restart();
            View.SetLive(false);
            View.Show(From, From + Span);
            const double Handed = Clock.nsecsElapsed() / 1e6;
            View.viewport()->repaint();
            Times.push_back(Clock.nsecsElapsed() / 1e6);
            Painting.push_back(Times.back() - Handed);
        }
        for (auto* List : {&Times, &Columns, &Painting})
            std::sort(List->begin(), List->end());
        std::printf("view %-6g of the store: frame median %.1f ms (worst %.1f), of which painting %.1f; "
                    "decimation alone %.1f ms; %d points\n",
                    Share, Times[Times.size() / 2], Times.back(), Painting[Painting.size() / 2],
                    Columns[Columns.size() / 2], View.PointsDrawn());
    }
    return 0;
}
