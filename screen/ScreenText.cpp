// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen/Renderer.h"
#include "screen/CellStyle.h"
#include "screen/ScreenAccessible.h"
#include "screen/ScreenCopy.h"
#include "screen/ScreenText.h"

#include "base/Cp1250.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const QColor Background(0, 0, 128);
const QColor Foreground(255, 255, 0);
const QColor FoundBackground(0, 128, 128);
constexpr int Margin = 2;
// At most 40 frames a second, however fast the screen changes; 20 while every frame brings a
// whole screen of new rows, a flood no eye reads row by row.
constexpr int FrameMs = 25;
constexpr int FloodFrameMs = 50;
constexpr int ScrollBarMs = 200;
// How long the window's width must rest before the rows are laid out to it.
constexpr int RelayoutMs = 150;
// A drag held past the edge scrolls a row this often.
constexpr int DragStepMs = 50;
// Rows a notch of the wheel (120 eighths of a degree) moves.
constexpr int WheelRows = 3;
constexpr int GlyphCount = 256;
// Cell variants in the glyph table, one below the other (QFrame has a Plain of its own).
constexpr int PlainCell = 0;
constexpr int SelectedCell = 1;
constexpr int FoundCell = 2;
constexpr int Variants = 3;

QFont ScreenFont()
{
    // Liberation Mono has the metrics of the classic typewriter face and full-strength strokes;
    // fontconfig's own pick for "Courier" is a thin, faint face.
    QFont Font = QFontDatabase::hasFamily(QStringLiteral("Liberation Mono"))
                     ? QFont(QStringLiteral("Liberation Mono"))
                     : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    Font.setStyleHint(QFont::TypeWriter);
    Font.setFixedPitch(true);
    Font.setPixelSize(13);
    return Font;
}

// Whether Char is drawn by its glyph: a visible character whose glyph the font has and whose ink
// stays within a cell of Width pixels.
bool FitsCell(QChar Char, const QFontMetricsF& Metrics, int Width)
{
    if (Char == QChar::ReplacementCharacter || Invisible(Char))
        return false;
    if (Char.isSpace())
        return true;
    if (!Metrics.inFont(Char))
        return false;
    const qreal Advance = Metrics.horizontalAdvance(Char);
    const QRectF Ink = Metrics.boundingRect(Char);
    return Advance >= 1 && Advance <= Width + 0.5 && Ink.left() >= -1 && Ink.right() <= Width + 1;
}

// Copies a cell of Width pixels and Height lines between images of 32-bit pixels.
template <int Width>
void CopyCell(const uchar* From, qsizetype FromLine, uchar* To, qsizetype ToLine, int Height)
{
    for (int Y = 0; Y < Height; ++Y, From += FromLine, To += ToLine)
        std::memcpy(To, From, Width * 4);
}

} // namespace

TScreenText::TScreenText(QWidget* Parent, int RowWidth)
    : QAbstractScrollArea(Parent), FModel(RowWidth), FBaseWidth(FModel.RowWidth())
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    // The screen paints every pixel it is asked for, so rows can be scrolled instead of redrawn.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette Colours = viewport()->palette();
    Colours.setColor(QPalette::Base, Background);
    Colours.setColor(QPalette::Window, Background);
    Colours.setColor(QPalette::Text, Foreground);
    viewport()->setPalette(Colours);
    viewport()->setBackgroundRole(QPalette::Base);

    setFont(ScreenFont());
    // The cell takes the widest advance of a fixed-pitch glyph, rounded up to whole pixels; every
    // glyph is drawn at its own cell's left edge, so the fraction never adds up along a row.
    const QFontMetricsF Metrics(font());
    FCharWidth = std::max(1, int(std::ceil(Metrics.horizontalAdvance(QLatin1Char('M')) - 0.01)));
    FLineHeight = std::max(1, int(std::ceil(Metrics.height())));
    FAscent = int(std::ceil(Metrics.ascent()));

    FModel.OnChanged = [this] { Announced(); };
    FRefreshTimer.setSingleShot(true);
    FRefreshTimer.setInterval(FrameMs);
    connect(&FRefreshTimer, &QTimer::timeout, this, &TScreenText::Refresh);
    FScrollBarTimer.setSingleShot(true);
    FScrollBarTimer.setInterval(ScrollBarMs);
    connect(&FScrollBarTimer, &QTimer::timeout, this, &TScreenText::SyncScrollBar);
    // A handle the user holds is not moved under the mouse; it takes the screen's place when let go.
    connect(verticalScrollBar(), &QScrollBar::sliderReleased, this, &TScreenText::SyncScrollBar);
    verticalScrollBar()->installEventFilter(this);
    FRelayoutTimer.setSingleShot(true);
    FRelayoutTimer.setInterval(RelayoutMs);
    connect(&FRelayoutTimer, &QTimer::timeout, this, [this] { Relayout(false); });
    FDragTimer.setInterval(DragStepMs);
    connect(&FDragTimer, &QTimer::timeout, this, &TScreenText::DragStep);

    TScreenAccessible::Install();
    new TScreenAnnouncer(this);
}

TScreenText::~TScreenText()
{
    if (FCopier.joinable())
        FCopier.join();
}

void TScreenText::SetTimesShown(bool Shown)
{
    if (Shown == FTimes)
        return;
    FTimes = Shown;
    FDated = SpansDays();
    FRowImage = QImage();
    viewport()->update();
    SyncHorizontalBar();
    if (FModel.Text.WindowWidth)
        Relayout(false);
    emit TimesShownChanged(Shown);
}

// How many rows at either end are looked at for a time: rows without one (a new line begun by
// hand) are few.
constexpr int DaySearchRows = 64;

bool TScreenText::SpansDays() const
{
    const int Count = FModel.LineCount();
    qint64 First = 0;
    for (int Line = 0; Line < std::min(Count, DaySearchRows) && First == 0; ++Line)
        First = FModel.Stamp(Line);
    qint64 Last = 0;
    for (int Line = Count - 1; Line >= std::max(0, Count - DaySearchRows) && Last == 0; --Line)
        Last = FModel.Stamp(Line);
    return First != 0 && Last != 0 && LocalDay(First) != LocalDay(Last);
}

void TScreenText::CheckDays()
{
    if (!FTimes || SpansDays() == FDated)
        return;
    FDated = !FDated;
    FRowImage = QImage();
    viewport()->update();
    SyncHorizontalBar();
    if (FModel.Text.WindowWidth)
        Relayout(false);
}

int TScreenText::TimeCells() const
{
    if (!FTimes)
        return 0;
    return FDated ? DateTextLength + 1 + TimeTextLength + 1 : TimeTextLength + 1;
}

QByteArray TScreenText::TimeColumnText(int Line) const
{
    if (!FTimes || Line < 0 || Line >= FModel.LineCount())
        return QByteArray();
    const qint64 Stamp = FModel.Stamp(Line);
    QByteArray Text;
    if (FDated) {
        // The date stands on a row whose day is not that of the row with a time above it.
        bool NewDay = Stamp != 0;
        for (int Above = Line - 1; NewDay && Above >= std::max(0, Line - DaySearchRows); --Above) {
            const qint64 Before = FModel.Stamp(Above);
            if (Before != 0) {
                NewDay = LocalDay(Before) != LocalDay(Stamp);
                break;
            }
        }
        Text = NewDay ? DateText(Stamp).toLatin1() : QByteArray(DateTextLength, ' ');
        Text += ' ';
    }
    return Text + TimeText(Stamp).toLatin1() + ' ';
}

void TScreenText::SyncHorizontalBar()
{
    QScrollBar* Bar = horizontalScrollBar();
    const int Content = 2 * Margin + (TimeCells() + FModel.RowWidth()) * FCharWidth;
    Bar->setRange(0, std::max(0, Content - viewport()->width()));
    Bar->setPageStep(viewport()->width());
    Bar->setSingleStep(FCharWidth);
}

void TScreenText::SetTextOptions(const TTextOptions& Options)
{
    if (Options == FModel.Text)
        return;
    FModel.Text = Options;
    Relayout(true);
}

int TScreenText::WindowColumns() const
{
    const int Room = viewport()->width() - 2 * Margin - TimeCells() * FCharWidth;
    return std::clamp(Room / FCharWidth, 1, MaxTextColumns);
}

void TScreenText::Relayout(bool Force)
{
    const int Columns = FModel.Text.WindowWidth ? WindowColumns() : MaxAsciiColumn;
    const int Width = std::max(FBaseWidth, Columns);
    if (!Force && Columns == FModel.TextColumns && Width == FModel.RowWidth())
        return;
    FModel.TextColumns = Columns;
    TRenderer(FModel, FModel.CursorColumn, FModel.HexGap).Redraw(Width);
    FRowImage = QImage();
    FPos.ToBottom();
    viewport()->update();
    SyncScrollBar();
    SyncHorizontalBar();
}

void TScreenText::SetHighlight(THighlight Highlight)
{
    FHighlight = std::move(Highlight);
    HighlightChanged();
}

void TScreenText::HighlightChanged()
{
    viewport()->update();
}

void TScreenText::SelectAll()
{
    FModel.SelectAll();
}

QClipboard::Mode TScreenText::MiddleClickMode()
{
    return QApplication::clipboard()->supportsSelection() ? QClipboard::Selection : QClipboard::Clipboard;
}

void TScreenText::CopyToClipboard(QClipboard::Mode Mode)
{
    if (FModel.SelLength() == 0)
        return;
    // A copy still being made finishes first; it takes well under a second.
    if (FCopier.joinable())
        FCopier.join();
    FCopier = std::thread([this, Mode, Copy = FModel.SelectionCopy(FTimes)] {
        try {
            QString Text = Copy.Text();
            // The one copy of the text goes to the clipboard.
            QMetaObject::invokeMethod(
                this, [Text = std::move(Text), Mode] { QApplication::clipboard()->setText(Text, Mode); },
                Qt::QueuedConnection);
        } catch (const std::bad_alloc&) {
            QMetaObject::invokeMethod(this, [this] { emit CopyFailed(); }, Qt::QueuedConnection);
        }
    });
}

QMenu* TScreenText::CreateContextMenu(QWidget* Parent)
{
    auto* Menu = new QMenu(Parent);
    QAction* Copy = Menu->addAction(QStringLiteral("Kopiuj"), this, [this] { CopyToClipboard(); });
    Copy->setEnabled(FModel.SelLength() > 0);
    Menu->addAction(QStringLiteral("Zaznacz wszystko"), this, &TScreenText::SelectAll);
    return Menu;
}

void TScreenText::Announced()
{
    if (!FRefreshTimer.isActive())
        FRefreshTimer.start();
}

void TScreenText::Refresh()
{
    if (FModel.Updating())
        return;
    const TScreen::TChanges Changes = FModel.TakeChanges();
    const bool AllDirty = Changes.All;
    // Scrolling moves the rows already drawn; what changed is asked for after.
    const int OldTop = FPos.Top();
    FPos.Frame(Changes);
    if (!AllDirty)
        ScrollView(OldTop);
    FRefreshTimer.setInterval(FPos.Top() - OldTop >= VisibleRows() ? FloodFrameMs : FrameMs);
    if (!FScrollBarTimer.isActive())
        FScrollBarTimer.start();

    const qint64 SelFrom = FModel.SelStart();
    const qint64 SelTo = SelFrom + FModel.SelLength();
    const int Stride = FModel.RowWidth() + 1;
    if (AllDirty) {
        viewport()->update();
    } else {
        RepaintLines(Changes.First, Changes.Last);
        // Only the rows where the selection's ends moved change their colours.
        if (FShownSelFrom == FShownSelTo || SelFrom == SelTo) {
            if (FShownSelFrom != FShownSelTo)
                RepaintLines(int(FShownSelFrom / Stride), int(FShownSelTo / Stride));
            if (SelFrom != SelTo)
                RepaintLines(int(SelFrom / Stride), int(SelTo / Stride));
        } else {
            if (FShownSelFrom != SelFrom)
                RepaintLines(int(std::min(FShownSelFrom, SelFrom) / Stride),
                             int(std::max(FShownSelFrom, SelFrom) / Stride));
            if (FShownSelTo != SelTo)
                RepaintLines(int(std::min(FShownSelTo, SelTo) / Stride),
                             int(std::max(FShownSelTo, SelTo) / Stride));
        }
        const bool Focus = hasFocus();
        if (FShownCaret != FModel.Caret() || FShownFocus != Focus) {
            viewport()->update(CaretRect(FShownCaret));
            viewport()->update(CaretRect(FModel.Caret()));
        }
    }
    FShownCaret = FModel.Caret();
    FShownFocus = hasFocus();
    FShownSelFrom = SelFrom;
    FShownSelTo = SelTo;
    if (AllDirty || Changes.First <= Changes.Last) {
        CheckDays();
        emit RowsChanged();
    }
}

void TScreenText::RepaintLines(int First, int Last)
{
    First = std::max(First, FPos.Top());
    Last = std::min(Last, FPos.Top() + VisibleRows());
    if (First <= Last)
        viewport()->update(QRect(0, RowTop(First), viewport()->width(), (Last - First + 1) * FLineHeight));
}

int TScreenText::VisibleRows() const
{
    return std::max(1, (viewport()->height() - Margin) / FLineHeight);
}

int TScreenText::RowTop(int Line) const
{
    return Margin + (Line - FPos.Top()) * FLineHeight;
}

int TScreenText::TextLeft() const
{
    return Margin + TimeCells() * FCharWidth - horizontalScrollBar()->value();
}

QRect TScreenText::CellRect(int Line, int Column) const
{
    return QRect(TextLeft() + Column * FCharWidth, RowTop(Line), FCharWidth, FLineHeight);
}

QRect TScreenText::CaretRect(qint64 Offset) const
{
    // The last pixel column of the cell before the caret: never over the next cell's character.
    const int Stride = FModel.RowWidth() + 1;
    return QRect(TextLeft() + int(Offset % Stride) * FCharWidth - 1, RowTop(int(Offset / Stride)), 1,
                 FLineHeight);
}

void TScreenText::ScrollView(int OldTop)
{
    const int Top = FPos.Top();
    if (Top == OldTop)
        return;
    // The rows drawn move with the text; only the rows that come into view are painted. The top
    // margin and the part row below the last whole one stay as they are.
    QWidget* Area = viewport();
    Area->scroll(0, (OldTop - Top) * FLineHeight, QRect(0, Margin, Area->width(), VisibleRows() * FLineHeight));
}

void TScreenText::ScrollBy(int Rows)
{
    const int OldTop = FPos.Top();
    FPos.ScrollBy(Rows);
    ScrollView(OldTop);
    SyncScrollBar();
}

void TScreenText::ShowLine(int Line)
{
    if (Line < FPos.Top())
        ScrollBy(Line - FPos.Top());
    else if (Line >= FPos.Top() + VisibleRows())
        ScrollBy(Line - (FPos.Top() + VisibleRows() - 1));
}

void TScreenText::ToBottom()
{
    const int OldTop = FPos.Top();
    FPos.ToBottom();
    ScrollView(OldTop);
    SyncScrollBar();
}

void TScreenText::SyncScrollBar()
{
    QScrollBar* Bar = verticalScrollBar();
    if (Bar->isSliderDown())
        return;
    FMovingBar = true;
    Bar->setRange(0, FPos.MaxTop());
    Bar->setPageStep(VisibleRows());
    Bar->setSingleStep(1);
    Bar->setValue(FPos.Top());
    FMovingBar = false;
}

void TScreenText::resizeEvent(QResizeEvent* Event)
{
    QAbstractScrollArea::resizeEvent(Event);
    FPos.SetRows(VisibleRows());
    viewport()->update();
    SyncScrollBar();
    SyncHorizontalBar();
    if (FModel.Text.WindowWidth)
        FRelayoutTimer.start();
}

void TScreenText::scrollContentsBy(int Dx, int Dy)
{
    if (Dx != 0)
        viewport()->update();
    if (FMovingBar || Dy == 0)
        return;
    // The user moved the bar: away from the newest row, or back.
    QScrollBar* Bar = verticalScrollBar();
    const int OldTop = FPos.Top();
    FPos.ScrollTo(Bar->value(), Bar->value() >= Bar->maximum());
    ScrollView(OldTop);
}

bool TScreenText::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == verticalScrollBar()) {
        // The bar is brought up to date before it acts, so a click pages from the rows in view;
        // the wheel over it scrolls as over the rows.
        if (Event->type() == QEvent::MouseButtonPress)
            SyncScrollBar();
        if (Event->type() == QEvent::Wheel) {
            wheelEvent(static_cast<QWheelEvent*>(Event));
            return true;
        }
    }
    return QAbstractScrollArea::eventFilter(Watched, Event);
}

void TScreenText::wheelEvent(QWheelEvent* Event)
{
    // A fine wheel's small turns add up until they make a row.
    constexpr int PerRow = 120 / WheelRows;
    FWheelRest += Event->angleDelta().y();
    const int Rows = FWheelRest / PerRow;
    FWheelRest -= Rows * PerRow;
    if (Rows != 0)
        ScrollBy(-Rows);
    Event->accept();
}

void TScreenText::DrawGlyphs(qreal Scale)
{
    FGlyphScale = Scale;
    FCellW = std::max(1, int(std::lround(FCharWidth * Scale)));
    FCellH = std::max(1, int(std::lround(FLineHeight * Scale)));
    FGlyphs = QImage(GlyphCount * FCellW, Variants * FCellH, QImage::Format_RGB32);
    FGlyphs.fill(Background);
    QPainter Painter(&FGlyphs);
    Painter.fillRect(QRect(0, SelectedCell * FCellH, FGlyphs.width(), FCellH), Foreground);
    Painter.fillRect(QRect(0, FoundCell * FCellH, FGlyphs.width(), FCellH), FoundBackground);
    Painter.setFont(font());
    const QFontMetricsF Metrics(font());
    for (int Byte = 0; Byte < GlyphCount; ++Byte) {
        const QChar Char = AnsiChar(static_cast<unsigned char>(Byte));
        const bool Fits = FitsCell(Char, Metrics, FCharWidth);
        for (int Variant = 0; Variant < Variants; ++Variant) {
            // Each cell starts on a whole device pixel and is drawn at the device's own scale:
            // the glyphs are rasterised at their real size, never scaled afterwards.
            Painter.resetTransform();
            Painter.translate(Byte * FCellW, Variant * FCellH);
            Painter.setClipRect(QRect(0, 0, FCellW, FCellH));
            Painter.scale(Scale, Scale);
            Painter.setPen(Variant == SelectedCell ? Background : Foreground);
            if (Fits) {
                const qreal Left = (FCharWidth - Metrics.horizontalAdvance(Char)) / 2;
                Painter.drawText(QPointF(Left, FAscent), QString(Char));
            } else {
                // A box that stands where the character would.
                Painter.setBrush(Qt::NoBrush);
                Painter.drawRect(QRectF(1.5, 2.5, FCharWidth - 3, FLineHeight - 5));
            }
        }
    }
}

void TScreenText::ComposeRow(int Line)
{
    // The row's cells are copied from the drawn glyphs, a whole pixel row at a time: no text is
    // laid out while the screen scrolls.
    const int Width = FModel.RowWidth();
    const qsizetype CellBytes = qsizetype(FCellW) * 4;
    const qsizetype SourceLine = FGlyphs.bytesPerLine();
    const qsizetype TargetLine = FRowImage.bytesPerLine();
    const uchar* Source = FGlyphs.constBits();
    uchar* Target = FRowImage.bits() + qsizetype(std::lround(Margin * FGlyphScale)) * 4;
    const auto Put = [&](int Cell, unsigned char Byte, int Variant) {
        const uchar* From = Source + qsizetype(Variant) * FCellH * SourceLine + Byte * CellBytes;
        uchar* To = Target + Cell * CellBytes;
        // A cell's line is a few pixels: copies of a size known here are a few moves, not a call.
        if (FCellW == 8)
            CopyCell<8>(From, SourceLine, To, TargetLine, FCellH);
        else if (FCellW == 16)
            CopyCell<16>(From, SourceLine, To, TargetLine, FCellH);
        else
            for (int Y = 0; Y < FCellH; ++Y)
                std::memcpy(To + Y * TargetLine, From + Y * SourceLine, size_t(CellBytes));
    };
    int First = 0;
    if (FTimes) {
        const QByteArray Time = TimeColumnText(Line);
        for (int Cell = 0; Cell < Time.size(); ++Cell)
            Put(Cell, static_cast<unsigned char>(Time[Cell]), PlainCell);
        First = Time.size();
    }
    std::vector<char> Variant(size_t(Width), PlainCell);
    if (FHighlight)
        for (const auto& [From, To] : FHighlight(Line))
            std::fill(Variant.begin() + std::clamp(From, 0, Width), Variant.begin() + std::clamp(To, 0, Width),
                      char(FoundCell));
    const qint64 LineStart = qint64(Line) * (Width + 1);
    const int SelFirst = int(std::clamp<qint64>(FShownSelFrom - LineStart, 0, Width));
    const int SelEnd = int(std::clamp<qint64>(FShownSelTo - LineStart, 0, Width));
    std::fill(Variant.begin() + SelFirst, Variant.begin() + std::max(SelFirst, SelEnd), char(SelectedCell));
    const char* Bytes = FModel.Row(Line);
    const quint32* Chars = FModel.RowChars(Line);
    for (int Column = 0; Column < Width; ++Column)
        Put(First + Column, Chars && Chars[Column] ? ' ' : static_cast<unsigned char>(Bytes[Column]),
            Variant[size_t(Column)]);
    if (Chars)
        DrawOwnChars(Chars, First, Variant);
    if (FModel.RowStyles(Line))
        DrawStyledCells(Line, First, Variant);
}

void TScreenText::DrawStyledCells(int Line, int First, const std::vector<char>& Variant)
{
    const quint64* Styles = FModel.RowStyles(Line);
    const quint32* Chars = FModel.RowChars(Line);
    const char* Bytes = FModel.Row(Line);
    const int Width = FModel.RowWidth();
    const auto Colour = [](const TCellColour& Colour, const QColor& Default) {
        if (Colour.Kind == TColourKind::Default)
            return Default;
        return QColor(QRgb(Colour.Kind == TColourKind::Indexed ? PaletteColour(int(Colour.Value)) : Colour.Value));
    };
    const auto Styled = [&](int Column) { return Styles[Column] != 0 && Variant[size_t(Column)] == PlainCell; };
    QPainter Painter(&FRowImage);
    // The backgrounds first: a wide character's glyph reaches over the next cell's.
    for (int Column = 0; Column < Width; ++Column) {
        if (!Styled(Column))
            continue;
        const TCellStyle Style = TCellStyle::Unpack(Styles[Column]);
        const QColor Back = Style.Reverse ? Colour(Style.Fore, Foreground) : Colour(Style.Back, Background);
        Painter.fillRect(QRectF(Margin + (First + Column) * FCharWidth, 0, FCharWidth, FLineHeight), Back);
    }
    QFont Bold = font();
    Bold.setBold(true);
    const QFontMetricsF PlainMetrics(font());
    const QFontMetricsF BoldMetrics(Bold);
    for (int Column = 0; Column < Width; ++Column) {
        if (!Styled(Column))
            continue;
        const quint32 Own = Chars ? Chars[Column] : 0;
        if (Own == WideRest)
            continue;
        const TCellStyle Style = TCellStyle::Unpack(Styles[Column]);
        Painter.setFont(Style.Bold ? Bold : font());
        Painter.setPen(Style.Reverse ? Colour(Style.Back, Background) : Colour(Style.Fore, Foreground));
        const QFontMetricsF& Metrics = Style.Bold ? BoldMetrics : PlainMetrics;
        QString Text;
        bool Drawn = false;
        if (Own != 0) {
            const char32_t Code = Own;
            Text = QString::fromUcs4(&Code, 1);
            Drawn = Metrics.inFontUcs4(Own) && !Invisible(Text.at(0)) && Own != 0xFFFD;
        } else {
            Text = QString(AnsiChar(static_cast<unsigned char>(Bytes[Column])));
            Drawn = FitsCell(Text.at(0), Metrics, FCharWidth);
        }
        const bool Wide = Column + 1 < Width && Chars && Chars[Column + 1] == WideRest;
        const qreal CellWidth = FCharWidth * (Wide ? 2 : 1);
        const qreal Left = Margin + (First + Column) * FCharWidth;
        if (Drawn) {
            Painter.setClipRect(QRectF(Left, 0, CellWidth, FLineHeight));
            const qreal Advance = Metrics.horizontalAdvance(Text);
            Painter.drawText(QPointF(Left + std::max<qreal>(0, (CellWidth - Advance) / 2), FAscent), Text);
        } else {
            Painter.setClipping(false);
            Painter.setBrush(Qt::NoBrush);
            Painter.drawRect(QRectF(Left + 1.5, 2.5, CellWidth - 3, FLineHeight - 5));
        }
    }
}

// The cells with characters of their own are drawn one by one over their blank cells: a wide
// one reaches over its right half.
void TScreenText::DrawOwnChars(const quint32* Chars, int First, const std::vector<char>& Variant)
{
    QPainter Painter(&FRowImage);
    Painter.setFont(font());
    const QFontMetricsF Metrics(font());
    for (int Column = 0; Column < FModel.RowWidth(); ++Column) {
        const quint32 Char = Chars[Column];
        if (Char == 0 || Char == WideRest)
            continue;
        const bool Wide = Column + 1 < FModel.RowWidth() && Chars[Column + 1] == WideRest;
        const qreal Width = FCharWidth * (Wide ? 2 : 1);
        const qreal Left = Margin + (First + Column) * FCharWidth;
        Painter.setPen(Variant[size_t(Column)] == SelectedCell ? Background : Foreground);
        const char32_t Code = Char;
        const QString Text = QString::fromUcs4(&Code, 1);
        const bool Drawn = Metrics.inFontUcs4(Char) && !Invisible(Text.at(0)) && Char != 0xFFFD;
        if (Drawn) {
            const qreal Advance = Metrics.horizontalAdvance(Text);
            Painter.setClipRect(QRectF(Left, 0, Width, FLineHeight));
            Painter.drawText(QPointF(Left + std::max<qreal>(0, (Width - Advance) / 2), FAscent), Text);
        } else {
            Painter.setClipping(false);
            Painter.setBrush(Qt::NoBrush);
            Painter.drawRect(QRectF(Left + 1.5, 2.5, Width - 3, FLineHeight - 5));
        }
    }
}

void TScreenText::ResizeRowImages(qreal Scale)
{
    if (Scale != FGlyphScale)
        DrawGlyphs(Scale);
    const int Cells = FModel.RowWidth() + TimeCells();
    // Wide enough for the cells however narrow the viewport, which clips them.
    const QSize Size(std::max(int(std::lround(viewport()->width() * Scale)),
                              int(std::lround(Margin * Scale)) + Cells * FCellW),
                     FCellH);
    if (FRowImage.size() == Size)
        return;
    FRowImage = QImage(Size, QImage::Format_RGB32);
    FRowImage.setDevicePixelRatio(Scale);
    FRowImage.fill(Background);
    FBlankRow = FRowImage.copy();
}

void TScreenText::paintEvent(QPaintEvent* Event)
{
    ResizeRowImages(viewport()->devicePixelRatioF());
    // Every slot is drawn as one image a row high, margins included: Qt shares out fills of many
    // lines among its pool threads, which costs more than the fill here.
    QPainter Painter(viewport());
    const QRegion& Region = Event->region();
    const QRect Bounds = Region.boundingRect();
    if (Bounds.top() < Margin)
        Painter.fillRect(QRect(Bounds.left(), Bounds.top(), Bounds.width(), Margin - Bounds.top()), Background);
    const int Top = FPos.Top();
    const int First = Top + std::max(0, Bounds.top() - Margin) / FLineHeight;
    const int Last = Top + std::max(0, Bounds.bottom() - Margin) / FLineHeight;
    // Only whole rows show text: the part of a row below the last whole one stays blank.
    const int Shown = std::min(FModel.LineCount(), Top + VisibleRows());
    for (int Line = First; Line <= Last; ++Line) {
        const QRect Slot(0, RowTop(Line), viewport()->width(), FLineHeight);
        if (!Region.intersects(Slot))
            continue;
        if (Line < Shown) {
            ComposeRow(Line);
            Painter.drawImage(Slot.topLeft() - QPoint(horizontalScrollBar()->value(), 0), FRowImage);
        } else {
            Painter.drawImage(Slot.topLeft(), FBlankRow);
        }
    }
    if (FShownFocus && FModel.LineCount() > 0 && FShownCaret / (FModel.RowWidth() + 1) < Shown)
        Painter.fillRect(CaretRect(FShownCaret), Foreground);
}

void TScreenText::SendText(const QString& Text)
{
    if (FModel.Text.Utf8) {
        for (const char Byte : Text.toUtf8())
            emit KeyPressed(Byte);
        return;
    }
    for (const QChar Char : Text) {
        const int Byte = AnsiByte(Char);
        emit KeyPressed(static_cast<char>(Byte < 0 ? '?' : Byte));
    }
}

void TScreenText::keyPressEvent(QKeyEvent* Event)
{
    const Qt::KeyboardModifiers Mods = Event->modifiers();
    if (Event->key() == Qt::Key_Insert && (Mods & Qt::ControlModifier)) {
        CopyToClipboard();
        return;
    }
    if (Event->key() == Qt::Key_Insert && (Mods & Qt::ShiftModifier) && !(Mods & Qt::AltModifier)) {
        emit PasteRequested(QClipboard::Clipboard);
        return;
    }
    // Ctrl+Shift with C or V is a terminal's copy and paste, not a control character.
    const Qt::KeyboardModifiers CtrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    if ((Mods & (CtrlShift | Qt::AltModifier)) == CtrlShift) {
        if (Event->key() == Qt::Key_C) {
            CopyToClipboard();
            return;
        }
        if (Event->key() == Qt::Key_V) {
            emit PasteRequested(QClipboard::Clipboard);
            return;
        }
    }
    // End sends nothing down the line: it brings the newest row back, and the view follows it.
    if (Event->key() == Qt::Key_End && !(Mods & (Qt::AltModifier | Qt::ShiftModifier))) {
        ToBottom();
        return;
    }
    // The page and arrow keys scroll from the rows in view.
    if (!(Mods & (Qt::AltModifier | Qt::ControlModifier))) {
        switch (Event->key()) {
        case Qt::Key_PageUp:
            ScrollBy(-VisibleRows());
            return;
        case Qt::Key_PageDown:
            ScrollBy(VisibleRows());
            return;
        case Qt::Key_Up:
            ScrollBy(-1);
            return;
        case Qt::Key_Down:
            ScrollBy(1);
            return;
        default:
            break;
        }
    }
    // Alt with a key is a menu's business, never a typed character.
    if ((Mods & Qt::AltModifier) && !(Mods & Qt::ControlModifier)) {
        QAbstractScrollArea::keyPressEvent(Event);
        return;
    }
    QString Text = Event->text();
    // Ctrl with a letter or a bracket is its control character, whatever text the platform
    // gives (some give none, some the plain letter).
    const int Key = Event->key();
    if ((Mods & Qt::ControlModifier) && Key >= Qt::Key_A && Key <= Qt::Key_Z)
        Text = QChar(Key - Qt::Key_A + 1);
    else if ((Mods & Qt::ControlModifier) && Key >= Qt::Key_BracketLeft &&
             Key <= Qt::Key_BracketRight)
        Text = QChar(Key - Qt::Key_BracketLeft + 27);
    if (Text.isEmpty()) {
        QAbstractScrollArea::keyPressEvent(Event);
        return;
    }
    SendText(Text);
}

void TScreenText::inputMethodEvent(QInputMethodEvent* Event)
{
    SendText(Event->commitString());
    Event->accept();
}

int TScreenText::CellAt(int X) const
{
    const int Cells = X - TextLeft();
    return Cells >= 0 ? Cells / FCharWidth : -1;
}

qint64 TScreenText::CharacterAt(const QPoint& Pos) const
{
    const int Line = LineAt(Pos);
    const int Cell = CellAt(Pos.x());
    if (Line < 0 || Line >= FModel.LineCount() || Cell < 0 || Cell >= FModel.RowWidth())
        return -1;
    return FModel.LineIndex(Line) + Cell;
}

int TScreenText::LineAt(const QPoint& Pos) const
{
    const int Y = Pos.y() - Margin;
    return FPos.Top() + (Y >= 0 ? Y / FLineHeight : -1);
}

void TScreenText::OfferSelection()
{
    if (QApplication::clipboard()->supportsSelection())
        CopyToClipboard(QClipboard::Selection);
}

int TScreenText::ColumnAt(int X) const
{
    const int Cells = X - TextLeft() + FCharWidth / 2;
    return Cells >= 0 ? Cells / FCharWidth : 0;
}

qint64 TScreenText::OffsetAt(const QPoint& Pos) const
{
    // Rounded down, so a drag above the top selects into the line above and scrolls to it.
    const int Y = Pos.y() - Margin;
    const int Row = Y >= 0 ? Y / FLineHeight : (Y - FLineHeight + 1) / FLineHeight;
    return FModel.OffsetAt(FPos.Top() + Row, ColumnAt(Pos.x()));
}

void TScreenText::mousePressEvent(QMouseEvent* Event)
{
    if (Event->button() == Qt::MiddleButton) {
        emit PasteRequested(MiddleClickMode());
        return;
    }
    if (Event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(Event);
        return;
    }
    // From the press on the view stays on the rows the user sees.
    FPos.SetHeld(true);
    const QPoint At = Event->position().toPoint();
    if (FDoubleClicked.isValid() && FDoubleClicked.elapsed() <= QApplication::doubleClickInterval()
        && (At - FDoubleClickPos).manhattanLength() <= QApplication::startDragDistance()) {
        FDoubleClicked.invalidate();
        FModel.SelectRow(LineAt(At));
        return;
    }
    const qint64 Offset = OffsetAt(Event->position().toPoint());
    if (Event->modifiers() & Qt::ShiftModifier)
        FModel.ExtendTo(Offset);
    else
        FModel.Select(Offset, Offset);
}

void TScreenText::mouseMoveEvent(QMouseEvent* Event)
{
    if (!(Event->buttons() & Qt::LeftButton))
        return;
    const QPoint Pos = Event->position().toPoint();
    const bool Outside = Pos.y() < Margin || Pos.y() >= Margin + VisibleRows() * FLineHeight;
    if (!Outside) {
        FDragTimer.stop();
        FModel.ExtendTo(OffsetAt(Pos));
        return;
    }
    FDragPos = Pos;
    if (FDragTimer.isActive()) {
        // The timer scrolls; the mouse only moves along the row the selection reached.
        const int Line = int(FModel.SelectionEnd() / (FModel.RowWidth() + 1));
        FModel.ExtendTo(FModel.OffsetAt(Line, ColumnAt(Pos.x())));
        return;
    }
    DragStep();
    FDragTimer.start();
}

// One row past the edge the drag is held beyond; the frame brings it into view.
void TScreenText::DragStep()
{
    const int Line = FDragPos.y() < Margin ? FPos.Top() - 1 : FPos.Top() + VisibleRows();
    FModel.ExtendTo(FModel.OffsetAt(Line, ColumnAt(FDragPos.x())));
}

void TScreenText::mouseReleaseEvent(QMouseEvent* Event)
{
    if (Event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(Event);
        return;
    }
    FDragTimer.stop();
    FPos.SetHeld(false);
    OfferSelection();
    // With nothing selected the view follows the newest row again from the next frame.
    Announced();
}

void TScreenText::mouseDoubleClickEvent(QMouseEvent* Event)
{
    if (Event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseDoubleClickEvent(Event);
        return;
    }
    FPos.SetHeld(true);
    const QPoint At = Event->position().toPoint();
    FModel.SelectWord(LineAt(At), CellAt(At.x()));
    FDoubleClicked.start();
    FDoubleClickPos = At;
}

void TScreenText::contextMenuEvent(QContextMenuEvent* Event)
{
    QMenu* Menu = CreateContextMenu(this);
    Menu->setAttribute(Qt::WA_DeleteOnClose);
    Menu->popup(Event->globalPos());
}

void TScreenText::focusInEvent(QFocusEvent* Event)
{
    QAbstractScrollArea::focusInEvent(Event);
    Announced();
}

void TScreenText::focusOutEvent(QFocusEvent* Event)
{
    QAbstractScrollArea::focusOutEvent(Event);
    Announced();
}

bool TScreenText::focusNextPrevChild(bool)
{
    // Tab is a character for the line, not a move to the next control.
    return false;
}
