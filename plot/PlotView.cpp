// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/PlotView.h"
#include "plot/SeriesColour.h"
#include "plot/model/Decimation.h"

#include <QDateTime>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QMouseEvent>
#include <QValueAxis>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// The narrowest and the widest view, in ms.
constexpr double LeastSpan = 1;
constexpr double MostSpan = 1e12;
}

TPlotView::TPlotView(const TPlotModel& Model, QWidget* Parent)
    : QChartView(new QChart, Parent)
    , FModel(Model)
    , FAxisX(new QDateTimeAxis(this))
    , FAxisY(new QValueAxis(this))
{
    QChart* Chart = chart();
    // The legend is the window's own list beside the chart.
    Chart->legend()->hide();
    FAxisX->setFormat(QStringLiteral("HH:mm:ss.zzz"));
    FAxisX->setTitleText(QStringLiteral("Czas odbioru"));
    Chart->addAxis(FAxisX, Qt::AlignBottom);
    Chart->addAxis(FAxisY, Qt::AlignLeft);
    setRenderHint(QPainter::Antialiasing, false);
    setMouseTracking(false);
    Refresh();
}

void TPlotView::SetLive(bool Value)
{
    if (Value == FLive)
        return;
    FLive = Value;
    if (FLive)
        FSpan = FTo - FFrom;
    emit LiveChanged(FLive);
    Refresh();
}

void TPlotView::Show(double From, double To)
{
    if (FLive || !(To > From))
        return;
    FFrom = From;
    FTo = To;
    Refresh();
}

void TPlotView::SetHidden(int Series, bool Hidden)
{
    if (Series < 0)
        return;
    if (size_t(Series) >= FHidden.size())
        FHidden.resize(size_t(Series) + 1, false);
    FHidden[size_t(Series)] = Hidden;
    Refresh();
}

void TPlotView::Reset()
{
    FHidden.clear();
    Refresh();
}

QLineSeries* TPlotView::Segment(int Series, int Piece)
{
    if (FSegments.size() <= size_t(Series))
        FSegments.resize(size_t(Series) + 1);
    std::vector<QLineSeries*>& Pieces = FSegments[size_t(Series)];
    while (Pieces.size() <= size_t(Piece)) {
        auto* Line = new QLineSeries;
        Line->setColor(SeriesColour(Series));
        chart()->addSeries(Line);
        Line->attachAxis(FAxisX);
        Line->attachAxis(FAxisY);
        Pieces.push_back(Line);
    }
    return Pieces[size_t(Piece)];
}

void TPlotView::FollowNewest()
{
    const TSampleStore& Store = FModel.Store();
    qint64 Newest = std::numeric_limits<qint64>::min();
    for (int S = 0; S < Store.SeriesCount(); ++S) {
        const TSeries& Series = Store.Series(S);
        if (Series.Size() > 0)
            Newest = std::max(Newest, Series.At(Series.EndIndex() - 1).Time);
    }
    if (Newest == std::numeric_limits<qint64>::min())
        Newest = QDateTime::currentMSecsSinceEpoch();
    // The range is half open: the newest sample lies inside it.
    FTo = double(Newest + 1);
    FFrom = FTo - FSpan;
}

void TPlotView::Refresh()
{
    if (FLive)
        FollowNewest();
    const int Width = std::max(1, int(chart()->plotArea().width()));
    const double Step = (FTo - FFrom) / Width;
    const TSampleStore& Store = FModel.Store();
    double Low = std::numeric_limits<double>::infinity();
    double High = -Low;
    int Points = 0;
    QList<QPointF> Line;
    for (int S = 0; S < Store.SeriesCount(); ++S) {
        int Pieces = 0;
        auto Hand = [&] {
            Segment(S, Pieces++)->replace(Line);
            Points += int(Line.size());
            Line.clear();
        };
        const bool Hidden = size_t(S) < FHidden.size() && FHidden[size_t(S)];
        if (!Hidden) {
            const std::vector<TColumn> Columns = Decimate(Store.Series(S), TAxis::Time, FFrom, FTo, Width);
            for (size_t C = 0; C < Columns.size(); ++C) {
                const TColumn& Column = Columns[C];
                if (!Column.HasValue)
                    continue;
                if (Column.GapBefore && !Line.isEmpty())
                    Hand();
                // A column is drawn as a vertical stroke over its extremes, entered at its first
                // sample and left at its last, so it joins its neighbours.
                const double X = FFrom + (double(C) + 0.5) * Step;
                Line.append(QPointF(X, Column.First));
                if (Column.Min != Column.First || Column.Max != Column.First || Column.Last != Column.First) {
                    Line.append(QPointF(X, Column.Min));
                    Line.append(QPointF(X, Column.Max));
                    Line.append(QPointF(X, Column.Last));
                }
                if (std::isfinite(Column.Min))
                    Low = std::min(Low, Column.Min);
                if (std::isfinite(Column.Max))
                    High = std::max(High, Column.Max);
            }
            if (!Line.isEmpty())
                Hand();
        }
        if (size_t(S) < FSegments.size())
            for (size_t P = size_t(Pieces); P < FSegments[size_t(S)].size(); ++P)
                if (FSegments[size_t(S)][P]->count() > 0)
                    FSegments[size_t(S)][P]->clear();
    }
    // Series gone with a clearing keep their pieces, empty, for the next ones.
    for (size_t S = size_t(Store.SeriesCount()); S < FSegments.size(); ++S)
        for (QLineSeries* Piece : FSegments[S])
            if (Piece->count() > 0)
                Piece->clear();
    FPointsDrawn = Points;
    FAxisX->setRange(QDateTime::fromMSecsSinceEpoch(qint64(std::floor(FFrom))),
                     QDateTime::fromMSecsSinceEpoch(qint64(std::ceil(FTo))));
    if (Low > High) {
        Low = 0;
        High = 1;
    } else if (Low == High) {
        Low -= 1;
        High += 1;
    } else {
        const double Margin = (High - Low) / 20;
        Low -= Margin;
        High += Margin;
    }
    FAxisY->setRange(Low, High);
}

void TPlotView::Freeze()
{
    if (!FLive)
        return;
    FLive = false;
    emit LiveChanged(false);
}

void TPlotView::wheelEvent(QWheelEvent* Event)
{
    const int Delta = Event->angleDelta().y();
    if (Delta == 0) {
        Event->ignore();
        return;
    }
    Freeze();
    const double Factor = std::pow(0.8, Delta / 120.0);
    const double Span = std::clamp((FTo - FFrom) * Factor, LeastSpan, MostSpan);
    const double Anchor = std::clamp(chart()->mapToValue(Event->position()).x(), FFrom, FTo);
    // The time under the pointer stays under it.
    const double Share = (Anchor - FFrom) / (FTo - FFrom);
    FFrom = Anchor - Share * Span;
    FTo = FFrom + Span;
    Refresh();
    Event->accept();
}

void TPlotView::mousePressEvent(QMouseEvent* Event)
{
    if (Event->button() != Qt::LeftButton) {
        QChartView::mousePressEvent(Event);
        return;
    }
    FDragging = true;
    FDragStart = Event->position();
    FDragFrom = FFrom;
    FDragTo = FTo;
    Event->accept();
}

void TPlotView::mouseMoveEvent(QMouseEvent* Event)
{
    if (!FDragging) {
        QChartView::mouseMoveEvent(Event);
        return;
    }
    const double Pixels = Event->position().x() - FDragStart.x();
    if (Pixels == 0)
        return;
    Freeze();
    const double Shift = Pixels * (FDragTo - FDragFrom) / std::max(1.0, chart()->plotArea().width());
    FFrom = FDragFrom - Shift;
    FTo = FDragTo - Shift;
    Refresh();
    Event->accept();
}

void TPlotView::mouseReleaseEvent(QMouseEvent* Event)
{
    if (Event->button() == Qt::LeftButton)
        FDragging = false;
    QChartView::mouseReleaseEvent(Event);
}

void TPlotView::mouseDoubleClickEvent(QMouseEvent* Event)
{
    FDragging = false;
    SetLive(true);
    Event->accept();
}

void TPlotView::resizeEvent(QResizeEvent* Event)
{
    QChartView::resizeEvent(Event);
    Refresh();
}
