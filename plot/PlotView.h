// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The chart of the plot window: Qt Charts gives the axes; each series is drawn with QPainter over
// the plot area from its decimated columns over the range in view, never from the raw samples
// (handing a wide view's points to Qt Charts' line series took several frames' time). It follows the newest samples ("na żywo") until the user
// zooms with the wheel, drags or pauses; a double click follows again. Y spans what is in view.
#include "plot/model/PlotModel.h"

#include <QChartView>
#include <QPointF>
#include <QPolygonF>

#include <vector>

class QDateTimeAxis;
class QValueAxis;

class TPlotView : public QChartView {
    Q_OBJECT
public:
    // How much time the view shows while it follows the newest samples, at first.
    static constexpr double LiveSpan = 10000;

    explicit TPlotView(const TPlotModel& Model, QWidget* Parent = nullptr);

    // Draws what is in view now.
    void Refresh();
    bool Live() const { return FLive; }
    void SetLive(bool Value);
    // Shows the range [From, To) of time, ms since the epoch, if not following the newest.
    void Show(double From, double To);
    void SetHidden(int Series, bool Hidden);
    // After the model has been cleared: no curves, every series shown again.
    void Reset();
    // The range of time in view, ms since the epoch.
    double From() const { return FFrom; }
    double To() const { return FTo; }
    // Points drawn at the last refresh, all series together.
    int PointsDrawn() const { return FPointsDrawn; }

signals:
    void LiveChanged(bool Live);

protected:
    void wheelEvent(QWheelEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void drawForeground(QPainter* Painter, const QRectF& Rect) override;

private:
    // A piece of a curve in values (time, value): a gap (nan) starts a new one.
    struct TPiece {
        int Series;
        QPolygonF Points;
    };
    void FollowNewest();
    void Freeze();

    const TPlotModel& FModel;
    QDateTimeAxis* FAxisX;
    QValueAxis* FAxisY;
    std::vector<TPiece> FPieces;
    double FLow = 0;
    double FHigh = 1;
    std::vector<bool> FHidden;
    bool FLive = true;
    double FSpan = LiveSpan;
    double FFrom = 0;
    double FTo = LiveSpan;
    int FPointsDrawn = 0;
    bool FDragging = false;
    QPointF FDragStart;
    double FDragFrom = 0;
    double FDragTo = 0;
};
