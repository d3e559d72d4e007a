// The screen control: fixed rows of bytes, offsets and the caret, the update bracket, the
// capacity bound, typed keys, mouse selection and copying; the grid of cells as painted, and
// what a frame repaints.
#include "screen/ScreenText.h"
#include "support/CannotRun.h"
#include "support/ScreenImage.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Cells per row in these tests. A row takes Width + 1 = 71 offsets, the extra one being its line
// break.
constexpr int Width = 70;

QByteArray Padded(const QByteArray& Text)
{
    return Text + QByteArray(Width - Text.size(), ' ');
}

// Holds the control by value, so each test starts with an empty screen and no parent form.
class ScreenTextTest : public testing::Test {
protected:
    // For tests that need painting, scrolling, keys or the mouse. The window has to be active
    // before setFocus can give the control keyboard focus.
    void Show()
    {
        Screen.resize(600, 200);
        Screen.show();
        Screen.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Screen));
        Screen.setFocus();
    }
    void Settle() { SettleScreen(Screen); }
    // Runs Keys and returns the bytes that KeyPressed reported meanwhile, in order; an empty list
    // means that nothing was sent.
    QList<char> Typed(const std::function<void()>& Keys)
    {
        QList<char> Bytes;
        const auto Connection =
            QObject::connect(&Screen, &TScreenText::KeyPressed, [&](char Key) { Bytes.append(Key); });
        Keys();
        // The lambda holds a reference to the local Bytes, so the connection must be gone before
        // this function returns.
        QObject::disconnect(Connection);
        return Bytes;
    }

    TScreenText Screen{nullptr, Width};
};

// A short text is filled with blanks, 100 characters are cut to 70, and replacing a row's text
// pads it again.
TEST_F(ScreenTextTest, RowsKeepTheirWidth)
{
    Screen.Append("abc");
    Screen.Append(QByteArray(100, 'x'));
    Screen.SetLine(0, "de");
    EXPECT_EQ(Screen.LineCount(), 2);
    EXPECT_EQ(Screen.Line(0), Padded("de"));
    EXPECT_EQ(Screen.Line(1), QByteArray(Width, 'x'));
}

TEST_F(ScreenTextTest, ScreenIsDrawnInLiberationMono)
{
    if (!QFontDatabase::hasFamily(QStringLiteral("Liberation Mono")))
        CANNOT_RUN("Liberation Mono is not installed (fonts-liberation2)");
    // QFontInfo describes the font really in use, not the one asked for, so a substitute would be
    // noticed here.
    const QFontInfo Drawn(Screen.font());
    EXPECT_EQ(Drawn.family(), QStringLiteral("Liberation Mono"));
    EXPECT_TRUE(Drawn.fixedPitch());
}

// Row 2 begins at 2 * 71 = 142. An offset beyond the text is held to 3 * 71 - 1 = 212, which is
// the place after the last cell of row 2, hence column 70.
TEST_F(ScreenTextTest, OffsetsCountOneBreakAfterEveryRow)
{
    for (int I = 0; I < 3; ++I)
        Screen.Append("line");
    EXPECT_EQ(Screen.LineIndex(0), 0);
    EXPECT_EQ(Screen.LineIndex(2), 2 * (Width + 1));
    Screen.SetSelStart(Screen.LineIndex(1) + 5);
    EXPECT_EQ(Screen.CaretLine(), 1);
    EXPECT_EQ(Screen.CaretColumn(), 5);
    Screen.SetSelStart(1000000);
    EXPECT_EQ(Screen.SelStart(), 3 * (Width + 1) - 1);
    EXPECT_EQ(Screen.CaretColumn(), Width);
}

// Replacement writes over cells and shifts nothing: "Z" takes the place of "c" and the caret moves
// to 3. From the last cell, offset 69, "xyz" has room for "x" alone; the rest is dropped and must
// not spill into the next row.
TEST_F(ScreenTextTest, ReplacingTheSelectionOverwritesCellsInPlace)
{
    Screen.Append("abcdef");
    Screen.Append("second");
    Screen.SetSelStart(2);
    Screen.SetSelLength(1);
    EXPECT_EQ(Screen.SelectedText(), QStringLiteral("c"));
    Screen.ReplaceSel("Z");
    EXPECT_EQ(Screen.Line(0), Padded("abZdef"));
    EXPECT_EQ(Screen.Line(1), Padded("second"));
    EXPECT_EQ(Screen.SelStart(), 3);
    EXPECT_EQ(Screen.SelLength(), 0);
    Screen.SetSelStart(Width - 1);
    Screen.ReplaceSel("xyz");
    EXPECT_EQ(Screen.Line(0).right(1), QByteArray("x"));
    EXPECT_EQ(Screen.Line(1), Padded("second"));
}

TEST_F(ScreenTextTest, BytesArePaintedAndCopiedThroughWindows1250)
{
    Screen.Append("\xB9\xE6\xEA\x9C");
    Screen.SelectAll();
    // The selection spans the whole padded row, so just the four letters are compared.
    EXPECT_EQ(Screen.SelectedText().left(4), QStringLiteral("ąćęś"));
}

// Rows may be dropped several at a time, so the test accepts a count from 150 to 160. The content
// is exact all the same: with 155 rows left, row 0 would have to read 1000 - 155 = 845 and the
// last one 999, with no gap between.
TEST_F(ScreenTextTest, OldestLinesGoInChunksPastTheCapacity)
{
    Screen.SetCapacity(160);
    for (int I = 0; I < 1000; ++I)
        Screen.Append(QByteArray::number(I));
    EXPECT_LE(Screen.LineCount(), 160);
    EXPECT_GE(Screen.LineCount(), 150);
    const int Count = Screen.LineCount();
    EXPECT_EQ(Screen.Line(Count - 1), Padded("999"));
    for (int I = 0; I < Count; ++I)
        ASSERT_EQ(Screen.Line(I), Padded(QByteArray::number(1000 - Count + I)));
}

// The 33rd row pushes old ones out, so the caret's row number and offset must fall by as much as
// was removed. Otherwise it would end up on another text than "31".
TEST_F(ScreenTextTest, CaretStaysOnItsTextWhenOldLinesGo)
{
    Screen.SetCapacity(32);
    for (int I = 0; I < 32; ++I)
        Screen.Append(QByteArray::number(I));
    Screen.SetSelStart(Screen.LineIndex(31) + 1);
    Screen.Append("32");
    ASSERT_LT(Screen.LineCount(), 33);
    EXPECT_EQ(Screen.Line(Screen.CaretLine()), Padded("31"));
    EXPECT_EQ(Screen.CaretColumn(), 1);
}

// Lowering the limit trims at once, without waiting for the next row: of 0 to 99 the rows 90 to 99
// remain.
TEST_F(ScreenTextTest, LoweringTheCapacityKeepsTheNewestLines)
{
    for (int I = 0; I < 100; ++I)
        Screen.Append(QByteArray::number(I));
    Screen.SetCapacity(10);
    EXPECT_EQ(Screen.LineCount(), 10);
    EXPECT_EQ(Screen.Line(0), Padded("90"));
    // The control must still accept rows after such a trim.
    Screen.Append("100");
    EXPECT_EQ(Screen.Line(Screen.LineCount() - 1), Padded("100"));
}

TEST_F(ScreenTextTest, ClearRemovesEveryLine)
{
    Screen.Append("a");
    Screen.SetSelStart(1);
    Screen.Clear();
    EXPECT_EQ(Screen.LineCount(), 0);
    EXPECT_EQ(Screen.SelStart(), 0);
}

// Brackets nest, and the scroll bar may change just when the outer one closes.
TEST_F(ScreenTextTest, UpdateBracketHoldsTheScreenUntilTheLastEnd)
{
    Show();
    QScrollBar* Bar = Screen.verticalScrollBar();
    Screen.BeginUpdate();
    Screen.BeginUpdate();
    for (int I = 0; I < 200; ++I)
        Screen.Append("x");
    Screen.SetSelStart(Screen.LineIndex(199));
    Screen.EndUpdate();
    // Runs the event loop, so an update wrongly scheduled by the inner EndUpdate would have time
    // to show.
    QTest::qWait(100);
    EXPECT_EQ(Bar->maximum(), 0);
    Screen.EndUpdate();
    // The caret is on the last row, so the bar must go to its end once the screen is released.
    EXPECT_TRUE(WaitUntil([&] { return Bar->maximum() > 0 && Bar->value() == Bar->maximum(); }));
}

// The bar counts in rows. Going down, the caret on the last row brings it to the maximum; going
// back up, the view moves until row 3 is the top one, so the value is 3.
TEST_F(ScreenTextTest, ScrollBarFollowsTheCaret)
{
    Show();
    QScrollBar* Bar = Screen.verticalScrollBar();
    for (int I = 0; I < 300; ++I)
        Screen.Append("x");
    Screen.SetSelStart(Screen.LineIndex(299));
    ASSERT_TRUE(WaitUntil([&] { return Bar->maximum() > 0 && Bar->value() == Bar->maximum(); }));
    Screen.SetSelStart(Screen.LineIndex(3));
    EXPECT_TRUE(WaitUntil([&] { return Bar->value() == 3; }));
}

// One key press and the bytes it must send. An empty Bytes means that the key sends nothing.
struct TKeyCase {
    const char* Name;
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    QList<char> Bytes;
};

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
    // Tab is the case that matters here: it has to send 9 instead of moving the focus to another
    // widget.
    EXPECT_TRUE(Screen.hasFocus());
}

// Control keeps the low five bits of the character: 'C' is 0x43 and gives 3, '[' is 0x5B and gives
// 27. Enter sends CR alone, without LF. Ctrl+Insert sends nothing, being the copy key.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTest,
    testing::Values(TKeyCase{"Letter", Qt::Key_A, Qt::NoModifier, {'a'}},
                    TKeyCase{"CtrlC", Qt::Key_C, Qt::ControlModifier, {3}},
                    TKeyCase{"CtrlBracket", Qt::Key_BracketLeft, Qt::ControlModifier, {27}},
                    TKeyCase{"Enter", Qt::Key_Return, Qt::NoModifier, {13}},
                    TKeyCase{"Backspace", Qt::Key_Backspace, Qt::NoModifier, {8}},
                    TKeyCase{"Tab", Qt::Key_Tab, Qt::NoModifier, {9}},
                    TKeyCase{"Escape", Qt::Key_Escape, Qt::NoModifier, {27}},
                    TKeyCase{"FunctionKey", Qt::Key_F2, Qt::NoModifier, {}},
                    TKeyCase{"Arrow", Qt::Key_Up, Qt::NoModifier, {}},
                    TKeyCase{"AltDigit", Qt::Key_1, Qt::AltModifier, {}},
                    TKeyCase{"CtrlInsert", Qt::Key_Insert, Qt::ControlModifier, {}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// The events carry key code 0, so the byte has to be worked out from their text. The Windows-1250
// values are 0xB9, 0xB3 and 0x80.
TEST_F(ScreenTextTest, PolishLettersGoAsTheirCodePageBytes)
{
    Show();
    const QList<char> Bytes = Typed([&] {
        for (const QChar Char : QStringLiteral("ął€")) {
            QKeyEvent Press(QEvent::KeyPress, 0, Qt::NoModifier, QString(Char));
            QApplication::sendEvent(&Screen, &Press);
        }
    });
    EXPECT_EQ(Bytes, (QList<char>{char(0xB9), char(0xB3), char(0x80)}));
}

TEST_F(ScreenTextTest, CtrlInsertCopiesTheSelection)
{
    Show();
    Screen.Append("hello world");
    Screen.SetSelStart(6);
    Screen.SetSelLength(5);
    // Emptied first, so text left by an earlier test cannot pass for the copy.
    QApplication::clipboard()->clear();
    QTest::keyClick(&Screen, Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("world"));
}

// The press falls just inside cell 2 of row 0 and the release on the last pixel of cell 2 of row
// 1, and both cells count. Row 0 gives "rst" and its 65 trailing blanks, then comes one line break
// and "sec".
TEST_F(ScreenTextTest, MouseDragSelectsAcrossLines)
{
    Show();
    Screen.Append("first");
    Screen.Append("second");
    DragOver(Screen, Screen.CellRect(0, 2).topLeft() + QPoint(1, 1), Screen.CellRect(1, 2).bottomRight());
    EXPECT_EQ(Screen.SelectedText(),
              QStringLiteral("rst") + QString(Width - 5, QLatin1Char(' ')) + QStringLiteral("\nsec"));
}

TEST_F(ScreenTextTest, ContextMenuCopiesAndSelectsAll)
{
    Screen.Append("one");
    Screen.Append("two");
    QMenu* Menu = Screen.CreateContextMenu(&Screen);
    const QList<QAction*> Items = Menu->actions();
    ASSERT_EQ(Items.size(), 2);
    EXPECT_EQ(Items[0]->text(), QStringLiteral("Kopiuj"));
    EXPECT_EQ(Items[1]->text(), QStringLiteral("Zaznacz wszystko"));
    // Nothing is selected yet, so there is nothing to copy.
    EXPECT_FALSE(Items[0]->isEnabled());
    Items[1]->trigger();
    EXPECT_EQ(Screen.SelStart(), 0);
    // Two rows of 70 cells and the single break between them make 141; the break after the last
    // row is not selected.
    EXPECT_EQ(Screen.SelLength(), 2 * (Width + 1) - 1);
    delete Menu;

    // A second menu, created now that a selection exists, must offer the copy item. The copied
    // text keeps the trailing blanks of both rows.
    Menu = Screen.CreateContextMenu(&Screen);
    ASSERT_TRUE(Menu->actions()[0]->isEnabled());
    Menu->actions()[0]->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(),
              QString::fromLatin1(Padded("one") + "\n" + Padded("two")));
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

// Counting in int lets the range end at 0xC0 + 64 = 256, which does not fit in a byte.
QByteArray ByteRange(int From, int Count)
{
    QByteArray Bytes;
    for (int B = From; B < From + Count; ++B)
        Bytes.append(char(B));
    return Bytes;
}

// The first four rows cover the 256 byte values once, 64 to a row. The last repeats 16 bytes five
// times and cuts the 80 to the full 70 cells, setting bytes without plain glyphs beside wide
// letters.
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
        Screen.Append(GetParam().Bytes);
        Screen.Append("");
        // A caret on row 0 would be drawn among the cells that the tests examine.
        Screen.SetSelStart(Screen.LineIndex(1));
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
    // The whole row, its first and last cell alone, and two inner stretches. The last stretch is
    // 40 to 60 in a row of 64 bytes and 40 to 66 in the full one.
    for (const auto& [From, To] : {std::pair{0, Last}, {0, 0}, {Last, Last}, {7, 20}, {40, Last - 3}})
        ExpectDragCopiesColumns(Screen, 0, From, To);
}

INSTANTIATE_TEST_SUITE_P(Rows, GridTest, testing::ValuesIn(GridRows),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Text for row 0, with the caret set right behind it: at 64, at 70 where no cell follows, and at
// 3.
struct TCaretRow {
    const char* Name;
    QByteArray Text;
};

class CaretTest : public ScreenTextTest, public testing::WithParamInterface<TCaretRow> {};

// Finds the caret by comparing two pictures of the same screen, one with focus and one without.
// The box around the pixels that differ is the caret, which is then measured against the last cell
// and the ink in it.
TEST_P(CaretTest, CaretStandsRightAfterTheLastCharacter)
{
    const QByteArray& Text = GetParam().Text;
    Show();
    Screen.Append(Text);
    Screen.SetSelStart(Text.size());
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
    // Looks across the whole row; the cells after Text are blank, so the right edge of the ink
    // belongs to the last character.
    const QRect Ink = InkWithin(Without, QRect(0, LastCell.top(), Without.width(), LastCell.height()));
    // With either rectangle missing, the comparisons below would measure nothing.
    ASSERT_FALSE(Caret.isNull());
    ASSERT_FALSE(Ink.isNull());
    EXPECT_EQ(Caret.top(), LastCell.top());
    EXPECT_EQ(Caret.height(), LastCell.height());
    // The pictures are in device pixels, so a tolerance of one screen pixel has to be scaled.
    const int Pixel = qRound(Without.devicePixelRatio());
    EXPECT_LE(Caret.width(), 2 * Pixel);
    // No cell's width between the last character's ink and the caret, nor more than a pixel's
    // overlap.
    EXPECT_GE(Caret.left(), Ink.right() - Pixel + 1);
    // With a cell 8 pixels wide, the caret must begin less than 4 pixels after the right edge of
    // the ink.
    EXPECT_LT(Caret.left() - Ink.right(), LastCell.width() / 2);
    EXPECT_GE(Caret.left(), LastCell.left() + LastCell.width() / 2);
    // The caret may pass the edge of the last cell by one pixel at the most, also in a full row.
    EXPECT_LE(Caret.right(), LastCell.right() + 1);
}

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
            Screen.Append("line " + QByteArray::number(I));
        Screen.SetSelStart(Screen.LineIndex(99) + 7);
        Settle();
        // Installed after settling, so the painting done to show and fill the screen is not
        // counted.
        Screen.viewport()->installEventFilter(&Recorder);
        Recorder.Painted = QRegion();
        Recorder.Events = 0;
    }
    // Adds up the regions of the viewport's paint events, so that a test can check both whether
    // and where something was painted.
    struct TRecorder : QObject {
        bool eventFilter(QObject*, QEvent* Event) override
        {
            if (Event->type() == QEvent::Paint) {
                ++Events;
                Painted += static_cast<QPaintEvent*>(Event)->region();
            }
            // Returning false passes the event on, and the viewport still paints itself.
            return false;
        }
        QRegion Painted;
        int Events = 0;
    } Recorder;
};

// Writes a visible row, the caret and a row within an update bracket, with the values they already
// have. Repainting has to depend on a real change, not on a call having been made.
TEST_F(PaintTest, FrameThatChangesNothingPaintsNothing)
{
    Screen.SetLine(99, "line 99");
    Screen.SetSelStart(Screen.SelStart());
    Screen.BeginUpdate();
    Screen.SetLine(50, "line 50");
    Screen.EndUpdate();
    Settle();
    EXPECT_EQ(Recorder.Events, 0);
    EXPECT_TRUE(Recorder.Painted.isEmpty());
}

TEST_F(PaintTest, AppendedRowRepaintsThatRowAndWhatScrolledIn)
{
    // Taken before the append, because CellRect follows the scrolling and would give a higher
    // place afterwards.
    const QRect OldCaret = Screen.CellRect(99, 7);
    Screen.Append("line 100");
    Screen.SetSelStart(Screen.LineIndex(100) + 8);
    Settle();
    QWidget* Area = Screen.viewport();
    const QRect NewRow = Screen.CellRect(100, 0);
    // Scrolled by one row: the new row is the last whole one.
    ASSERT_EQ(Screen.CellRect(99, 0).top(), OldCaret.top() - NewRow.height());
    // The new row must be wholly visible, or the strip allowed below would not cover it.
    ASSERT_LE(NewRow.bottom(), Area->height() - 1);
    // The new row down to the bottom edge, and the caret's old place one row higher now.
    QRegion Allowed(QRect(0, NewRow.top(), Area->width(), Area->height() - NewRow.top()));
    // Scrolling moves the pixels already painted, so the old caret has to be erased one row higher
    // than where it was drawn. Two pixels on either side leave room for its width.
    Allowed += OldCaret.translated(0, -NewRow.height()).adjusted(-2, 0, 2, 0);
    // Without this check a screen that painted nothing would pass the next one, as an empty region
    // lies inside any other.
    EXPECT_GT(Recorder.Events, 0);
    EXPECT_TRUE((Recorder.Painted - Allowed).isEmpty())
        << "painted outside: " << (Recorder.Painted - Allowed).boundingRect().top() << ".."
        << (Recorder.Painted - Allowed).boundingRect().bottom();
    // And it shows the new row where it belongs.
    const QImage Painted = PaintedScreen(Screen);
    // Staying within the allowed region does not prove that the text was drawn; ink in the first
    // cell of row 100 does.
    EXPECT_FALSE(InkWithin(Painted, InImage(Painted, Screen.CellRect(100, 0))).isNull());
}

// Unlike the frame above, the text of row 3 really changes. With the caret on row 99 that row is
// scrolled out of sight, so no paint event may follow.
TEST_F(PaintTest, RowChangedOutOfViewPaintsNothing)
{
    Screen.SetLine(3, "changed");
    Settle();
    EXPECT_EQ(Recorder.Events, 0);
}

} // namespace
