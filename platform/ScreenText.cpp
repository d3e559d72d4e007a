/*
 * Shows a scrolling buffer of fixed-width rows held as Windows-1250 bytes and turns keyboard input
 * into KeyPressed signals, without writing it into the buffer itself. Caret and selection are
 * offsets in which a row takes FRowWidth + 1 places, the extra one standing for its line break.
 * Whatever alters the text or the caret marks the view dirty and starts a one-shot timer; Refresh
 * then sets the scroll range, follows the caret if it was moved and asks for a repaint. Between
 * BeginUpdate and the matching EndUpdate the repaint is held back.
 */
#include "platform/ScreenText.h"

#include "platform/Cp1250.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace {

const QColor Background(0, 0, 128);
const QColor Foreground(255, 255, 0);
constexpr int Margin = 2;
// At most about 60 repaints a second, however fast the screen changes.
constexpr int FrameMs = 16;
constexpr int MaxChunkRows = 4096;

int ChunkRowsFor(int Capacity)
{
    // Old rows leave a whole chunk at a time, so a chunk is about a sixteenth of the buffer:
    // capacity 1000 gives 62 rows, 10 gives 1, and 100000 is held to 4096.
    return std::clamp(Capacity / 16, 1, MaxChunkRows);
}

QString Decode(const char* Bytes, int Count)
{
    // One character per byte, so an index into the text is also a column; paintEvent relies on
    // this to cut out the selected part.
    QString Text(Count, QChar(' '));
    for (int I = 0; I < Count; ++I)
        Text[I] = AnsiChar(static_cast<unsigned char>(Bytes[I]));
    return Text;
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
    // paintEvent draws only text, selection and caret; the fill from this palette is what wipes
    // the previous picture.
    viewport()->setAutoFillBackground(true);
    QPalette Colours = viewport()->palette();
    Colours.setColor(QPalette::Base, Background);
    Colours.setColor(QPalette::Window, Background);
    Colours.setColor(QPalette::Text, Foreground);
    viewport()->setPalette(Colours);
    viewport()->setBackgroundRole(QPalette::Base);

    QFont Font(QStringLiteral("Courier"));
    Font.setStyleHint(QFont::TypeWriter);
    Font.setFixedPitch(true);
    Font.setPixelSize(13);
    setFont(Font);
    const QFontMetrics Metrics(Font);
    // Both cell sizes are divisors later on, hence the minimum of 1.
    FCharWidth = std::max(1, Metrics.horizontalAdvance(QLatin1Char('M')));
    FLineHeight = std::max(1, Metrics.height());
    FAscent = Metrics.ascent();

    FRefreshTimer.setSingleShot(true);
    FRefreshTimer.setInterval(FrameMs);
    connect(&FRefreshTimer, &QTimer::timeout, this, &TScreenText::Refresh);
}

char* TScreenText::Row(int Index)
{
    // Holds only while every chunk but the last is full, which Append and DropOldest keep true.
    // With 62 rows a chunk, row 130 is row 6 of chunk 2.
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

// Excess bytes are cut and a short line is padded with spaces, so the row keeps its exact width.
// The view does not scroll to the changed row.
void TScreenText::SetLine(int Index, const QByteArray& Bytes)
{
    Q_ASSERT(Index >= 0 && Index < FLineCount);
    char* Target = Row(Index);
    const int Count = std::min<int>(FRowWidth, Bytes.size());
    std::copy_n(Bytes.constData(), Count, Target);
    std::fill(Target + Count, Target + FRowWidth, ' ');
    Changed();
}

void TScreenText::Append(const QByteArray& Bytes)
{
    if (FChunks.empty() || FChunks.back().size() >= qsizetype(FChunkRows) * FRowWidth) {
        FChunks.emplace_back();
        // Reserving the full chunk at once spares the appends that fill it from moving its bytes.
        FChunks.back().reserve(qsizetype(FChunkRows) * FRowWidth);
    }
    QByteArray& Last = FChunks.back();
    const int Count = std::min<int>(FRowWidth, Bytes.size());
    Last.append(Bytes.constData(), Count);
    Last.append(FRowWidth - Count, ' ');
    ++FLineCount;
    if (FLineCount > FCapacity)
        DropOldest();
    Changed();
}

// Removes whole chunks, so the count can fall well under the capacity: at capacity 1000 with
// 62-row chunks, row 1001 leaves 939 rows. Anchor and caret move back by the dropped length to
// stay on the same text; one that stood in a dropped row ends at 0.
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
}

void TScreenText::Clear()
{
    FChunks.clear();
    FLineCount = 0;
    FAnchor = FCaret = 0;
    Changed();
    CaretMoved();
}

// The rows are appended anew because the chunk size, and with it the place of each row, depends on
// the capacity. Only the newest rows survive: going from 500 rows to capacity 100 keeps rows 400
// to 499 and shifts the offsets back by 400 rows.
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
    // The raw view borrows bytes from Old, which outlives the loop, and Append copies them. Keep
    // never exceeds the capacity, so DropOldest does not run here and the offsets are shifted just
    // once, below.
    for (int I = OldCount - Keep; I < OldCount; ++I)
        Append(QByteArray::fromRawData(
            Old[I / OldChunkRows].constData() + qsizetype(I % OldChunkRows) * FRowWidth, FRowWidth));
    const qint64 Shift = qint64(OldCount - Keep) * (FRowWidth + 1);
    FAnchor = Clamp(FAnchor - Shift);
    FCaret = Clamp(FCaret - Shift);
    Changed();
}

void TScreenText::BeginUpdate()
{
    ++FUpdateCount;
}

void TScreenText::EndUpdate()
{
    // Calls nest, and only the outermost one starts the timer, and only if something changed. A
    // surplus EndUpdate does nothing.
    if (FUpdateCount > 0 && --FUpdateCount == 0 && FDirty && !FRefreshTimer.isActive())
        FRefreshTimer.start();
}

qint64 TScreenText::TextLength() const
{
    // The last row has no line break after it: 3 rows of 80 make 3 * 81 - 1 = 242.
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

// Keeps the start of the selection and puts the caret at its end, so SetSelStart has to come
// first. A negative length counts as 0.
void TScreenText::SetSelLength(qint64 Length)
{
    FAnchor = SelStart();
    FCaret = Clamp(FAnchor + std::max<qint64>(0, Length));
    CaretMoved();
}

// Overwrites from the start of the selection instead of inserting, so no row changes length, and
// selected text beyond the new bytes stays.
void TScreenText::ReplaceSel(const QByteArray& Bytes)
{
    const qint64 Start = SelStart();
    FAnchor = FCaret = Start;
    if (FLineCount > 0 && !Bytes.isEmpty()) {
        const int Line = int(Start / (FRowWidth + 1));
        const int Column = int(Start % (FRowWidth + 1));
        // Writing stops at the row's end: at column 78 of 80, five bytes store two and leave the
        // caret at column 80, on the line break.
        const int Count = std::min<int>(Bytes.size(), FRowWidth - Column);
        std::copy_n(Bytes.constData(), Count, Row(Line) + Column);
        FAnchor = FCaret = Start + Count;
        Changed();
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
        // This column is the line break, which is not stored. With width 80, offsets 78 to 83 give
        // two bytes, a '\n' and two bytes of the next row.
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
    // Set once, when the menu is built; a later change of the selection does not reach it.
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
    // Scrolling waits for Refresh, since the scroll range may not yet cover rows just added.
    FFollowCaret = true;
    Changed();
}

void TScreenText::Refresh()
{
    // The timer may have been started before BeginUpdate. FDirty stays set, so EndUpdate starts it
    // again.
    if (FUpdateCount > 0)
        return;
    FDirty = false;
    // The range comes first because the scroll bar clamps setValue to it.
    UpdateScrollRange();
    if (FFollowCaret) {
        FFollowCaret = false;
        QScrollBar* Bar = verticalScrollBar();
        const int Line = CaretLine();
        const int Rows = VisibleRows();
        if (Line < Bar->value())
            Bar->setValue(Line);
        else if (Line >= Bar->value() + Rows)
            Bar->setValue(Line - Rows + 1);
    }
    viewport()->update();
}

int TScreenText::VisibleRows() const
{
    return std::max(1, (viewport()->height() - Margin) / FLineHeight);
}

void TScreenText::UpdateScrollRange()
{
    const int Rows = VisibleRows();
    QScrollBar* Bar = verticalScrollBar();
    Bar->setRange(0, std::max(0, FLineCount - Rows));
    Bar->setPageStep(Rows);
    Bar->setSingleStep(1);
}

void TScreenText::resizeEvent(QResizeEvent* Event)
{
    QAbstractScrollArea::resizeEvent(Event);
    UpdateScrollRange();
}

void TScreenText::paintEvent(QPaintEvent*)
{
    QPainter Painter(viewport());
    Painter.setFont(font());
    const int First = verticalScrollBar()->value();
    // One row more than fits whole, for the partly visible one at the bottom.
    const int Last = std::min(FLineCount, First + VisibleRows() + 1);
    const qint64 SelFrom = SelStart();
    const qint64 SelTo = SelFrom + SelLength();
    for (int Line = First; Line < Last; ++Line) {
        const int Top = Margin + (Line - First) * FLineHeight;
        const QString Text = Decode(Row(Line), FRowWidth);
        Painter.setPen(Foreground);
        Painter.drawText(Margin, Top + FAscent, Text);
        const qint64 LineStart = qint64(Line) * (FRowWidth + 1);
        const qint64 From = std::max(SelFrom, LineStart);
        // Leaves out the line break, so a selection of nothing but a break paints no cell.
        const qint64 To = std::min(SelTo, LineStart + FRowWidth);
        if (From < To) {
            const int C0 = int(From - LineStart);
            const int C1 = int(To - LineStart);
            const QRect Cells(Margin + C0 * FCharWidth, Top, (C1 - C0) * FCharWidth, FLineHeight);
            Painter.fillRect(Cells, Foreground);
            Painter.setPen(Background);
            Painter.drawText(Cells.left(), Top + FAscent, Text.mid(C0, C1 - C0));
        }
    }
    if (hasFocus() && FLineCount > 0) {
        const int Line = CaretLine();
        if (Line >= First && Line < Last) {
            const int X = Margin + CaretColumn() * FCharWidth;
            Painter.fillRect(QRect(X, Margin + (Line - First) * FLineHeight, 2, FLineHeight),
                             Foreground);
        }
    }
}

void TScreenText::SendText(const QString& Text)
{
    for (const QChar Char : Text) {
        const int Byte = AnsiByte(Char);
        // A character without a Windows-1250 byte is sent as '?', not dropped.
        emit KeyPressed(static_cast<char>(Byte < 0 ? '?' : Byte));
    }
}

void TScreenText::keyPressEvent(QKeyEvent* Event)
{
    const Qt::KeyboardModifiers Mods = Event->modifiers();
    // Ctrl+C cannot copy here, as it is sent as control character 3.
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
    // Ctrl+A to Ctrl+Z become 1 to 26, and the bracket range, backslash included, 27 to 29.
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
    // Plain division would round towards zero: with a line height of 15, Y = -1 must give row -1,
    // and Y = -16 row -2.
    const int Row = Y >= 0 ? Y / FLineHeight : (Y - FLineHeight + 1) / FLineHeight;
    const int Line = std::clamp(verticalScrollBar()->value() + Row, 0, FLineCount - 1);
    // The added half cell picks the nearer edge: in cells 8 wide, 3 pixels in stays before the
    // character and 4 goes after it.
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
    // With Shift the anchor stays, so the click extends the selection.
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
    // popup returns at once, so the menu has to delete itself when it closes.
    Menu->setAttribute(Qt::WA_DeleteOnClose);
    Menu->popup(Event->globalPos());
}

void TScreenText::focusInEvent(QFocusEvent* Event)
{
    QAbstractScrollArea::focusInEvent(Event);
    // The caret is painted only with the focus, so gaining or losing it needs a repaint.
    viewport()->update();
}

void TScreenText::focusOutEvent(QFocusEvent* Event)
{
    QAbstractScrollArea::focusOutEvent(Event);
    viewport()->update();
}

bool TScreenText::focusNextPrevChild(bool)
{
    // Tab is a character for the line, not a move to the next control.
    return false;
}
