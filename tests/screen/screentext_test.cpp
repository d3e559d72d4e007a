// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The screen's view: following the caret, typed keys, mouse selection and copying; the grid of
// cells as painted, and what a frame repaints. The model's own rules are screen_model_test.
#include "screen/ScreenText.h"
#include "support/CannotRun.h"
#include "support/ScreenImage.h"
#include "support/CoreSupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontInfo>
#include <QDateTime>
#include <QKeyEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

constexpr int Width = 70;

// Each test gets its own screen. Show is left to the tests that need a window with focus, as the
// font and context menu tests work on a screen that was never shown.
class ScreenTextTest : public testing::Test {
protected:
    // The window has to be active before setFocus, since a widget gets the keyboard focus only in
    // an active window, and typed keys and the caret depend on that focus. A failed wait returns
    // from here with the focus not yet set.
    void Show()
    {
        Screen.resize(600, 200);
        Screen.show();
        Screen.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Screen));
        Screen.setFocus();
    }
    void Settle() { SettleScreen(Screen); }
    // Runs Keys and returns the bytes that KeyPressed gave meanwhile, in their order. An empty
    // list means that the keys sent nothing.
    QList<char> Typed(const std::function<void()>& Keys)
    {
        QList<char> Bytes;
        const auto Connection =
            QObject::connect(&Screen, &TScreenText::KeyPressed, [&](char Key) { Bytes.append(Key); });
        Keys();
        // The connected lambda holds a reference to the local Bytes, so the connection must end
        // before this function returns.
        QObject::disconnect(Connection);
        return Bytes;
    }

    TScreenText Screen{nullptr, Width};
};

TEST_F(ScreenTextTest, ScreenIsDrawnInLiberationMono)
{
    // Without the font installed Qt would quietly put another in its place, and the check of the
    // family below would tell about the machine, not about the screen.
    if (!QFontDatabase::hasFamily(QStringLiteral("Liberation Mono")))
        CANNOT_RUN("Liberation Mono is not installed (fonts-liberation2)");
    // QFontInfo tells which font was really matched, while QFont::family() would just repeat the
    // name asked for.
    const QFontInfo Drawn(Screen.font());
    EXPECT_EQ(Drawn.family(), QStringLiteral("Liberation Mono"));
    EXPECT_TRUE(Drawn.fixedPitch());
}

// Brackets nest: after two BeginUpdate calls the first EndUpdate still leaves one open, and the
// 200 rows must not reach the scroll bar until the second.
TEST_F(ScreenTextTest, UpdateBracketHoldsTheScreenUntilTheLastEnd)
{
    Show();
    QScrollBar* Bar = Screen.verticalScrollBar();
    Screen.Model().BeginUpdate();
    Screen.Model().BeginUpdate();
    for (int I = 0; I < 200; ++I)
        Screen.Model().Append("x");
    Screen.Model().SetCaret(Screen.Model().LineIndex(199));
    Screen.Model().EndUpdate();
    // Leaves time for a frame to come, so that a maximum still at 0 means the screen is held and
    // not merely late.
    QTest::qWait(100);
    EXPECT_EQ(Bar->maximum(), 0);
    Screen.Model().EndUpdate();
    EXPECT_TRUE(WaitUntil([&] { return Bar->maximum() > 0 && Bar->value() == Bar->maximum(); }));
}

TEST_F(ScreenTextTest, ScrollBarFollowsTheCaret)
{
    Show();
    QScrollBar* Bar = Screen.verticalScrollBar();
    for (int I = 0; I < 300; ++I)
        Screen.Model().Append("x");
    Screen.Model().SetCaret(Screen.Model().LineIndex(299));
    ASSERT_TRUE(WaitUntil([&] { return Bar->maximum() > 0 && Bar->value() == Bar->maximum(); }));
    Screen.Model().SetCaret(Screen.Model().LineIndex(3));
    // The bar counts in rows. Row 3 lies far above the view, and bringing the caret back in makes
    // its row the top one, so the value is 3.
    EXPECT_TRUE(WaitUntil([&] { return Bar->value() == 3; }));
}

// The view follows the newest row until the user scrolls away or holds a selection.
class FollowTest : public ScreenTextTest {
protected:
    // Tests start with 100 rows, the view at the bottom and the bar already there too; a bar still
    // catching up could otherwise undo the position a test sets.
    void SetUp() override
    {
        Show();
        AddRows(100);
        Settle();
        ASSERT_TRUE(Screen.AtBottom());
        // The scroll bar takes the screen's place a little later.
        QScrollBar* Bar = Screen.verticalScrollBar();
        ASSERT_TRUE(WaitUntil([&] { return Bar->maximum() > 0 && Bar->value() == Bar->maximum(); }));
    }
    // Rows as the renderer adds them: the caret goes to the newest.
    void AddRows(int Count)
    {
        for (int I = 0; I < Count; ++I) {
            Screen.Model().Append("row " + QByteArray::number(Screen.Model().LineCount()));
            // Column 3 is the one right after "row"; what matters to the view is that the caret's
            // row is the newest.
            Screen.Model().SetCaret(Screen.Model().LineIndex(Screen.Model().LineCount() - 1) + 3);
        }
    }
};

// Three states in turn: scrolled back to row 40, where 50 new rows must not move the view;
// following again after Ctrl+End; and following again after the bar itself is set to its maximum.
TEST_F(FollowTest, ViewScrolledBackStaysWhileRowsArriveAndFollowsAfterEnd)
{
    QScrollBar* Bar = Screen.verticalScrollBar();
    Bar->setValue(40);
    ASSERT_EQ(Screen.TopLine(), 40);
    AddRows(50);
    Settle();
    EXPECT_EQ(Screen.TopLine(), 40);
    EXPECT_FALSE(Screen.AtBottom());
    QTest::keyClick(&Screen, Qt::Key_End, Qt::ControlModifier);
    AddRows(1);
    Settle();
    EXPECT_TRUE(Screen.AtBottom());
    // The wheel or the bar brought back to the bottom does the same.
    Bar->setValue(10);
    // Reaching the maximum is enough to follow again, with no key pressed. The five rows added
    // next raise the maximum, so AtBottom holds afterwards only if the view went along.
    Bar->setValue(Bar->maximum());
    AddRows(5);
    Settle();
    EXPECT_TRUE(Screen.AtBottom());
}

// The selection is made at the bottom, where the view would otherwise follow. While it is held, 30
// rows change neither the top row nor the selected text.
TEST_F(FollowTest, HeldSelectionKeepsTheViewAndAClickLetsItFollow)
{
    const int Top = Screen.TopLine();
    DragOver(Screen, Screen.CellRect(Top + 2, 0).center(), Screen.CellRect(Top + 3, 2).center());
    const QString Selected = Screen.Model().SelectedText();
    ASSERT_FALSE(Selected.isEmpty());
    AddRows(30);
    Settle();
    EXPECT_EQ(Screen.TopLine(), Top);
    EXPECT_EQ(Screen.Model().SelectedText(), Selected);
    // A click without a drag empties the selection, and with nothing held the next row takes the
    // view back to the bottom.
    QTest::mouseClick(Screen.viewport(), Qt::LeftButton, {}, Screen.CellRect(Top + 1, 1).center());
    EXPECT_EQ(Screen.Model().SelLength(), 0);
    AddRows(1);
    Settle();
    EXPECT_TRUE(Screen.AtBottom());
}

TEST_F(FollowTest, HeldScrollBarHandleNeverJumps)
{
    QScrollBar* Bar = Screen.verticalScrollBar();
    Bar->setValue(20);
    // Stands for the user holding the handle. While it is down the bar's value must stay as it is,
    // or the handle would slip from under the mouse.
    Bar->setSliderDown(true);
    AddRows(200);
    Settle();
    // The bar is updated a little after the screen's frame, so settling alone could miss a late
    // jump.
    QTest::qWait(300);
    EXPECT_EQ(Bar->value(), 20);
    EXPECT_EQ(Screen.TopLine(), 20);
    // Letting go is no move either: the view stays on row 20 and does not catch up with the 200
    // new rows.
    Bar->setSliderDown(false);
    EXPECT_EQ(Screen.TopLine(), 20);
}

// A drag a few pixels above the rows reaches into the row above the top one, and brings it in.
TEST_F(FollowTest, DragAboveTheScreenSelectsIntoTheRowAbove)
{
    const int Top = Screen.TopLine();
    // The test needs a row above the top one to reach into.
    ASSERT_GT(Top, 0);
    DragOver(Screen, Screen.CellRect(Top + 1, 4).center(), QPoint(Screen.CellRect(Top, 4).center().x(), -3));
    // The drag goes upwards, so its end becomes the selection's start: column 4 of the row above
    // the old top.
    EXPECT_EQ(Screen.Model().SelStart(), Screen.Model().LineIndex(Top - 1) + 4);
    Settle();
    EXPECT_EQ(Screen.TopLine(), Top - 1);
}

// A drag held above or below the rows scrolls a row at a time while the mouse stays still, and
// stops when the button is let go.
TEST_F(FollowTest, DragHeldPastAnEdgeScrollsWithoutMoving)
{
    QWidget* Area = Screen.viewport();
    // Positions from one row's start to the next, so dividing a position by it gives the row. With
    // 70 cells the stride is 71, and column 4 of row 5 is 5 * 71 + 4 = 359, which gives 359 / 71 =
    // 5 again.
    const int Stride = Screen.Model().RowWidth() + 1;
    // Sends one move with the left button held. In a move event the button that caused it is
    // NoButton, and the held ones are in the next argument.
    const auto MoveTo = [&](const QPoint& To) {
        QMouseEvent Move(QEvent::MouseMove, QPointF(To), Area->mapToGlobal(QPointF(To)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Area, &Move);
    };
    const int Top = Screen.TopLine();
    QTest::mousePress(Area, Qt::LeftButton, {}, Screen.CellRect(Top + 2, 4).center());
    MoveTo(QPoint(Screen.CellRect(Top, 4).center().x(), -5));
    // One move was sent, so six rows can come only from scrolling that repeats by itself while the
    // mouse is still.
    EXPECT_TRUE(WaitUntil([&] { return Screen.TopLine() <= Top - 6; }));
    QTest::mouseRelease(Area, Qt::LeftButton, {}, QPoint(Screen.CellRect(Top, 4).center().x(), -5));
    Settle();
    const int Stopped = Screen.TopLine();
    // The selection has grown along with the scrolling: it starts in the row that is now at the
    // top.
    EXPECT_EQ(Screen.Model().SelStart() / Stride, Stopped);
    // Long enough for more rows to scroll by if the release had not ended the scrolling.
    QTest::qWait(200);
    EXPECT_EQ(Screen.TopLine(), Stopped);

    // Below the rows it goes down, towards the newest.
    const int From = Screen.TopLine();
    // The last pixel line still inside the viewport. The drag does not have to leave the widget
    // for the view to go down.
    const int Bottom = Area->height() - 1;
    QTest::mousePress(Area, Qt::LeftButton, {}, Screen.CellRect(From + 1, 4).center());
    MoveTo(QPoint(Screen.CellRect(From, 4).center().x(), Bottom));
    EXPECT_TRUE(WaitUntil([&] { return Screen.TopLine() >= From + 4; }));
    QTest::mouseRelease(Area, Qt::LeftButton, {}, QPoint(Screen.CellRect(From, 4).center().x(), Bottom));
}

// The wheel, the wheel over the bar and the page keys move the view from the rows in view,
// however many rows have come that no frame has shown yet.
TEST_F(FollowTest, WheelAndPageKeysMoveFromTheRowsInView)
{
    QScrollBar* Bar = Screen.verticalScrollBar();
    const int Page = Bar->pageStep();
    // A page must be longer than the three rows of a wheel notch, or the two kinds of step could
    // not be told apart.
    ASSERT_GT(Page, 3);
    const auto Wheel = [&](QWidget* Target, int Notches) {
        // Qt counts 120 units of angle for one notch of a usual wheel; positive turns go up,
        // towards older rows. The checks below expect three rows a notch.
        QWheelEvent Event(QPointF(5, 5), Target->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120 * Notches),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(Target, &Event);
    };
    int Top = Screen.TopLine();
    AddRows(500);
    // The case under test: the model has 500 rows more, but the view still shows the old ones. A
    // move counted from the new bottom would end hundreds of rows away.
    ASSERT_TRUE(Screen.FramePending());
    Wheel(Screen.viewport(), 1);
    // Checked before and after the frame: the move takes effect at once, and the pending frame
    // must not then carry the view to the newest row.
    EXPECT_EQ(Screen.TopLine(), Top - 3);
    Settle();
    EXPECT_EQ(Screen.TopLine(), Top - 3);

    Top = Screen.TopLine();
    AddRows(500);
    QTest::keyClick(&Screen, Qt::Key_PageUp);
    Settle();
    EXPECT_EQ(Screen.TopLine(), Top - Page);

    Top = Screen.TopLine();
    AddRows(500);
    Wheel(Bar, 2);
    Settle();
    // Two notches over the bar make 2 * 3 = 6 rows, the same step as over the rows themselves.
    EXPECT_EQ(Screen.TopLine(), Top - 6);

    Top = Screen.TopLine();
    AddRows(500);
    QTest::keyClick(&Screen, Qt::Key_PageDown);
    Wheel(Screen.viewport(), -1);
    Settle();
    // A page and one notch down add up, Page + 3 rows from the old top, though 500 more rows came
    // just before. The newest row is still far below, so the view does not start to follow.
    EXPECT_EQ(Screen.TopLine(), Top + Page + 3);
    EXPECT_FALSE(Screen.AtBottom());
}

// Shrinking and restoring keep the newest row at the bottom, whole, with nothing below it.
TEST_F(FollowTest, ResizeKeepsTheNewestRowInView)
{
    // Shrinks first, then grows beyond the starting size, then returns to it. Growing is where
    // blank space could open below the last row.
    for (const QSize& Size : {QSize(600, 90), QSize(600, 400), QSize(600, 200)}) {
        Screen.resize(Size);
        Settle();
        EXPECT_TRUE(Screen.AtBottom());
        const QImage Painted = PaintedScreen(Screen);
        // CellRect gives widget coordinates and the image has its own pixels, so the cell is
        // converted before it is compared with the image.
        const QRect Last = InImage(Painted, Screen.CellRect(Screen.Model().LineCount() - 1, 0));
        ASSERT_LE(Last.bottom(), Painted.height() - 1);
        EXPECT_FALSE(InkWithin(Painted, QRect(0, Last.top(), Painted.width(), Last.height())).isNull());
        // QRect::bottom() is the last pixel line inside the rectangle, so the area below the row
        // begins at bottom() + 1.
        EXPECT_TRUE(InkWithin(Painted, QRect(0, Last.bottom() + 1, Painted.width(), Painted.height())).isNull());
    }
}

TEST_F(FollowTest, TimeColumnStandsBeforeTheCellsAndIsCopied)
{
    const int Line = Screen.Model().LineCount() - 1;
    const QRect Plain = Screen.CellRect(Line, 0);
    Screen.Model().StampOnce(Line, QDateTime(QDate(2026, 5, 4), QTime(13, 2, 3, 4)).toMSecsSinceEpoch());
    Screen.SetTimesShown(true);
    // The times take 13 cells: the 12 characters of "13:02:03.004" and a blank after them.
    EXPECT_EQ(Screen.CellRect(Line, 0).left(), Plain.left() + 13 * Plain.width());
    Screen.Model().Select(Screen.Model().LineIndex(Line), Screen.Model().LineIndex(Line) + 6);
    // Emptied first, so that text left by an earlier copy cannot pass for this one.
    QApplication::clipboard()->clear();
    QTest::keyClick(&Screen, Qt::Key_Insert, Qt::ControlModifier);
    // The selection covers just the six cells of "row 99", yet the copy has the row's time in
    // front while times are shown.
    ExpectClipboard(QStringLiteral("13:02:03.004 row 99"));
    Settle();
    const QImage Painted = PaintedScreen(Screen);
    // The row may have moved up for the scroll bar that the wider rows brought.
    const QRect Times = Screen.CellRect(Line, -13);
    // Cells before the text have negative columns, so -13 is where the time starts. The width is
    // 12 cells, leaving out the blank that ends the column.
    EXPECT_FALSE(InkWithin(Painted, InImage(Painted, QRect(Times.left(), Times.top(), 12 * Plain.width(),
                                                           Plain.height()))).isNull());
    // The cells are picked with the mouse where they now stand.
    DragOver(Screen, Screen.CellRect(Line, 1).topLeft() + QPoint(1, 1), Screen.CellRect(Line, 4).bottomRight());
    // In "row 99" the cells 1 to 4 hold "o", "w", the blank and the first 9. A mouse position not
    // shifted by the times' 13 cells would pick others.
    EXPECT_EQ(Screen.Model().SelectedText(), QStringLiteral("ow 9"));
}

struct TKeyCase {
    const char* Name;
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    // What KeyPressed must give for the key, in order; empty when the key must send nothing.
    QList<char> Bytes;
};

// GoogleTest finds this overload by the argument's type and prints the case's name in messages,
// where it would otherwise dump the struct's raw bytes.
void PrintTo(const TKeyCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class KeyTest : public ScreenTextTest, public testing::WithParamInterface<TKeyCase> {};

TEST_P(KeyTest, TypedKeyGivesItsByteOrNothing)
{
    Show();
    const TKeyCase& Case = GetParam();
    const QList<char> Bytes = Typed([&] { QTest::keyClick(&Screen, Case.Key, Case.Modifiers); });
    EXPECT_EQ(Bytes, Case.Bytes);
    // Matters most for Tab, which Qt would normally use to move the focus to another widget.
    EXPECT_TRUE(Screen.hasFocus());
}

// Ctrl with a letter gives the low five bits of its code: C is 0x43, so 3, and F is 0x46, so 6.
// The bracket, 0x5B, gives 27, the same byte as Escape. End and Ctrl+Insert send nothing, as they
// are commands to the screen or plain navigation.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTest,
    testing::Values(TKeyCase{"Letter", Qt::Key_A, Qt::NoModifier, {'a'}},
                    TKeyCase{"CtrlC", Qt::Key_C, Qt::ControlModifier, {3}},
                    TKeyCase{"CtrlBracket", Qt::Key_BracketLeft, Qt::ControlModifier, {27}},
                    TKeyCase{"Enter", Qt::Key_Return, Qt::NoModifier, {13}},
                    TKeyCase{"Backspace", Qt::Key_Backspace, Qt::NoModifier, {8}},
                    TKeyCase{"Tab", Qt::Key_Tab, Qt::NoModifier, {9}},
                    TKeyCase{"Escape", Qt::Key_Escape, Qt::NoModifier, {27}},
                    TKeyCase{"CtrlF", Qt::Key_F, Qt::ControlModifier, {6}},
                    TKeyCase{"FunctionKey", Qt::Key_F2, Qt::NoModifier, {}},
                    TKeyCase{"End", Qt::Key_End, Qt::NoModifier, {}},
                    TKeyCase{"Arrow", Qt::Key_Up, Qt::NoModifier, {}},
                    TKeyCase{"AltDigit", Qt::Key_1, Qt::AltModifier, {}},
                    TKeyCase{"CtrlInsert", Qt::Key_Insert, Qt::ControlModifier, {}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(ScreenTextTest, PolishLettersGoAsTheirCodePageBytes)
{
    Show();
    const QList<char> Bytes = Typed([&] {
        for (const QChar Char : QStringLiteral("ął€")) {
            // The key code is 0, so the byte can come only from the event's text, as with letters
            // that have no key of their own.
            QKeyEvent Press(QEvent::KeyPress, 0, Qt::NoModifier, QString(Char));
            QApplication::sendEvent(&Screen, &Press);
        }
    });
    // The letters' places in Windows-1250. The casts are needed because these values do not fit a
    // signed char and braces refuse to narrow them.
    EXPECT_EQ(Bytes, (QList<char>{char(0xB9), char(0xB3), char(0x80)}));
}

TEST_F(ScreenTextTest, CtrlInsertCopiesTheSelection)
{
    Show();
    Screen.Model().Append("hello world");
    // Takes the start and the end, not a length: positions 6 up to but not including 11 are
    // "world".
    Screen.Model().Select(6, 11);
    QApplication::clipboard()->clear();
    QTest::keyClick(&Screen, Qt::Key_Insert, Qt::ControlModifier);
    ExpectClipboard(QStringLiteral("world"));
}

TEST_F(ScreenTextTest, MouseDragSelectsAcrossLines)
{
    Show();
    Screen.Model().Append("first");
    Screen.Model().Append("second");
    DragOver(Screen, Screen.CellRect(0, 2).topLeft() + QPoint(1, 1), Screen.CellRect(1, 2).bottomRight());
    // The blank cells after "first" are not copied: the row gives "rst" and a line break, not
    // blanks up to column 69. Both end cells belong to the selection.
    EXPECT_EQ(Screen.Model().SelectedText(), QStringLiteral("rst\nsec"));
}

TEST_F(ScreenTextTest, ContextMenuCopiesAndSelectsAll)
{
    Screen.Model().Append("one");
    Screen.Model().Append("two");
    QMenu* Menu = Screen.CreateContextMenu(&Screen);
    const QList<QAction*> Items = Menu->actions();
    ASSERT_EQ(Items.size(), 2);
    EXPECT_EQ(Items[0]->text(), QStringLiteral("Kopiuj"));
    EXPECT_EQ(Items[1]->text(), QStringLiteral("Zaznacz wszystko"));
    // Nothing is selected yet, so there is nothing to copy.
    EXPECT_FALSE(Items[0]->isEnabled());
    Items[1]->trigger();
    EXPECT_EQ(Screen.Model().SelStart(), 0);
    // Two strides of 71 less the position after the last row: 141. The selection covers whole
    // rows, with the blank cells after the texts.
    EXPECT_EQ(Screen.Model().SelLength(), 2 * (Width + 1) - 1);
    delete Menu;

    // A new menu, since whether copying is possible is looked at on a menu made after the
    // selection.
    Menu = Screen.CreateContextMenu(&Screen);
    ASSERT_TRUE(Menu->actions()[0]->isEnabled());
    Menu->actions()[0]->trigger();
    // Though 141 positions are selected, the copy has just the texts, without the blanks that fill
    // the rows.
    ExpectClipboard(QStringLiteral("one\ntwo"));
    delete Menu;
}

// Rows holding every byte value, the ones without a plain glyph among them: the soft hyphen
// 0xAD, the five bytes Windows-1250 leaves undefined, the per mille sign 0x89 and the trade mark
// 0x99, control characters, and letters that come from other fonts where the screen's has none.
struct TGridRow {
    const char* Name;
    QByteArray Bytes;
};

void PrintTo(const TGridRow& Row, std::ostream* Out)
{
    *Out << Row.Name;
}

QByteArray ByteRange(int From, int Count)
{
    QByteArray Bytes;
    // The counter is an int and not a byte: for 0xC0 and 64 bytes the loop ends at 256, which a
    // byte could never reach.
    for (int B = From; B < From + Count; ++B)
        Bytes.append(char(B));
    return Bytes;
}

// The four ranges of 64 cover the 256 byte values once each, and each fits in a row of 70. The
// last row repeats 16 bytes five times, 80 in all, and is cut to 70 to fill the width up to its
// last cell.
const TGridRow GridRows[] = {
    {"Bytes00To3F", ByteRange(0x00, 64)},
    {"Bytes40To7F", ByteRange(0x40, 64)},
    {"Bytes80ToBF", ByteRange(0x80, 64)},
    {"BytesC0ToFF", ByteRange(0xC0, 64)},
    {"NoGlyphsBetweenWideLettersFullWidth",
     QByteArray("W\xAD" "M\x81" "W\x83" "\x89\x88" "\x99\x90" "W\x98" "\x7F\xA0" "\x8C\x9F").repeated(5).left(Width)},
};

class GridTest : public ScreenTextTest, public testing::WithParamInterface<TGridRow> {
protected:
    // The row under test on line 0; the caret waits on line 1, out of the way.
    void SetUp() override
    {
        Show();
        Screen.Model().Append(GetParam().Bytes);
        Screen.Model().Append("");
        Screen.Model().SetCaret(Screen.Model().LineIndex(1));
        Settle();
    }
};

TEST_P(GridTest, EveryByteIsDrawnInsideItsOwnCell)
{
    ExpectEveryCellInItsColumn(Screen, 0);
}

TEST_P(GridTest, DraggingOverColumnsCopiesExactlyTheirBytes)
{
    const int Last = GetParam().Bytes.size() - 1;
    // The whole row, its first cell alone, its last cell alone, and two stretches inside it. Last
    // is 63 for the byte ranges and 69 for the full-width row, so the last stretch ends at 60 or
    // 66; a shorter row than these would need other columns.
    for (const auto& [From, To] : {std::pair{0, Last}, {0, 0}, {Last, Last}, {7, 20}, {40, Last - 3}})
        ExpectDragCopiesColumns(Screen, 0, From, To);
}

INSTANTIATE_TEST_SUITE_P(Rows, GridTest, testing::ValuesIn(GridRows),
                         [](const auto& Info) { return std::string(Info.param.Name); });

struct TCaretRow {
    const char* Name;
    QByteArray Text;
};

class CaretTest : public ScreenTextTest, public testing::WithParamInterface<TCaretRow> {};

// Finds the caret by painting the row twice, with and without the focus, and taking the box around
// the pixels that differ. Nothing else may change between the two images.
TEST_P(CaretTest, CaretStandsRightAfterTheLastCharacter)
{
    const QByteArray& Text = GetParam().Text;
    Show();
    Screen.Model().Append(Text);
    Screen.Model().SetCaret(Text.size());
    Settle();
    const QImage WithCaret = PaintedScreen(Screen);
    Screen.clearFocus();
    Settle();
    const QImage Without = PaintedScreen(Screen);
    QRect Caret;
    for (int Y = 0; Y < WithCaret.height(); ++Y)
        for (int X = 0; X < WithCaret.width(); ++X)
            if (WithCaret.pixel(X, Y) != Without.pixel(X, Y))
                Caret |= QRect(X, Y, 1, 1);
    const QRect LastCell = InImage(Without, Screen.CellRect(0, Text.size() - 1));
    // The strip runs across the whole image. Nothing is drawn after the text, so the right edge of
    // its ink belongs to the last character.
    const QRect Ink = InkWithin(Without, QRect(0, LastCell.top(), Without.width(), LastCell.height()));
    ASSERT_FALSE(Caret.isNull());
    ASSERT_FALSE(Ink.isNull());
    EXPECT_EQ(Caret.top(), LastCell.top());
    EXPECT_EQ(Caret.height(), LastCell.height());
    // The measures below are in image pixels, so one pixel of the widget is scaled by the ratio
    // first.
    const int Pixel = qRound(Without.devicePixelRatio());
    EXPECT_LE(Caret.width(), 2 * Pixel);
    // No cell's width between the last character's ink and the caret, nor more than a pixel's
    // overlap.
    EXPECT_GE(Caret.left(), Ink.right() - Pixel + 1);
    EXPECT_LT(Caret.left() - Ink.right(), LastCell.width() / 2);
    // Together with the next check this keeps the caret between the middle of the last cell and
    // one pixel past its right edge, however narrow the last character's ink is.
    EXPECT_GE(Caret.left(), LastCell.left() + LastCell.width() / 2);
    EXPECT_LE(Caret.right(), LastCell.right() + 1);
}

// Rows of 64, 70 and 3 characters. The 70 leave no free cell for the caret to stand in, and the
// bytes above 0x7F would push it sideways if their glyphs were drawn at their own widths.
INSTANTIATE_TEST_SUITE_P(
    Rows, CaretTest,
    testing::Values(TCaretRow{"FullTextRow", QByteArray("MW\x89\x99\xA5\x8CQ").repeated(10).left(63) + "W"},
                    TCaretRow{"WholeRow", QByteArray("MW\x89\x99\xA5\x8CQ").repeated(10)},
                    TCaretRow{"ShortRow", "a\x89W"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Records what the screen repaints.
class PaintTest : public ScreenTextTest {
protected:
    void SetUp() override
    {
        Show();
        for (int I = 0; I < 100; ++I)
            Screen.Model().Append("line " + QByteArray::number(I));
        Screen.Model().SetCaret(Screen.Model().LineIndex(99) + 7);
        Settle();
        // Installed once the first frames are over, so their painting is not counted. A scroll
        // area paints its contents on the viewport, so that is the widget to watch.
        Screen.viewport()->installEventFilter(&Recorder);
        Recorder.Painted = QRegion();
        Recorder.Events = 0;
    }
    struct TRecorder : QObject {
        bool eventFilter(QObject*, QEvent* Event) override
        {
            if (Event->type() == QEvent::Paint) {
                ++Events;
                Painted += static_cast<QPaintEvent*>(Event)->region();
            }
            // The event goes on to the screen; true would swallow it, and the rows would not be
            // drawn.
            return false;
        }
        QRegion Painted;
        int Events = 0;
    } Recorder;
};

// The rows are given the text they already hold and the caret its own position, in and out of an
// update bracket. A frame has to compare what it shows and not just note that something was set.
TEST_F(PaintTest, FrameThatChangesNothingPaintsNothing)
{
    Screen.Model().SetLine(99, "line 99");
    Screen.Model().SetCaret(Screen.Model().Caret());
    Screen.Model().BeginUpdate();
    Screen.Model().SetLine(50, "line 50");
    Screen.Model().EndUpdate();
    Settle();
    EXPECT_EQ(Recorder.Events, 0);
    EXPECT_TRUE(Recorder.Painted.isEmpty());
}

TEST_F(PaintTest, AppendedRowRepaintsThatRowAndWhatScrolledIn)
{
    // Taken before the append, since CellRect answers for the current scroll position and row 99
    // is about to move up.
    const QRect OldCaret = Screen.CellRect(99, 7);
    Screen.Model().Append("line 100");
    Screen.Model().SetCaret(Screen.Model().LineIndex(100) + 8);
    Settle();
    QWidget* Area = Screen.viewport();
    const QRect NewRow = Screen.CellRect(100, 0);
    // Scrolled by one row: the new row is the last whole one.
    ASSERT_EQ(Screen.CellRect(99, 0).top(), OldCaret.top() - NewRow.height());
    ASSERT_LE(NewRow.bottom(), Area->height() - 1);
    // The new row down to the bottom edge, and the caret's old place one row higher now.
    QRegion Allowed(QRect(0, NewRow.top(), Area->width(), Area->height() - NewRow.top()));
    // The caret's pixels move up with the scrolled rows, so they have to be wiped one row higher.
    // Two pixels on each side leave room for its width.
    Allowed += OldCaret.translated(0, -NewRow.height()).adjusted(-2, 0, 2, 0);
    EXPECT_GT(Recorder.Events, 0);
    // What was painted less what was allowed must leave nothing. The rows that merely moved up are
    // not to be drawn again.
    EXPECT_TRUE((Recorder.Painted - Allowed).isEmpty())
        << "painted outside: " << (Recorder.Painted - Allowed).boundingRect().top() << ".."
        << (Recorder.Painted - Allowed).boundingRect().bottom();
    // And it shows the new row where it belongs.
    const QImage Painted = PaintedScreen(Screen);
    EXPECT_FALSE(InkWithin(Painted, InImage(Painted, Screen.CellRect(100, 0))).isNull());
}

// With the view at the end of 100 rows, row 3 is far above it, so its new text must not cause a
// single paint event.
TEST_F(PaintTest, RowChangedOutOfViewPaintsNothing)
{
    Screen.Model().SetLine(3, "changed");
    Settle();
    EXPECT_EQ(Recorder.Events, 0);
}

} // namespace
