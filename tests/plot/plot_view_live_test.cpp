// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The live chart keeps its columns from frame to frame and decimates again only those that new
// samples fall in: whatever came between the frames, it shows what a chart drawn afresh shows.
#include "plot/PlotView.h"
#include "plot/model/PlotModel.h"

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

QImage Picture(TPlotView& View)
{
    return View.grab().toImage();
}

// What the window shows after the repaints it was asked for: a frame on the grid of the one
// before repaints only the columns that changed.
QImage Shown(TPlotView& View)
{
    QCoreApplication::processEvents();
    return QGuiApplication::primaryScreen()->grabWindow(View.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// Lines for a frame: a burst of lines sharing a read's time now and then, a gap in one series,
// two series, the second starting late; the time moves on by up to 120 ms, past empty columns.
void Feed(TPlotModel& Model, std::mt19937& Random, std::normal_distribution<double>& Noise, int Frame, qint64& Time,
          qint64& Position)
{
    const int Lines = Frame % 10 == 3 ? 900 : int(Random() % 60);
    for (int L = 0; L < Lines; ++L) {
        const QByteArray Line = QByteArray::number(Noise(Random) * 10 + Frame, 'g', 6) +
                                (Position % 97 < 2 ? ",nan" : Frame > 30 ? "," + QByteArray::number(L) : "") + "\n";
        Model.Receive(Line, Time, Position);
        Position += Line.size();
    }
    Time += qint64(Random() % 120);
}

TEST(PlotViewLive, FramesAsSamplesComeShowWhatAFreshChartShows)
{
    for (const TAxis Axis : {TAxis::Time, TAxis::Number}) {
        SCOPED_TRACE(Axis == TAxis::Time ? "time" : "number");
        TPlotModel Model(12000);
        TPlotView Live(Model);
        Live.SetAxis(Axis);
        Live.resize(700, 400);
        Live.show();
        std::mt19937 Random(3);
        std::normal_distribution<double> Noise(0, 1);
        qint64 Time = 1700000000000;
        qint64 Position = 0;
        for (int Frame = 0; Frame < 120; ++Frame) {
            // Past the bound the oldest are dropped.
            Feed(Model, Random, Noise, Frame, Time, Position);
            Live.Refresh();
            if (Frame % 20 != 19)
                continue;
            TPlotView Fresh(Model);
            Fresh.SetAxis(Axis);
            Fresh.resize(Live.size());
            Fresh.show();
            Fresh.Refresh();
            ASSERT_EQ(Live.From(), Fresh.From()) << "frame " << Frame;
            ASSERT_EQ(Live.To(), Fresh.To()) << "frame " << Frame;
            EXPECT_EQ(Live.PointsDrawn(), Fresh.PointsDrawn()) << "frame " << Frame;
            EXPECT_TRUE(Picture(Live) == Picture(Fresh)) << "frame " << Frame;
        }
        EXPECT_GT(Model.Store().Series(0).FirstIndex(), 0) << "the bound dropped nothing";
    }
}

TEST(PlotViewLive, WindowRepaintedFrameByFrameShowsWhatAFreshChartShows)
{
    for (const TAxis Axis : {TAxis::Time, TAxis::Number}) {
        SCOPED_TRACE(Axis == TAxis::Time ? "time" : "number");
        TPlotModel Model(12000);
        TPlotView Live(Model);
        Live.SetAxis(Axis);
        // Y stays: only the columns that changed are repainted between the moves of X.
        Live.SetFixedRange(true, -40, 160);
        Live.resize(700, 400);
        Live.show();
        std::mt19937 Random(5);
        std::normal_distribution<double> Noise(0, 1);
        qint64 Time = 1700000000000;
        qint64 Position = 0;
        for (int Frame = 0; Frame < 120; ++Frame) {
            Feed(Model, Random, Noise, Frame, Time, Position);
            Live.Refresh();
            QImage Seen = Shown(Live);
            if (Frame % 7 != 6)
                continue;
            // The axes' labels are laid out after a frame and may move the plot area: a frame on it.
            Live.Refresh();
            Seen = Shown(Live);
            TPlotView Fresh(Model);
            Fresh.SetAxis(Axis);
            Fresh.SetFixedRange(true, -40, 160);
            Fresh.resize(Live.size());
            Fresh.show();
            Fresh.Refresh();
            QCoreApplication::processEvents();
            Fresh.Refresh();
            ASSERT_EQ(Live.From(), Fresh.From()) << "frame " << Frame;
            EXPECT_TRUE(Seen == Picture(Fresh).convertToFormat(QImage::Format_RGB32)) << "frame " << Frame;
        }
    }
}

} // namespace
