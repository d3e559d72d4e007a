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
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const QColor Background(0, 0, 128);
const QColor Foreground(255, 255, 0);
constexpr int Margin = 2;
// At most 40 frames a second, however fast the screen changes.
constexpr int FrameMs = 25;
constexpr int ScrollBarMs = 200;
constexpr int MaxChunkRows = 4096;
constexpr int GlyphCount = 256;

int ChunkRowsFor(int Capacity)
{
    return std::clamp(Capacity / 16, 1, MaxChunkRows);
}

// Whether Char is drawn by its glyph: a visible character whose glyph the font has and whose ink
// stays within a cell of Width pixels.
bool FitsCell(QChar Char, const QFontMetricsF& Metrics, int Width)
{
    if (Char == QChar::ReplacementCharacter)
        return false;
    switch (Char.category()) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_NotAssigned:
    case QChar::Other_PrivateUse:
    case QChar::Other_Surrogate:
        return false;
    default:
        break;
    }
    if (Char.isSpace())
        return true;
    if (!Metrics.inFont(Char))
        return false;
    const qreal Advance = Metrics.horizontalAdvance(Char);
    const QRectF Ink = Metrics.boundingRect(Char);
    return Advance >= 1 && Advance <= Width + 0.5 && Ink.left() >= -1 && Ink.right() <= Width + 1;
}

} // namespace

TScreenText::TScreenText(QWidget* Parent, int RowWidth)
    : QAbstractScrollArea(Parent), FRowWidth(std::max(1, RowWidth)),
      FChunkRows(ChunkRowsFor(DefaultCapacity))
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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

    // Liberation Mono has the metrics of the classic typewriter face and full-strength strokes;
    // fontconfig's own pick for "Courier" is a thin, faint face.
    QFont Font = QFontDatabase::hasFamily(QStringLiteral("Liberation Mono"))
                     ? QFont(QStringLiteral("Liberation Mono"))
                     : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    Font.setStyleHint(QFont::TypeWriter);
    Font.setFixedPitch(true);
    Font.setPixelSize(13);
    setFont(Font);
    // The cell takes the widest advance of a fixed-pitch glyph, rounded up to whole pixels; every
    // glyph is drawn at its own cell's left edge, so the fraction never adds up along a row.
    const QFontMetricsF Metrics(Font);
    FCharWidth = std::max(1, int(std::ceil(Metrics.horizontalAdvance(QLatin1Char('M')) - 0.01)));
    FLineHeight = std::max(1, int(std::ceil(Metrics.height())));
    FAscent = int(std::ceil(Metrics.ascent()));

    FRefreshTimer.setSingleShot(true);
    FRefreshTimer.setInterval(FrameMs);
    connect(&FRefreshTimer, &QTimer::timeout, this, &TScreenText::Refresh);
    FScrollBarTimer.setSingleShot(true);
    FScrollBarTimer.setInterval(ScrollBarMs);
    connect(&FScrollBarTimer, &QTimer::timeout, this, &TScreenText::SyncScrollBar);
}

char* TScreenText::Row(int Index)
{
    return FChunks[Index / FChunkRows].data() + qsizetype(Index % FChunkRows) * FRowWidth;
}

const char* TScreenText::Row(int Index) const
{
    return FChunks[Index / FChunkRows].constData() + qsizetype(Index % FChunkRows) * FRowWidth;
}

QByteArray TScreenText::Line(int Index) const
{
    Q_ASSERT(Index >= 0 && Index < FLineCount);
    return QByteArray(Row(Index), FRowWidth);
}

void TScreenText::SetLine(int Index, const QByteArray& Bytes)
{
    Q_ASSERT(Index >= 0 && Index < FLineCount);
    char* Target = Row(Index);
    const int Count = std::min<int>(FRowWidth, Bytes.size());
    if (std::equal(Bytes.constData(), Bytes.constData() + Count, Target) &&
        std::all_of(Target + Count, Target + FRowWidth, [](char C) { return C == ' '; }))
        return;
    std::copy_n(Bytes.constData(), Count, Target);
    std::fill(Target + Count, Target + FRowWidth, ' ');
    LinesChanged(Index, Index);
}

void TScreenText::Append(const QByteArray& Bytes)
{
    // A chunk is allocated whole when it is begun; rows are copied into their place in it.
    const int InLastChunk = FChunks.empty() ? FChunkRows : FLineCount - int(FChunks.size() - 1) * FChunkRows;
    if (InLastChunk >= FChunkRows)
        FChunks.emplace_back(qsizetype(FChunkRows) * FRowWidth, Qt::Uninitialized);
    ++FLineCount;
    char* Target = Row(FLineCount - 1);
    const int Count = std::min<int>(FRowWidth, Bytes.size());
    std::copy_n(Bytes.constData(), Count, Target);
    std::fill(Target + Count, Target + FRowWidth, ' ');
    LinesChanged(FLineCount - 1, FLineCount - 1);
    if (FLineCount > FCapacity)
        DropOldest();
}

void TScreenText::DropOldest()
{
    int Dropped = 0;
    while (FLineCount > FCapacity && FChunks.size() > 1) {
        FChunks.pop_front();
        FLineCount -= FChunkRows;
        Dropped += FChunkRows;
    }
    const qint64 Shift = qint64(Dropped) * (FRowWidth + 1);
    FAnchor = Clamp(FAnchor - Shift);
    FCaret = Clamp(FCaret - Shift);
    FTop = std::max(0, FTop - Dropped);
    AllChanged();
}

void TScreenText::Clear()
{
    FChunks.clear();
    FLineCount = 0;
    FAnchor = FCaret = 0;
    FTop = 0;
    AllChanged();
    CaretMoved();
}

void TScreenText::SetCapacity(int Lines)
{
    std::deque<QByteArray> Old;
    Old.swap(FChunks);
    const int OldChunkRows = FChunkRows;
    const int OldCount = FLineCount;
    FCapacity = std::max(1, Lines);
    FChunkRows = ChunkRowsFor(FCapacity);
    FLineCount = 0;
    const int Keep = std::min(OldCount, FCapacity);
    for (int I = OldCount - Keep; I < OldCount; ++I)
        Append(QByteArray::fromRawData(
            Old[I / OldChunkRows].constData() + qsizetype(I % OldChunkRows) * FRowWidth, FRowWidth));
    const qint64 Shift = qint64(OldCount - Keep) * (FRowWidth + 1);
    FAnchor = Clamp(FAnchor - Shift);
    FCaret = Clamp(FCaret - Shift);
    FTop = std::max(0, FTop - (OldCount - Keep));
    AllChanged();
}

void TScreenText::BeginUpdate()
{
    ++FUpdateCount;
}

void TScreenText::EndUpdate()
{
    if (FUpdateCount > 0 && --FUpdateCount == 0 && FDirty && !FRefreshTimer.isActive())
        FRefreshTimer.start();
}

qint64 TScreenText::TextLength() const
{
    return FLineCount == 0 ? 0 : qint64(FLineCount) * (FRowWidth + 1) - 1;
}

qint64 TScreenText::Clamp(qint64 Offset) const
{
    return std::clamp<qint64>(Offset, 0, TextLength());
}

qint64 TScreenText::LineIndex(int Line) const
{
    return qint64(std::clamp(Line, 0, std::max(0, FLineCount - 1))) * (FRowWidth + 1);
}

qint64 TScreenText::SelStart() const
{
    return std::min(FAnchor, FCaret);
}

qint64 TScreenText::SelLength() const
{
    return std::max(FAnchor, FCaret) - std::min(FAnchor, FCaret);
}

void TScreenText::SetSelStart(qint64 Offset)
{
    FAnchor = FCaret = Clamp(Offset);
    CaretMoved();
}

void TScreenText::SetSelLength(qint64 Length)
{
    FAnchor = SelStart();
    FCaret = Clamp(FAnchor + std::max<qint64>(0, Length));
    CaretMoved();
}

void TScreenText::ReplaceSel(const QByteArray& Bytes)
{
    const qint64 Start = SelStart();
    FAnchor = FCaret = Start;
    if (FLineCount > 0 && !Bytes.isEmpty()) {
        const int Line = int(Start / (FRowWidth + 1));
        const int Column = int(Start % (FRowWidth + 1));
        const int Count = std::min<int>(Bytes.size(), FRowWidth - Column);
        std::copy_n(Bytes.constData(), Count, Row(Line) + Column);
        FAnchor = FCaret = Start + Count;
        LinesChanged(Line, Line);
    }
    CaretMoved();
}

int TScreenText::CaretLine() const
{
    return int(FCaret / (FRowWidth + 1));
}

int TScreenText::CaretColumn() const
{
    return int(FCaret % (FRowWidth + 1));
}

QString TScreenText::SelectedText() const
{
    const qint64 Start = SelStart();
    const qint64 End = Start + SelLength();
    QByteArray Bytes;
    Bytes.reserve(End - Start);
    for (qint64 Offset = Start; Offset < End;) {
        const int Line = int(Offset / (FRowWidth + 1));
        const int Column = int(Offset % (FRowWidth + 1));
        if (Column == FRowWidth) {
            Bytes.append('\n');
            ++Offset;
            continue;
        }
        const int Count = int(std::min<qint64>(FRowWidth - Column, End - Offset));
        Bytes.append(Row(Line) + Column, Count);
        Offset += Count;
    }
    return FromAnsi(Bytes);
}

void TScreenText::SelectAll()
{
    FAnchor = 0;
    FCaret = TextLength();
    CaretMoved();
}

void TScreenText::CopyToClipboard() const
{
    if (SelLength() > 0)
        QApplication::clipboard()->setText(SelectedText());
}

QMenu* TScreenText::CreateContextMenu(QWidget* Parent)
{
    auto* Menu = new QMenu(Parent);
    QAction* Copy = Menu->addAction(QStringLiteral("Kopiuj"), this, &TScreenText::CopyToClipboard);
    Copy->setEnabled(SelLength() > 0);
    Menu->addAction(QStringLiteral("Zaznacz wszystko"), this, &TScreenText::SelectAll);
    return Menu;
}

void TScreenText::Changed()
{
    FDirty = true;
    if (FUpdateCount == 0 && !FRefreshTimer.isActive())
        FRefreshTimer.start();
}

void TScreenText::CaretMoved()
{
    FFollowCaret = true;
    Changed();
}

void TScreenText::LinesChanged(int First, int Last)
{
    if (FDirtyFirst > FDirtyLast) {
        FDirtyFirst = First;
        FDirtyLast = Last;
    } else {
        FDirtyFirst = std::min(FDirtyFirst, First);
        FDirtyLast = std::max(FDirtyLast, Last);
    }
    Changed();
}

void TScreenText::AllChanged()
{
    FAllDirty = true;
    Changed();
}

void TScreenText::Refresh()
{
    if (FUpdateCount > 0)
        return;
    FDirty = false;
    // Scrolling moves the rows already drawn; what changed is asked for after.
    int Top = std::min(FTop, MaxTop());
    if (FFollowCaret) {
        FFollowCaret = false;
        const int Line = CaretLine();
        if (Line < Top)
            Top = Line;
        else if (Line >= Top + VisibleRows())
            Top = Line - VisibleRows() + 1;
    }
    if (FAllDirty)
        FTop = std::clamp(Top, 0, MaxTop());
    else
        ShowFrom(Top);
    if (!FScrollBarTimer.isActive())
        FScrollBarTimer.start();

    const qint64 SelFrom = SelStart();
    const qint64 SelTo = SelFrom + SelLength();
    const int Stride = FRowWidth + 1;
    if (FAllDirty) {
        viewport()->update();
    } else {
        RepaintLines(FDirtyFirst, FDirtyLast);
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
        if (FShownCaret != FCaret || FShownFocus != Focus) {
            viewport()->update(CaretRect(FShownCaret));
            viewport()->update(CaretRect(FCaret));
        }
    }
    FAllDirty = false;
    FDirtyFirst = 0;
    FDirtyLast = -1;
    FShownCaret = FCaret;
    FShownFocus = hasFocus();
    FShownSelFrom = SelFrom;
    FShownSelTo = SelTo;
}

void TScreenText::RepaintLines(int First, int Last)
{
    First = std::max(First, FTop);
    Last = std::min(Last, FTop + VisibleRows());
    if (First <= Last)
        viewport()->update(QRect(0, RowTop(First), viewport()->width(), (Last - First + 1) * FLineHeight));
}

int TScreenText::VisibleRows() const
{
    return std::max(1, (viewport()->height() - Margin) / FLineHeight);
}

int TScreenText::MaxTop() const
{
    return std::max(0, FLineCount - VisibleRows());
}

int TScreenText::RowTop(int Line) const
{
    return Margin + (Line - FTop) * FLineHeight;
}

QRect TScreenText::CellRect(int Line, int Column) const
{
    return QRect(Margin + Column * FCharWidth, RowTop(Line), FCharWidth, FLineHeight);
}

QRect TScreenText::CaretRect(qint64 Offset) const
{
    // The last pixel column of the cell before the caret: never over the next cell's character.
    const int Stride = FRowWidth + 1;
    return QRect(Margin + int(Offset % Stride) * FCharWidth - 1, RowTop(int(Offset / Stride)), 1,
                 FLineHeight);
}

void TScreenText::ShowFrom(int Top)
{
    Top = std::clamp(Top, 0, MaxTop());
    if (Top == FTop)
        return;
    // The rows drawn move with the text; only the rows that come into view are painted. The top
    // margin stays where it is.
    const int Dy = (FTop - Top) * FLineHeight;
    FTop = Top;
    QWidget* Area = viewport();
    Area->scroll(0, Dy, QRect(0, Margin, Area->width(), Area->height() - Margin));
}

void TScreenText::SyncScrollBar()
{
    FMovingBar = true;
    QScrollBar* Bar = verticalScrollBar();
    Bar->setRange(0, MaxTop());
    Bar->setPageStep(VisibleRows());
    Bar->setSingleStep(1);
    Bar->setValue(FTop);
    FMovingBar = false;
}

void TScreenText::resizeEvent(QResizeEvent* Event)
{
    QAbstractScrollArea::resizeEvent(Event);
    FTop = std::min(FTop, MaxTop());
    SyncScrollBar();
}

void TScreenText::scrollContentsBy(int, int)
{
    if (!FMovingBar)
        ShowFrom(verticalScrollBar()->value());
}

void TScreenText::DrawGlyphs(int Scale)
{
    FGlyphScale = Scale;
    const int W = FCharWidth * Scale;
    const int H = FLineHeight * Scale;
    FGlyphs = QImage(GlyphCount * W, 2 * H, QImage::Format_RGB32);
    FGlyphs.fill(Background);
    QPainter Painter(&FGlyphs);
    Painter.fillRect(QRect(0, H, FGlyphs.width(), H), Foreground);
    Painter.scale(Scale, Scale);
    Painter.setFont(font());
    const QFontMetricsF Metrics(font());
    for (int Byte = 0; Byte < GlyphCount; ++Byte) {
        const QChar Char = AnsiChar(static_cast<unsigned char>(Byte));
        const bool Fits = FitsCell(Char, Metrics, FCharWidth);
        for (int Selected = 0; Selected < 2; ++Selected) {
            const QRect Cell(Byte * FCharWidth, Selected * FLineHeight, FCharWidth, FLineHeight);
            Painter.setClipRect(Cell);
            Painter.setPen(Selected ? Background : Foreground);
            if (Fits) {
                const qreal Left = Cell.left() + (FCharWidth - Metrics.horizontalAdvance(Char)) / 2;
                Painter.drawText(QPointF(Left, Cell.top() + FAscent), QString(Char));
            } else {
                // A box that stands where the character would.
                Painter.setBrush(Qt::NoBrush);
                Painter.drawRect(QRectF(Cell.left() + 1.5, Cell.top() + 2.5, FCharWidth - 3,
                                        FLineHeight - 5));
            }
        }
    }
}

void TScreenText::ComposeRow(int Line)
{
    // The row's cells are copied from the drawn glyphs, a whole pixel row at a time: no text is
    // laid out while the screen scrolls.
    const int W = FCharWidth * FGlyphScale;
    const int H = FLineHeight * FGlyphScale;
    const qsizetype CellBytes = qsizetype(W) * 4;
    const char* Bytes = Row(Line);
    const qint64 LineStart = qint64(Line) * (FRowWidth + 1);
    const int SelFirst = int(std::clamp<qint64>(FShownSelFrom - LineStart, 0, FRowWidth));
    const int SelEnd = int(std::clamp<qint64>(FShownSelTo - LineStart, 0, FRowWidth));
    const qsizetype SourceLine = FGlyphs.bytesPerLine();
    const qsizetype TargetLine = FRowImage.bytesPerLine();
    const uchar* Source = FGlyphs.constBits();
    uchar* Target = FRowImage.bits() + qsizetype(Margin) * FGlyphScale * 4;
    for (int Column = 0; Column < FRowWidth; ++Column) {
        const int Variant = Column >= SelFirst && Column < SelEnd ? H : 0;
        const uchar* From = Source + qsizetype(Variant) * SourceLine +
                            static_cast<unsigned char>(Bytes[Column]) * CellBytes;
        uchar* To = Target + Column * CellBytes;
        for (int Y = 0; Y < H; ++Y)
            std::memcpy(To + Y * TargetLine, From + Y * SourceLine, size_t(CellBytes));
    }
}

void TScreenText::ResizeRowImages(int Scale)
{
    if (Scale != FGlyphScale)
        DrawGlyphs(Scale);
    const QSize Size(viewport()->width() * Scale, FLineHeight * Scale);
    if (FRowImage.size() == Size)
        return;
    // Wide enough for the cells however narrow the viewport, which clips them.
    FRowImage = QImage(Size.expandedTo(QSize((Margin + FRowWidth * FCharWidth) * Scale, 0)), QImage::Format_RGB32);
    FRowImage.setDevicePixelRatio(Scale);
    FRowImage.fill(Background);
    FBlankRow = FRowImage.copy();
}

void TScreenText::paintEvent(QPaintEvent* Event)
{
    ResizeRowImages(std::max(1, int(std::lround(viewport()->devicePixelRatioF()))));
    // Every slot is drawn as one image a row high, margins included: Qt shares out fills of many
    // lines among its pool threads, which costs more than the fill here.
    QPainter Painter(viewport());
    const QRegion& Region = Event->region();
    const QRect Bounds = Region.boundingRect();
    if (Bounds.top() < Margin)
        Painter.fillRect(QRect(Bounds.left(), Bounds.top(), Bounds.width(), Margin - Bounds.top()), Background);
    const int First = FTop + std::max(0, Bounds.top() - Margin) / FLineHeight;
    const int Last = FTop + std::max(0, Bounds.bottom() - Margin) / FLineHeight;
    for (int Line = First; Line <= Last; ++Line) {
        const QRect Slot(0, RowTop(Line), viewport()->width(), FLineHeight);
        if (!Region.intersects(Slot))
            continue;
        if (Line < FLineCount) {
            ComposeRow(Line);
            Painter.drawImage(Slot.topLeft(), FRowImage);
        } else {
            Painter.drawImage(Slot.topLeft(), FBlankRow);
        }
    }
    if (FShownFocus && FLineCount > 0)
        Painter.fillRect(CaretRect(FShownCaret), Foreground);
}

void TScreenText::SendText(const QString& Text)
{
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

qint64 TScreenText::OffsetAt(const QPoint& Pos) const
{
    if (FLineCount == 0)
        return 0;
    // Rounded down, so a drag above the top selects into the line above and scrolls to it.
    const int Y = Pos.y() - Margin;
    const int Row = Y >= 0 ? Y / FLineHeight : (Y - FLineHeight + 1) / FLineHeight;
    const int Line = std::clamp(FTop + Row, 0, FLineCount - 1);
    const int Column =
        std::clamp((Pos.x() - Margin + FCharWidth / 2) / FCharWidth, 0, FRowWidth);
    return qint64(Line) * (FRowWidth + 1) + Column;
}

void TScreenText::mousePressEvent(QMouseEvent* Event)
{
    if (Event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(Event);
        return;
    }
    FCaret = OffsetAt(Event->position().toPoint());
    if (!(Event->modifiers() & Qt::ShiftModifier))
        FAnchor = FCaret;
    CaretMoved();
}

void TScreenText::mouseMoveEvent(QMouseEvent* Event)
{
    if (!(Event->buttons() & Qt::LeftButton))
        return;
    FCaret = OffsetAt(Event->position().toPoint());
    CaretMoved();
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
    Changed();
}

void TScreenText::focusOutEvent(QFocusEvent* Event)
{
    QAbstractScrollArea::focusOutEvent(Event);
    Changed();
}

bool TScreenText::focusNextPrevChild(bool)
{
    // Tab is a character for the line, not a move to the next control.
    return false;
}
