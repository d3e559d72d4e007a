// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/PlotView.h"
#include "plot/SeriesColour.h"
#include "plot/model/Decimation.h"

#include <QDateTime>
#include <QDateTimeAxis>
#include <QGraphicsScene>
#include <QLineSeries>
#include <QPainter>
#include <QPolygonF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QValueAxis>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace {
// The narrowest and the widest view, in ms.
constexpr double LeastSpan = 1;
constexpr double MostSpan = 1e12;
// How near a click must be to a sample, in pixels; samples within this of its X are looked at, at
// most ClickSamples of them per series, nearest the X first.
constexpr double ClickReach = 6;
constexpr qint64 ClickSamples = 1 << 18;
// The find bar's match: the colour of a selection.
const QColor MarkColour(255, 128, 0);

// The range an axis shows for values from Low to High (Low > High: none): a twentieth more on
// either side, and a unit around a single value.
std::pair<double, double> Padded(double Low, double High)
{
    // Low stays above High when no finite value was seen. Otherwise 0 to 100 gives -5 to 105, and
    // a lone 7 gives 6 to 8.
    if (Low > High)
        return {0, 1};
    if (Low == High)
        return {Low - 1, High + 1};
    const double Margin = (High - Low) / 20;
    return {Low - Margin, High + Margin};
}
} // namespace

TPlotView::TPlotView(const TPlotModel& Model, QWidget* Parent)
    : QChartView(new QChart, Parent)
    , FModel(Model)
    , FAxisX(new QDateTimeAxis(this))
    , FAxisNumber(new QValueAxis(this))
    , FAxisY(new QValueAxis(this))
    , FFrame(new QLineSeries)
{
    QChart* Chart = chart();
    // The legend is the window's own list beside the chart.
    Chart->legend()->hide();
    FAxisX->setFormat(QStringLiteral("HH:mm:ss.zzz"));
    FAxisX->setTitleText(QStringLiteral("Czas odbioru"));
    FAxisNumber->setTitleText(QStringLiteral("Numer próbki"));
    FAxisNumber->setLabelFormat(QStringLiteral("%.0f"));
    Chart->addAxis(FAxisX, Qt::AlignBottom);
    Chart->addAxis(FAxisY, Qt::AlignLeft);
    // The axes take their range from a series; the curves are painted over it.
    Chart->addSeries(FFrame);
    FFrame->attachAxis(FAxisX);
    FFrame->attachAxis(FAxisY);
    setRenderHint(QPainter::Antialiasing, false);
    setMouseTracking(false);
    // Whatever changes in the scene (a layout of the axes' labels after their range) is drawn
    // again.
    connect(scene(), &QGraphicsScene::changed, this, [this] { FSceneValid = false; });
    // The picture covers the viewport, its background included.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    Refresh();
}

void TPlotView::SetLive(bool Value)
{
    if (Value == FLive)
        return;
    FLive = Value;
    // Following goes on with the width last in view, so a zoom survives the return to the newest
    // samples.
    if (FLive)
        FSpan = FTo - FFrom;
    // Receivers run before Refresh and still read the old range from From() and To().
    emit LiveChanged(FLive);
    Refresh();
}

void TPlotView::Show(double From, double To)
{
    // While following, Refresh would overwrite the range at once, so the call is ignored. The
    // negated comparison also turns away NaN.
    if (FLive || !(To > From))
        return;
    FFrom = From;
    FTo = To;
    Refresh();
}

QAbstractAxis* TPlotView::AxisX() const
{
    if (FAxis == TAxis::Time)
        return FAxisX;
    return FAxisNumber;
}

void TPlotView::SetAxis(TAxis Axis)
{
    if (Axis == FAxis)
        return;
    QChart* Chart = chart();
    Chart->removeAxis(AxisX());
    FAxis = Axis;
    Chart->addAxis(AxisX(), Qt::AlignBottom);
    FFrame->attachAxis(AxisX());
    for (const TOwnAxis& Own : FOwnAxes)
        Own.Frame->attachAxis(AxisX());
    FSpan = FAxis == TAxis::Time ? LiveSpan : LiveSamples;
    // Another axis: the whole view is drawn again.
    FRanges.clear();
    if (!FLive) {
        FLive = true;
        emit LiveChanged(true);
    }
    Refresh();
}

void TPlotView::SetFixedRange(bool Fixed, double Low, double High)
{
    // An empty or reversed range, or one with NaN, falls back to the automatic one. Axes of a
    // series' own are not affected.
    FFixed = Fixed && Low < High;
    FFixedLow = Low;
    FFixedHigh = High;
    Refresh();
}

void TPlotView::SetHidden(int Series, bool Hidden)
{
    if (Series < 0)
        return;
    // The list grows only as far as the highest series set so far; Refresh and SampleAt take a
    // series beyond its end as shown.
    if (size_t(Series) >= FHidden.size())
        FHidden.resize(size_t(Series) + 1, false);
    FHidden[size_t(Series)] = Hidden;
    Refresh();
}

void TPlotView::SetOwnScale(int Series, bool Own)
{
    if (Series < 0)
        return;
    const auto Found = std::find_if(FOwnAxes.begin(), FOwnAxes.end(),
                                    [Series](const TOwnAxis& A) { return A.Series == Series; });
    if (Own == (Found != FOwnAxes.end()))
        return;
    QChart* Chart = chart();
    if (Own) {
        auto* Axis = new QValueAxis(this);
        const QColor Colour = SeriesColour(Series);
        Axis->setLinePenColor(Colour);
        Axis->setLabelsColor(Colour);
        const QStringList& Names = FModel.Names();
        Axis->setTitleText(Series < Names.size() ? Names[Series] : QString::number(Series + 1));
        Axis->setTitleBrush(Colour);
        Axis->setGridLineVisible(false);
        Chart->addAxis(Axis, Qt::AlignRight);
        auto* Frame = new QLineSeries;
        Chart->addSeries(Frame);
        Frame->attachAxis(AxisX());
        Frame->attachAxis(Axis);
        FOwnAxes.push_back(TOwnAxis{Series, Axis, Frame, 0, 1});
    } else {
        Chart->removeSeries(Found->Frame);
        delete Found->Frame;
        Chart->removeAxis(Found->Axis);
        delete Found->Axis;
        FOwnAxes.erase(Found);
    }
    FRanges.clear();
    Refresh();
}

std::vector<int> TPlotView::OwnScale() const
{
    std::vector<int> Series;
    for (const TOwnAxis& Own : FOwnAxes)
        Series.push_back(Own.Series);
    return Series;
}

// Drawing, PointOf and SampleAt take their vertical scale from here, so a click is tested against
// the same scale the curve was drawn with.
std::pair<double, double> TPlotView::Range(int Series) const
{
    for (const TOwnAxis& Own : FOwnAxes)
        if (Own.Series == Series)
            return {Own.Low, Own.High};
    return {FLow, FHigh};
}

void TPlotView::DropOwnAxes()
{
    QChart* Chart = chart();
    for (const TOwnAxis& Own : FOwnAxes) {
        Chart->removeSeries(Own.Frame);
        delete Own.Frame;
        Chart->removeAxis(Own.Axis);
        delete Own.Axis;
    }
    FOwnAxes.clear();
    FRanges.clear();
}

void TPlotView::Reset()
{
    FHidden.clear();
    FLiveSeries.clear();
    DropOwnAxes();
    Refresh();
}

void TPlotView::FollowNewest()
{
    const TSampleStore& Store = FModel.Store();
    if (FAxis == TAxis::Number) {
        qint64 End = 0;
        for (int S = 0; S < Store.SeriesCount(); ++S)
            End = std::max(End, Store.Series(S).EndIndex());
        // The first samples fill the view from the left.
        FTo = std::max(double(End), FSpan);
        FFrom = FTo - FSpan;
        return;
    }
    // The smallest qint64 stands for "no sample yet"; in that case the view ends at the present
    // moment.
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
    const int Width = std::max(1, int(chart()->plotArea().width()));
    FColumns = Width;
    // A live view lies on a grid of columns and moves on by a twentieth of its width at a time,
    // the newest sample in that last twentieth: the axes (whose labels Qt Charts lays out again at
    // every change of range, most of a frame's time) change a few times a second, not every frame.
    const double Step = FSpan / Width;
    qint64 FirstColumn = 0;
    if (FLive) {
        FollowNewest();
        const qint64 Jump = std::max(1, Width / LiveJumps);
        const qint64 Newest = qint64(std::floor((FTo - 1) / Step)) + 1;
        // Sample numbers fill the first view from the left.
        const qint64 EndColumn = FAxis == TAxis::Number && Newest <= Width ? Width : (Newest + Jump - 1) / Jump * Jump;
        FirstColumn = EndColumn - Width;
        FTo = Step * double(EndColumn);
        FFrom = Step * double(FirstColumn);
    }
    const TSampleStore& Store = FModel.Store();
    double Low = std::numeric_limits<double>::infinity();
    double High = -Low;
    int Points = 0;
    FPieces.clear();
    std::vector<int> Shown;
    for (int S = 0; S < Store.SeriesCount(); ++S)
        if (size_t(S) >= FHidden.size() || !FHidden[size_t(S)])
            Shown.push_back(S);
    // The first column whose drawing may differ from the last frame's, where that frame was drawn
    // over the same live grid.
    qint64 Changed = 0;
    const std::vector<std::vector<TColumn>> Decimated = FLive ? LiveColumns(Shown, Step, FirstColumn, Width, Changed)
                                                              : DecimateAll(Store, Shown, FAxis, FFrom, FTo, Width);
    for (size_t K = 0; K < Shown.size(); ++K) {
        const int S = Shown[K];
        const auto Own = std::find_if(FOwnAxes.begin(), FOwnAxes.end(),
                                      [S](const TOwnAxis& A) { return A.Series == S; });
        double OwnLow = std::numeric_limits<double>::infinity();
        double OwnHigh = -OwnLow;
        double& SeriesLow = Own == FOwnAxes.end() ? Low : OwnLow;
        double& SeriesHigh = Own == FOwnAxes.end() ? High : OwnHigh;
        TPiece Piece{S, {}, {}};
        auto Hand = [&] {
            FPieces.push_back(std::move(Piece));
            Piece = TPiece{S, {}, {}};
        };
        const std::vector<TColumn>& Columns = Decimated[K];
        for (size_t C = 0; C < Columns.size(); ++C) {
            const TColumn& Column = Columns[C];
            if (!Column.HasValue)
                continue;
            if (Column.GapBefore && !Piece.Columns.empty())
                Hand();
            Piece.Columns.push_back(int(C));
            Piece.Values.push_back(Column);
            // As a line through the column's first, least, greatest and last value.
            const bool Flat = Column.Min == Column.First && Column.Max == Column.First && Column.Last == Column.First;
            Points += Flat ? 1 : 4;
            if (std::isfinite(Column.Min))
                SeriesLow = std::min(SeriesLow, Column.Min);
            if (std::isfinite(Column.Max))
                SeriesHigh = std::max(SeriesHigh, Column.Max);
        }
        if (!Piece.Columns.empty())
            Hand();
        if (Own != FOwnAxes.end())
            std::tie(Own->Low, Own->High) = Padded(OwnLow, OwnHigh);
    }
    FPointsDrawn = Points;
    if (FFixed)
        std::tie(FLow, FHigh) = std::make_pair(FFixedLow, FFixedHigh);
    else
        std::tie(FLow, FHigh) = Padded(Low, High);
    // Where no axis moved only the curves changed: the plot area is painted again, not the axes.
    std::vector<double> Ranges{FFrom, FTo, FLow, FHigh};
    for (const TOwnAxis& Own : FOwnAxes)
        Ranges.insert(Ranges.end(), {double(Own.Series), Own.Low, Own.High});
    const QRectF Area = chart()->plotArea();
    TGrid Grid{FLive, FirstColumn, Width, Step, std::move(Shown), Area};
    const bool SameGrid = FLive && Grid == FGrid;
    FGrid = std::move(Grid);
    if (Ranges == FRanges) {
        // The find bar's notch hangs below the area, over the time axis's labels.
        const double Below = FMarkShown ? 9 : 1;
        QRectF Dirty = Area.adjusted(-1, -1, 1, Below);
        // On the same grid the columns before the first that changed are drawn as they were; two
        // pixels more for the pen's rounding.
        if (SameGrid)
            Dirty.setLeft(std::max(Dirty.left(), Area.left() + double(Changed) * Area.width() / Width - 2));
        if (!Dirty.isEmpty())
            viewport()->update(mapFromScene(Dirty).boundingRect());
        return;
    }
    FRanges = std::move(Ranges);
    for (const TOwnAxis& Own : FOwnAxes)
        Own.Axis->setRange(Own.Low, Own.High);
    if (FAxis == TAxis::Time)
        FAxisX->setRange(QDateTime::fromMSecsSinceEpoch(qint64(std::floor(FFrom))),
                         QDateTime::fromMSecsSinceEpoch(qint64(std::ceil(FTo))));
    else
        FAxisNumber->setRange(FFrom, FTo);
    FAxisY->setRange(FLow, FHigh);
    FSceneValid = false;
    viewport()->update();
}

std::vector<std::vector<TColumn>> TPlotView::LiveColumns(const std::vector<int>& Shown, double Step, qint64 First,
                                                         int Width, qint64& Changed)
{
    Changed = Shown.empty() ? 0 : Width;
    const TSampleStore& Store = FModel.Store();
    if (FLiveStep != Step || FLiveAxis != FAxis) {
        FLiveSeries.clear();
        FLiveStep = Step;
        FLiveAxis = FAxis;
    }
    if (FLiveSeries.size() < size_t(Store.SeriesCount()))
        FLiveSeries.resize(size_t(Store.SeriesCount()));
    std::vector<std::vector<TColumn>> Result;
    Result.reserve(Shown.size());
    for (const int S : Shown) {
        const TSeries& Series = Store.Series(S);
        TLiveSeries& Live = FLiveSeries[size_t(S)];
        const qint64 Kept = Live.Base + qint64(Live.Columns.size());
        if (Live.FirstIndex != Series.FirstIndex() || First < Live.Base || First > Kept) {
            Live = TLiveSeries{First, {}, {}, Series.FirstIndex(), First};
        } else {
            // Columns that left the view on the left.
            Live.Columns.erase(Live.Columns.begin(), Live.Columns.begin() + (First - Live.Base));
            Live.GapAfter.erase(Live.GapAfter.begin(), Live.GapAfter.begin() + (First - Live.Base));
            Live.Base = First;
        }
        const qint64 From = std::clamp(Live.Open, First, Live.Base + qint64(Live.Columns.size()));
        Live.Columns.resize(size_t(From - First));
        Live.GapAfter.resize(Live.Columns.size());
        // The stroke of the last value before the columns decimated again joins them, across
        // empty columns too.
        qint64 Before = From - First;
        while (Before > 0 && !Live.Columns[size_t(Before) - 1].HasValue)
            --Before;
        Changed = std::min(Changed, Before > 0 ? Before - 1 : From - First);
        bool Gap = Live.GapAfter.empty() ? false : bool(Live.GapAfter.back());
        for (qint64 K = From; K < First + Width; ++K) {
            Live.Columns.push_back(DecimateGrid(Series, FAxis, Step, K, K + 1, Gap).front());
            Live.GapAfter.push_back(Gap);
        }
        // Samples to come lie at or after the newest: from its column on (one before it, for the
        // edges' rounding).
        if (Series.Size() > 0) {
            const double Newest = FAxis == TAxis::Time ? double(Series.At(Series.EndIndex() - 1).Time)
                                                       : double(Series.EndIndex() - 1);
            Live.Open = qint64(std::floor(Newest / Step)) - 1;
        } else {
            Live.Open = First;
        }
        Result.push_back(Live.Columns);
    }
    return Result;
}

void TPlotView::paintEvent(QPaintEvent* Event)
{
    const qreal Ratio = viewport()->devicePixelRatioF();
    const QSize Size = viewport()->size() * Ratio;
    if (!FSceneValid || FScene.size() != Size || FScene.devicePixelRatio() != Ratio) {
        FScene = QPixmap(Size);
        FScene.setDevicePixelRatio(Ratio);
        FScene.fill(viewport()->palette().color(viewport()->backgroundRole()));
        QPainter Scene(&FScene);
        Scene.setRenderHints(renderHints());
        const QRect Whole = viewport()->rect();
        scene()->render(&Scene, QRectF(Whole), mapToScene(Whole).boundingRect(), Qt::IgnoreAspectRatio);
        FSceneValid = true;
    }
    QPainter Painter(viewport());
    Painter.setClipRegion(Event->region());
    Painter.drawPixmap(QPointF(0, 0), FScene);
    Painter.setTransform(viewportTransform());
    PaintCurves(&Painter, mapToScene(Event->rect()).boundingRect());
}

void TPlotView::PaintCurves(QPainter* Painter, const QRectF& Rect)
{
    const QRectF Area = chart()->plotArea();
    if (Area.isEmpty() || !(FTo > FFrom))
        return;
    Painter->save();
    Painter->setClipRect(Area);
    Painter->setRenderHint(QPainter::Antialiasing, false);
    // From values to the scene: the chart lies at the scene's origin.
    const double ScaleX = Area.width() / (FTo - FFrom);
    const double ColumnWidth = Area.width() / FColumns;
    // The columns that lie in Rect, two more on either side for the pen's rounding.
    const int FirstShown = int(std::floor((Rect.left() - Area.left()) / ColumnWidth)) - 2;
    const int LastShown = int(std::ceil((Rect.right() - Area.left()) / ColumnWidth)) + 2;
    std::vector<QLineF> Lines;
    std::vector<QPointF> Dots;
    std::vector<double> Top;
    std::vector<double> Bottom;
    for (const TPiece& Piece : FPieces) {
        const auto [PieceLow, PieceHigh] = Range(Piece.Series);
        const double ScaleY = Area.height() / (PieceHigh - PieceLow);
        // A value past what a double's pixels can hold (1e308) stays at the area's edge.
        const auto PixelY = [&](double Value) {
            return std::clamp(Area.bottom() - (Value - PieceLow) * ScaleY, Area.top() - 1, Area.bottom() + 1);
        };
        const auto PixelX = [&](size_t K) { return Area.left() + (double(Piece.Columns[K]) + 0.5) * ColumnWidth; };
        // Only the columns that may show in Rect, and one more on either side: a line across
        // empty columns from outside, the joins of the columns at its edges. What is drawn of the
        // outer ones outside Rect is not painted.
        const auto Begin = std::lower_bound(Piece.Columns.begin(), Piece.Columns.end(), FirstShown);
        const auto End = std::upper_bound(Begin, Piece.Columns.end(), LastShown);
        const size_t From = size_t(std::max<std::ptrdiff_t>(0, Begin - Piece.Columns.begin() - 1));
        const size_t To = std::min(Piece.Columns.size(), size_t(End - Piece.Columns.begin()) + 1);
        if (From >= To)
            continue;
        // Each column is a vertical stroke over its extremes. The line from a column's last value
        // to the next one's first is split between neighbouring columns at its middle, as a
        // one-pixel line would be drawn; across empty columns it is drawn whole. One stroke per
        // column is a quarter of the segments of a line through all four values.
        Top.resize(To - From);
        Bottom.resize(To - From);
        for (size_t K = From; K < To; ++K) {
            Top[K - From] = PixelY(Piece.Values[K].Max);
            Bottom[K - From] = PixelY(Piece.Values[K].Min);
        }
        Lines.clear();
        Dots.clear();
        for (size_t K = From + 1; K < To; ++K) {
            const double Left = PixelY(Piece.Values[K - 1].Last);
            const double Right = PixelY(Piece.Values[K].First);
            if (Piece.Columns[K] == Piece.Columns[K - 1] + 1) {
                const double Middle = (Left + Right) / 2;
                for (const size_t J : {K - 1 - From, K - From}) {
                    Top[J] = std::min(Top[J], Middle);
                    Bottom[J] = std::max(Bottom[J], Middle);
                }
            } else {
                Lines.emplace_back(PixelX(K - 1), Left, PixelX(K), Right);
            }
        }
        for (size_t K = From; K < To; ++K) {
            const double Low = Bottom[K - From];
            const double High = Top[K - From];
            if (Low - High < 1)
                Dots.emplace_back(PixelX(K), (High + Low) / 2);
            else
                Lines.emplace_back(PixelX(K), High, PixelX(K), Low);
        }
        // A one-pixel pen takes the painter's fast path; a wider one is stroked, many times slower.
        Painter->setPen(QPen(SeriesColour(Piece.Series), 0));
        Painter->drawLines(Lines.data(), int(Lines.size()));
        Painter->drawPoints(Dots.data(), int(Dots.size()));
    }
    Painter->restore();
    if (FMarkShown && FAxis == TAxis::Time && FMark >= FFrom && FMark < FTo) {
        // A line across the area and a notch on the axis under it.
        const double X = Area.left() + (double(FMark) - FFrom) * ScaleX;
        Painter->save();
        Painter->setPen(QPen(MarkColour, 1, Qt::DashLine));
        Painter->drawLine(QPointF(X, Area.top()), QPointF(X, Area.bottom()));
        Painter->setPen(Qt::NoPen);
        Painter->setBrush(MarkColour);
        Painter->drawPolygon(QPolygonF({QPointF(X, Area.bottom()), QPointF(X - 5, Area.bottom() + 7),
                                        QPointF(X + 5, Area.bottom() + 7)}));
        Painter->restore();
    }
}

void TPlotView::SetMark(bool Shown, qint64 Time)
{
    FMarkShown = Shown;
    FMark = Time;
    viewport()->update();
}

// Computed from the sample itself and not from its column, so it can differ a little from the
// painted stroke. The result may lie outside the plot area, and mapFromScene rounds it to whole
// pixels.
QPointF TPlotView::PointOf(int Series, qint64 Index) const
{
    const QRectF Area = chart()->plotArea();
    const TSeries& Data = FModel.Store().Series(Series);
    const TSample Sample = Data.At(Index);
    const double X = FAxis == TAxis::Time ? double(Sample.Time) : double(Index);
    const auto [Low, High] = Range(Series);
    const QPointF Scene(Area.left() + (X - FFrom) * Area.width() / (FTo - FFrom),
                        Area.bottom() - (Sample.Value - Low) * Area.height() / (High - Low));
    return QPointF(mapFromScene(Scene));
}

// Narrows each shown series to the samples within reach in X, then measures the distance to each
// as PointOf places it. Series and Index are written only when a sample is found.
bool TPlotView::SampleAt(const QPoint& Pos, int& Series, qint64& Index) const
{
    const QRectF Area = chart()->plotArea();
    const QPointF Scene = mapToScene(Pos);
    if (Area.isEmpty() || !Area.adjusted(-ClickReach, -ClickReach, ClickReach, ClickReach).contains(Scene))
        return false;
    const double PerPixel = (FTo - FFrom) / Area.width();
    // With 10000 ms from 0 over 1000 pixels, a click 500 pixels from the left looks at 4940 to
    // 5060 ms.
    const double Left = FFrom + (Scene.x() - ClickReach - Area.left()) * PerPixel;
    const double Right = FFrom + (Scene.x() + ClickReach - Area.left()) * PerPixel;
    const TSampleStore& Store = FModel.Store();
    // Distances are compared squared, so 6 pixels are 36 here and no root is needed.
    double Best = ClickReach * ClickReach;
    bool Found = false;
    for (int S = 0; S < Store.SeriesCount(); ++S) {
        if (size_t(S) < FHidden.size() && FHidden[size_t(S)])
            continue;
        const TSeries& Data = Store.Series(S);
        qint64 From;
        qint64 To;
        if (FAxis == TAxis::Time) {
            // Limiting to 9e18 keeps the conversion to qint64 from overflowing. To is one past the
            // last index, hence the added 1 before the lookup.
            From = Data.IndexAtTime(qint64(std::ceil(std::max(Left, -9e18))));
            To = Data.IndexAtTime(qint64(std::floor(std::min(Right, 9e18))) + 1);
        } else {
            From = std::max(Data.FirstIndex(), qint64(std::ceil(std::max(Left, -9e18))));
            To = std::min(Data.EndIndex(), qint64(std::floor(std::min(Right, 9e18))) + 1);
        }
        // Of indexes 0 to 1000000, only 368928 up to 631072 are searched, which bounds the work of
        // a click in a wide view.
        if (To - From > ClickSamples) {
            const qint64 Middle = From + (To - From) / 2;
            From = Middle - ClickSamples / 2;
            To = Middle + ClickSamples / 2;
        }
        for (qint64 I = From; I < To; ++I) {
            // A NaN is a gap and has no place on the chart to be near to.
            if (std::isnan(Data.At(I).Value))
                continue;
            const QPointF Drawn = PointOf(S, I);
            const double Distance = std::pow(Drawn.x() - Pos.x(), 2) + std::pow(Drawn.y() - Pos.y(), 2);
            // On equal distance the later one wins: the higher index, then the higher series.
            if (Distance <= Best) {
                Best = Distance;
                Series = S;
                Index = I;
                Found = true;
            }
        }
    }
    return Found;
}

// Stops following without a Refresh; the wheel and drag handlers set a new range right after and
// refresh themselves.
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
    // A purely horizontal scroll is left to others and does not stop the following.
    if (Delta == 0) {
        Event->ignore();
        return;
    }
    Freeze();
    // A usual wheel notch is 120, so one notch up shows 0.8 of the span (10000 becomes 8000) and
    // one down 1.25 of it. Finer steps scale in proportion.
    const double Factor = std::pow(0.8, Delta / 120.0);
    const double Span = std::clamp((FTo - FFrom) * Factor, LeastSpan, MostSpan);
    const QRectF Area = chart()->plotArea();
    const double Pointer = Area.width() > 0 ? (Event->position().x() - Area.left()) / Area.width() : 0.5;
    const double Anchor = FFrom + std::clamp(Pointer, 0.0, 1.0) * (FTo - FFrom);
    // The time under the pointer stays under it.
    const double Share = (Anchor - FFrom) / (FTo - FFrom);
    // With 0 to 10000 in view and the pointer a quarter of the way in, the anchor is 2500; a span
    // of 8000 then gives 500 to 8500, where 2500 is again a quarter in.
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
    // Only notes the starting point and range. Following goes on until the pointer really moves,
    // so a plain click does not stop it.
    FDragging = true;
    FDragged = false;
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
    // Measured from the press and applied to the range of that moment, so rounding does not add up
    // over many move events.
    const double Pixels = Event->position().x() - FDragStart.x();
    // A purely vertical movement does not count as a drag, and the release can still be a click.
    if (Pixels == 0)
        return;
    Freeze();
    FDragged = true;
    // At 10000 ms over 1000 pixels, a drag of 50 pixels to the right shifts the view 500 ms back,
    // so the curve goes with the pointer.
    const double Shift = Pixels * (FDragTo - FDragFrom) / std::max(1.0, chart()->plotArea().width());
    FFrom = FDragFrom - Shift;
    FTo = FDragTo - Shift;
    Refresh();
    Event->accept();
}

void TPlotView::mouseReleaseEvent(QMouseEvent* Event)
{
    if (Event->button() == Qt::LeftButton && FDragging) {
        // A release after a double click finds FDragging already cleared and emits nothing, but
        // the first click of that pair may have emitted PointClicked.
        FDragging = false;
        int Series = 0;
        qint64 Index = 0;
        if (!FDragged && SampleAt(Event->position().toPoint(), Series, Index))
            emit PointClicked(Series, Index);
    }
    QChartView::mouseReleaseEvent(Event);
}

void TPlotView::mouseDoubleClickEvent(QMouseEvent* Event)
{
    FDragging = false;
    // Does nothing when already following; otherwise it resumes with the zoomed width.
    SetLive(true);
    Event->accept();
}

void TPlotView::resizeEvent(QResizeEvent* Event)
{
    QChartView::resizeEvent(Event);
    FSceneValid = false;
    Refresh();
}
