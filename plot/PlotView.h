// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The chart of the plot window: Qt Charts gives the axes; each series is drawn with QPainter over
// the plot area from its decimated columns over the range in view, never from the raw samples
// (handing a wide view's points to Qt Charts' line series took several frames' time). The axes are
// kept as a picture until they change, and a live frame that moves no axis repaints only the
// columns that changed. It follows the newest samples ("na żywo") until the user
// zooms with the wheel, drags or pauses; a double click follows again. X is the time of arrival,
// or each sample's number in its series. Y spans what is in view, unless the user fixed its range;
// a series given its own scale is drawn against a Y axis of its own, on the right, in its colour,
// always over what is in view.
#include "plot/model/Decimation.h"
#include "plot/model/PlotModel.h"

#include <QChartView>
#include <QPixmap>
#include <QPointF>
#include <QRectF>

#include <utility>
#include <vector>

class QAbstractAxis;
class QDateTimeAxis;
class QLineSeries;
class QValueAxis;

class TPlotView : public QChartView {
    Q_OBJECT
public:
    // How much time, or how many samples, the view shows while it follows the newest samples, at
    // first.
    static constexpr double LiveSpan = 10000;
    static constexpr double LiveSamples = 1000;
    // A live view moves on by this share of its width at a time.
    static constexpr int LiveJumps = 20;

    explicit TPlotView(const TPlotModel& Model, QWidget* Parent = nullptr);

    // Draws what is in view now.
    void Refresh();
    bool Live() const { return FLive; }
    void SetLive(bool Value);
    // Shows the range [From, To) of time, ms since the epoch, if not following the newest.
    void Show(double From, double To);
    void SetHidden(int Series, bool Hidden);
    void SetOwnScale(int Series, bool Own);
    // The series that have an axis of their own, in the order they got it.
    std::vector<int> OwnScale() const;
    // The range of a series' values as drawn: its own axis's, or the shared one.
    std::pair<double, double> Range(int Series) const;
    // After the model has been cleared: no curves, every series shown again.
    void Reset();
    // The X axis: a change follows the newest samples again.
    void SetAxis(TAxis Axis);
    TAxis Axis() const { return FAxis; }
    // Y over [Low, High) where Fixed and Low < High, else over what is in view.
    void SetFixedRange(bool Fixed, double Low, double High);
    // The range in view: time in ms since the epoch, or sample numbers.
    double From() const { return FFrom; }
    double To() const { return FTo; }
    // Points drawn at the last refresh, all series together.
    int PointsDrawn() const { return FPointsDrawn; }
    // A time marked on the time axis (the find bar's match), or none.
    void SetMark(bool Shown, qint64 Time = 0);
    bool MarkShown() const { return FMarkShown; }
    qint64 Mark() const { return FMark; }
    // Where a sample is drawn, in the viewport's coordinates.
    QPointF PointOf(int Series, qint64 Index) const;
    // The sample drawn nearest to a point of the viewport, within a few pixels, among the series
    // shown: false where there is none.
    bool SampleAt(const QPoint& Pos, int& Series, qint64& Index) const;

signals:
    void LiveChanged(bool Live);
    // A click (no drag) on a sample.
    void PointClicked(int Series, qint64 Index);

protected:
    void wheelEvent(QWheelEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;

private:
    // A piece of a curve, the columns that hold values in order: a gap (nan) starts a new one.
    struct TPiece {
        int Series;
        std::vector<int> Columns;
        std::vector<TColumn> Values;
    };
    // A Y axis of a series' own.
    struct TOwnAxis {
        int Series;
        QValueAxis* Axis;
        // Empty: Qt Charts shows an axis that a series is attached to.
        QLineSeries* Frame;
        double Low;
        double High;
    };
    // The columns of a live view kept from frame to frame for one series: the view's grid moves on
    // by whole columns, so only those that new samples may fall in are decimated again.
    struct TLiveSeries {
        // The grid column of Columns[0].
        qint64 Base = 0;
        std::vector<TColumn> Columns;
        // After each column: a nan since the last value drawn.
        std::vector<bool> GapAfter;
        // The series' first sample when they were decimated: a drop of the oldest starts afresh.
        qint64 FirstIndex = -1;
        // The first column that samples to come may fall in.
        qint64 Open = 0;
    };
    // The grid a frame was drawn on: a live frame on the grid of the one before repaints only the
    // columns that changed.
    struct TGrid {
        bool Live = false;
        qint64 First = 0;
        int Width = 0;
        double Step = 0;
        std::vector<int> Shown;
        // The plot area in the scene: the axes' labels, laid out later than a range is set, move it.
        QRectF Area;
        bool operator==(const TGrid& Other) const
        {
            return Live == Other.Live && First == Other.First && Width == Other.Width && Step == Other.Step &&
                   Shown == Other.Shown && Area == Other.Area;
        }
    };
    // The curves and the find bar's match over the scene's Rect, the painter set to the scene's
    // coordinates.
    void PaintCurves(QPainter* Painter, const QRectF& Rect);
    void FollowNewest();
    // The columns [First, First + Width) of the live grid for each series shown; Changed is set to
    // the first of them (from First) whose drawing may differ from what the kept columns drew.
    std::vector<std::vector<TColumn>> LiveColumns(const std::vector<int>& Shown, double Step, qint64 First, int Width,
                                                  qint64& Changed);
    void Freeze();
    void DropOwnAxes();
    QAbstractAxis* AxisX() const;

    const TPlotModel& FModel;
    QDateTimeAxis* FAxisX;
    QValueAxis* FAxisNumber;
    QValueAxis* FAxisY;
    QLineSeries* FFrame;
    TAxis FAxis = TAxis::Time;
    bool FFixed = false;
    double FFixedLow = 0;
    double FFixedHigh = 1;
    std::vector<TPiece> FPieces;
    double FLow = 0;
    double FHigh = 1;
    std::vector<bool> FHidden;
    std::vector<TOwnAxis> FOwnAxes;
    bool FLive = true;
    double FSpan = LiveSpan;
    double FFrom = 0;
    double FTo = LiveSpan;
    int FPointsDrawn = 0;
    // The columns the view was decimated into at the last refresh.
    int FColumns = 1;
    std::vector<TLiveSeries> FLiveSeries;
    // The chart as Qt Charts draws it, axes and grid without the curves, in the viewport's
    // pixels: drawn again only when the scene changes, so a frame that moves no axis copies it
    // and paints the curves over it.
    QPixmap FScene;
    bool FSceneValid = false;
    // The axes' ranges and the grid at the last refresh.
    std::vector<double> FRanges;
    TGrid FGrid;
    double FLiveStep = 0;
    TAxis FLiveAxis = TAxis::Time;
    bool FMarkShown = false;
    qint64 FMark = 0;
    bool FDragging = false;
    // The pointer moved the view since the button went down: no click.
    bool FDragged = false;
    QPointF FDragStart;
    double FDragFrom = 0;
    double FDragTo = 0;
};
