// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The screen's model without a widget: rows, stamps, caret, selection, hit-testing in cells, the
// capacity bound; the renderer's ASCII and HEX rules driving it; search; copy; the rows in view.
#include "screen/Renderer.h"
#include "screen/Screen.h"
#include "screen/ScreenCopy.h"
#include "screen/Search.h"
#include "screen/ViewPosition.h"
#include "support/ScreenRows.h"

#include <QDateTime>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

QByteArray Padded(const QByteArray& Text)
{
    return Text + QByteArray(LineWidth - Text.size(), ' ');
}

QList<QByteArray> Lines(const TScreen& Screen)
{
    QList<QByteArray> All;
    for (int I = 0; I < Screen.LineCount(); ++I)
        All.append(Screen.Line(I));
    return All;
}

TEST(ScreenModel, RowsKeepTheirWidth)
{
    TScreen Screen;
    Screen.Append("abc");
    Screen.Append(QByteArray(100, 'x'));
    Screen.SetLine(0, "de");
    EXPECT_EQ(Screen.LineCount(), 2);
    EXPECT_EQ(Screen.Line(0), Padded("de"));
    EXPECT_EQ(Screen.Line(1), QByteArray(LineWidth, 'x'));
}

TEST(ScreenModel, OffsetsCountOneBreakAfterEveryRow)
{
    TScreen Screen;
    for (int I = 0; I < 3; ++I)
        Screen.Append("line");
    EXPECT_EQ(Screen.LineIndex(0), 0);
    EXPECT_EQ(Screen.LineIndex(2), 2 * (LineWidth + 1));
    Screen.SetCaret(Screen.LineIndex(1) + 5);
    EXPECT_EQ(Screen.CaretLine(), 1);
    EXPECT_EQ(Screen.CaretColumn(), 5);
    Screen.SetCaret(1000000);
    EXPECT_EQ(Screen.Caret(), 3 * (LineWidth + 1) - 1);
    EXPECT_EQ(Screen.CaretColumn(), LineWidth);
}

// A cell given by its line and column, as the view finds it under the mouse.
TEST(ScreenModel, HitTestingClampsToTheText)
{
    TScreen Screen;
    EXPECT_EQ(Screen.OffsetAt(3, 3), 0);
    for (int I = 0; I < 3; ++I)
        Screen.Append("line");
    const int Stride = LineWidth + 1;
    const struct {
        int Line, Column;
        qint64 Offset;
    } Cases[] = {{0, 0, 0},           {1, 4, Stride + 4},   {2, LineWidth, 2 * Stride + LineWidth},
                 {-1, 5, 5},          {7, 2, 2 * Stride + 2}, {1, -3, Stride},
                 {1, 500, Stride + LineWidth}};
    for (const auto& Case : Cases)
        EXPECT_EQ(Screen.OffsetAt(Case.Line, Case.Column), Case.Offset) << Case.Line << "," << Case.Column;
}

TEST(ScreenModel, SelectionRunsBetweenItsEndsAndCopiesThroughWindows1250)
{
    TScreen Screen;
    Screen.Append("hello world");
    Screen.Append("\xB9\xE6\xEA\x9C");
    Screen.Select(11, 6);
    EXPECT_EQ(Screen.SelStart(), 6);
    EXPECT_EQ(Screen.SelLength(), 5);
    EXPECT_EQ(Screen.SelectedText(), QStringLiteral("world"));
    EXPECT_EQ(Screen.Caret(), 6);
    Screen.ExtendTo(Screen.LineIndex(1) + 4);
    EXPECT_EQ(Screen.SelectedText(), QStringLiteral("\nąćęś"));
    Screen.SelectAll();
    EXPECT_EQ(Screen.SelStart(), 0);
    EXPECT_EQ(Screen.SelLength(), 2 * (LineWidth + 1) - 1);
    Screen.Select(3, 3);
    EXPECT_EQ(Screen.SelLength(), 0);
    EXPECT_EQ(Screen.SelectedText(), QString());
}

// Bytes that arrive while the user holds a selection move the caret, never the selection.
TEST(ScreenModel, CaretMovesLeaveTheSelection)
{
    TScreen Screen;
    int Column = 1, Gap = 0;
    TRenderer Renderer(Screen, Column, Gap);
    Renderer.Block(TLayout::Ascii, "first\r\nsecond", 1);
    Screen.Select(0, 5);
    Renderer.Block(TLayout::Ascii, "\r\nmore\r\nand more", 2);
    EXPECT_EQ(Screen.SelectedText(), QStringLiteral("first"));
    EXPECT_EQ(Screen.CaretLine(), 3);
    EXPECT_EQ(Screen.CaretColumn(), 8);
}

TEST(ScreenModel, CopyWithTimesPutsEachRowsTimeBeforeIt)
{
    TScreen Screen;
    const qint64 First = QDateTime(QDate(2026, 3, 1), QTime(9, 5, 7, 42)).toMSecsSinceEpoch();
    Screen.Append("one");
    Screen.StampOnce(0, First);
    Screen.StampOnce(0, First + 5000);
    Screen.Append("two");
    Screen.SelectAll();
    EXPECT_EQ(Screen.SelectedText(true), QStringLiteral("09:05:07.042 one\n             two"));
}

TEST(ScreenModel, OldestLinesGoInChunksPastTheCapacity)
{
    TScreen Screen;
    Screen.SetCapacity(160);
    for (int I = 0; I < 1000; ++I) {
        Screen.Append(QByteArray::number(I));
        Screen.StampOnce(Screen.LineCount() - 1, 1000 + I);
    }
    EXPECT_LE(Screen.LineCount(), 160);
    EXPECT_GE(Screen.LineCount(), 150);
    const int Count = Screen.LineCount();
    for (int I = 0; I < Count; ++I) {
        ASSERT_EQ(Screen.Line(I), Padded(QByteArray::number(1000 - Count + I)));
        ASSERT_EQ(Screen.Stamp(I), 1000 + 1000 - Count + I);
    }
}

TEST(ScreenModel, CaretAndSelectionStayOnTheirTextWhenOldLinesGo)
{
    TScreen Screen;
    Screen.SetCapacity(32);
    for (int I = 0; I < 32; ++I)
        Screen.Append(QByteArray::number(I));
    Screen.SetCaret(Screen.LineIndex(31) + 1);
    // From row 0, which goes, into row 30, which stays: what is left of it stays selected.
    Screen.Select(Screen.LineIndex(0) + 1, Screen.LineIndex(30) + 2);
    Screen.SetCaret(Screen.LineIndex(31) + 1);
    Screen.Append("32");
    const int Dropped = 33 - Screen.LineCount();
    ASSERT_GT(Dropped, 0);
    EXPECT_EQ(Screen.Line(Screen.CaretLine()), Padded("31"));
    EXPECT_EQ(Screen.CaretColumn(), 1);
    EXPECT_EQ(Screen.SelStart(), 0);
    EXPECT_EQ(Screen.Line(0), Padded(QByteArray::number(Dropped)));
    EXPECT_TRUE(Screen.SelectedText().endsWith(QStringLiteral("\n30")));
    EXPECT_EQ(Screen.TakeChanges().Dropped, Dropped);
}

TEST(ScreenModel, SelectionAllDroppedBecomesEmpty)
{
    TScreen Screen;
    Screen.SetCapacity(32);
    for (int I = 0; I < 32; ++I)
        Screen.Append(QByteArray::number(I));
    Screen.Select(0, 3);
    Screen.Append("32");
    EXPECT_EQ(Screen.SelLength(), 0);
}

TEST(ScreenModel, LoweringTheCapacityKeepsTheNewestLines)
{
    TScreen Screen;
    for (int I = 0; I < 100; ++I) {
        Screen.Append(QByteArray::number(I));
        Screen.StampOnce(I, 1 + I);
    }
    Screen.SetCapacity(10);
    EXPECT_EQ(Screen.LineCount(), 10);
    EXPECT_EQ(Screen.Line(0), Padded("90"));
    EXPECT_EQ(Screen.Stamp(0), 91);
    Screen.Append("100");
    EXPECT_EQ(Screen.Line(Screen.LineCount() - 1), Padded("100"));
}

TEST(ScreenModel, ClearRemovesEveryLine)
{
    TScreen Screen;
    Screen.Append("a");
    Screen.Select(0, 1);
    Screen.Clear();
    EXPECT_EQ(Screen.LineCount(), 0);
    EXPECT_EQ(Screen.Caret(), 0);
    EXPECT_EQ(Screen.SelLength(), 0);
}

TEST(ScreenModel, UpdateBracketHoldsTheNewsUntilTheLastEnd)
{
    TScreen Screen;
    int Told = 0;
    Screen.OnChanged = [&] { ++Told; };
    Screen.BeginUpdate();
    Screen.BeginUpdate();
    Screen.Append("x");
    Screen.SetCaret(1);
    Screen.EndUpdate();
    EXPECT_EQ(Told, 0);
    Screen.EndUpdate();
    EXPECT_EQ(Told, 1);
    // Told once until the view takes the changes.
    Screen.Append("y");
    EXPECT_EQ(Told, 1);
    const TScreen::TChanges Changes = Screen.TakeChanges();
    EXPECT_EQ(Changes.First, 0);
    EXPECT_EQ(Changes.Last, 1);
    EXPECT_TRUE(Changes.Caret);
    EXPECT_FALSE(Changes.Selection);
    Screen.SetLine(1, "y");
    EXPECT_EQ(Told, 1);
    Screen.SetLine(1, "z");
    EXPECT_EQ(Told, 2);
}

// The renderer's rules.

struct TRenderCase {
    const char* Name;
    TLayout Layout;
    QByteArray Bytes;
    bool ByteByByte;
    QList<QByteArray> Lines; // without the trailing blanks
    int CaretLine;
    int CaretColumn;         // characters before the caret on its line
    int Column;              // CursorColumn afterwards
    int Gap;                 // HexGap afterwards
};

void PrintTo(const TRenderCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

QByteArray Sixty4()
{
    return QByteArray("0123456789ABCDEF").repeated(4);
}

QByteArray HighBytes()
{
    QByteArray Bytes(1, 7);
    for (int B = 127; B <= 255; ++B)
        Bytes.append(char(B));
    return Bytes;
}

QList<QByteArray> HighLines()
{
    const QByteArray Bytes = HighBytes();
    return {"." + Bytes.mid(1, 63), Bytes.mid(64, 64), Bytes.mid(128)};
}

const QByteArray HexFull = "41 42 43 44 45 46 47 48  49 4A 4B 4C 4D 4E 4F 50    ABCDEFGH IJKLMNOP";
const QByteArray Sixteen = "ABCDEFGHIJKLMNOP";
constexpr TLayout A = TLayout::Ascii;
constexpr TLayout H = TLayout::Hex;

const TRenderCase RenderCases[] = {
    {"AsciiFullLineBlock", A, Sixty4(), false, {Sixty4()}, 0, 64, 65, 0},
    {"AsciiFullLineBytes", A, Sixty4(), true, {Sixty4()}, 0, 64, 65, 0},
    {"Ascii65thByteBlock", A, Sixty4() + "X", false, {Sixty4(), "X"}, 1, 1, 2, 0},
    {"Ascii65thByteBytes", A, Sixty4() + "X", true, {Sixty4(), "X"}, 1, 1, 2, 0},
    {"Ascii64ThenCrLfBlock", A, Sixty4() + "\r\nZ", false, {Sixty4(), "", "Z"}, 2, 1, 2, 0},
    {"Ascii64ThenCrLfBytes", A, Sixty4() + "\r\nZ", true, {Sixty4(), "", "Z"}, 2, 1, 2, 0},
    {"AsciiLfKeepsColumnBlock", A, "AB\nC", false, {"AB", "  C"}, 1, 3, 4, 0},
    {"AsciiLfKeepsColumnBytes", A, "AB\nC", true, {"AB", "  C"}, 1, 3, 4, 0},
    {"AsciiCrReturnsBlock", A, "ABC\rx", false, {"xBC"}, 0, 1, 2, 0},
    {"AsciiCrReturnsBytes", A, "ABC\rx", true, {"xBC"}, 0, 1, 2, 0},
    {"AsciiControlAndHighBytesBlock", A, HighBytes(), false, HighLines(), 2, 2, 3, 0},
    {"AsciiControlAndHighBytesBytes", A, HighBytes(), true, HighLines(), 2, 2, 3, 0},
    {"Hex16BytesBlock", H, Sixteen, false, {HexFull}, 0, 70, 17, 1},
    {"Hex16BytesBytes", H, Sixteen, true, {HexFull}, 0, 69, 17, 1},
    {"Hex17BytesBlock", H, Sixteen + "Q", false, {HexFull, "51" + QByteArray(50, ' ') + "Q"}, 1, 54, 2, 0},
    {"Hex17BytesBytes", H, Sixteen + "Q", true, {HexFull, "51" + QByteArray(50, ' ') + "Q"}, 1, 53, 2, 0},
    {"HexCrLfBlock", H, "\r\n", false, {"0D 0A" + QByteArray(47, ' ') + ".."}, 0, 55, 3, 0},
    {"HexCrLfBytes", H, "\r\n", true, {"0D 0A" + QByteArray(47, ' ') + ".."}, 0, 54, 3, 0},
    {"HexThreeBytesBlock", H, "abc", false, {"61 62 63" + QByteArray(44, ' ') + "abc"}, 0, 56, 4, 0},
    {"HexThreeBytesBytes", H, "abc", true, {"61 62 63" + QByteArray(44, ' ') + "abc"}, 0, 55, 4, 0},
};

class RendererTest : public testing::Test {
protected:
    void Feed(TLayout Layout, const QByteArray& Bytes, bool ByteByByte, qint64 Time = 1)
    {
        if (!ByteByByte) {
            Renderer.Block(Layout, Bytes, Time);
            return;
        }
        for (const char Byte : Bytes)
            Renderer.Char(Layout, static_cast<uint8_t>(Byte), Time);
    }

    TScreen Screen;
    int Column = 1;
    int Gap = 0;
    TRenderer Renderer{Screen, Column, Gap};
};

class RenderTest : public RendererTest, public testing::WithParamInterface<TRenderCase> {};

TEST_P(RenderTest, BytesGiveLinesCaretAndColumn)
{
    const TRenderCase& Case = GetParam();
    Feed(Case.Layout, Case.Bytes, Case.ByteByByte);
    QList<QByteArray> Expected;
    for (const QByteArray& Line : Case.Lines)
        Expected.append(Padded(Line));
    EXPECT_EQ(Lines(Screen), Expected);
    EXPECT_EQ(Screen.CaretLine(), Case.CaretLine);
    EXPECT_EQ(Screen.CaretColumn(), Case.CaretColumn);
    EXPECT_EQ(Screen.SelLength(), 0);
    EXPECT_EQ(Column, Case.Column);
    EXPECT_EQ(Gap, Case.Gap);
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderTest, testing::ValuesIn(RenderCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// However a stream is cut into blocks, the screen and the column state come out the same.
class SplitTest : public RendererTest, public testing::WithParamInterface<TLayout> {};

TEST_P(SplitTest, EveryCutGivesTheSameScreen)
{
    const QByteArray Stream = Sixty4() + "x\r\nline two\x07\rL\n" + Sixteen + "tail\xB9\n";
    Renderer.Block(GetParam(), Stream, 1);
    const QList<QByteArray> Whole = Lines(Screen);
    const int WholeColumn = Column;
    const int WholeGap = Gap;
    const qint64 WholeCaret = Screen.Caret();
    const QString WholeText = AllText(Screen);
    for (int Cut = 0; Cut <= Stream.size(); ++Cut) {
        Screen.Clear();
        Column = 1;
        Gap = 0;
        Renderer.Block(GetParam(), Stream.left(Cut), 1);
        Renderer.Block(GetParam(), Stream.mid(Cut), 1);
        ASSERT_EQ(Lines(Screen), Whole) << "cut at " << Cut;
        EXPECT_EQ(Column, WholeColumn);
        EXPECT_EQ(Gap, WholeGap);
        EXPECT_EQ(Screen.Caret(), WholeCaret);
        EXPECT_EQ(AllText(Screen), WholeText) << "cut at " << Cut;
    }
    // Byte by byte, as typed keys are echoed, the rows copy the same too.
    Screen.Clear();
    Column = 1;
    Gap = 0;
    for (const char Byte : Stream)
        Renderer.Char(GetParam(), static_cast<uint8_t>(Byte), 1);
    EXPECT_EQ(AllText(Screen), WholeText);
}

INSTANTIATE_TEST_SUITE_P(Layouts, SplitTest, testing::Values(A, H));

TEST_F(RendererTest, EmptyBlockChangesNoTextButPlacesTheCaret)
{
    Renderer.Block(A, "abc", 1);
    PlaceCaret(Screen, 0, 1);
    Renderer.Block(A, QByteArray(), 1);
    EXPECT_EQ(Lines(Screen), QList<QByteArray>{Padded("abc")});
    EXPECT_EQ(Screen.CaretColumn(), 3);

    Renderer.StartNewLine();
    Renderer.Block(H, "ab", 1);
    PlaceCaret(Screen, 0, 1);
    Renderer.Block(H, QByteArray(), 1);
    EXPECT_EQ(Screen.CaretLine(), 1);
    EXPECT_EQ(Screen.CaretColumn(), 55);
}

TEST_F(RendererTest, EmptyBlockOnAnEmptyScreenAddsNoLine)
{
    for (TLayout Layout : {A, H}) {
        Renderer.Block(Layout, QByteArray(), 1);
        EXPECT_EQ(Screen.LineCount(), 0);
    }
}

class AfterClearTest : public RendererTest, public testing::WithParamInterface<std::tuple<TLayout, bool>> {};

TEST_P(AfterClearTest, FirstByteStartsTheFirstLineAtColumnOne)
{
    const auto [Layout, ByteByByte] = GetParam();
    Feed(Layout, "0123456789ABCDEF0123456789", false);
    Screen.Clear();
    Feed(Layout, "K", ByteByByte);
    ASSERT_EQ(Screen.LineCount(), 1);
    EXPECT_EQ(Screen.Line(0), Padded(Layout == A ? "K" : "4B" + QByteArray(50, ' ') + "K"));
    EXPECT_EQ(Column, 2);
    EXPECT_EQ(Gap, 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, AfterClearTest, testing::Combine(testing::Values(A, H), testing::Bool()));

TEST_F(RendererTest, EchoedByteDoesNotDisturbTheLineAroundIt)
{
    Renderer.Block(A, "abcdef\r", 1);
    Renderer.Char(A, 'X', 1);
    Renderer.Char(A, 9, 1);
    EXPECT_EQ(Lines(Screen), QList<QByteArray>{Padded("X.cdef")});
    EXPECT_EQ(Screen.CaretColumn(), 2);
    EXPECT_EQ(Screen.SelLength(), 0);
}

TEST_F(RendererTest, StartNewLinePutsTheCaretAtColumnOneOfABlankLine)
{
    Renderer.Block(H, "0123456789", 1);
    Renderer.StartNewLine();
    EXPECT_EQ(Screen.LineCount(), 2);
    EXPECT_EQ(Screen.Line(1), Padded(""));
    EXPECT_EQ(Screen.CaretLine(), 1);
    EXPECT_EQ(Screen.CaretColumn(), 0);
    EXPECT_EQ(Column, 1);
    EXPECT_EQ(Gap, 0);
}

// Each row has the time of the first byte that landed on it: a row begun by a line feed at the
// end of one block gets the time of the next block, whose bytes fill it.
TEST_F(RendererTest, RowsAreStampedWithTheTimeOfTheirFirstByte)
{
    Renderer.Block(A, "first\r\n", 1000);
    Renderer.Block(A, "second\r\nthird", 2000);
    Renderer.Block(A, " goes on\r\n", 3000);
    Renderer.Char(A, 'e', 4000);
    ASSERT_EQ(Screen.LineCount(), 4);
    EXPECT_EQ(Screen.Stamp(0), 1000);
    EXPECT_EQ(Screen.Stamp(1), 2000);
    EXPECT_EQ(Screen.Stamp(2), 2000);
    EXPECT_EQ(Screen.Stamp(3), 4000);
    // A row no byte has reached yet has no time.
    Renderer.Block(A, "\n", 5000);
    EXPECT_EQ(Screen.Stamp(4), 0);

    Renderer.StartNewLine();
    Renderer.Block(H, Sixteen + "Q", 6000);
    Renderer.Char(H, 'R', 7000);
    EXPECT_EQ(Screen.Stamp(5), 6000);
    EXPECT_EQ(Screen.Stamp(6), 6000);
}

// Each row knows the received bytes drawn on it by their stream offsets: a line's row is found by
// where the line starts in the stream, whatever time the bytes share.
TEST_F(RendererTest, RowsKnowWhichReceivedBytesTheyHold)
{
    Renderer.Block(A, "ab\r\ncd", 1, 0);
    Renderer.Block(A, "e\r\nf", 1, 6);
    // Echoed bytes are not received ones.
    for (const char Byte : QByteArray("x\r\n"))
        Renderer.Char(A, static_cast<uint8_t>(Byte), 1);
    Renderer.Block(A, "g\r\n", 1, 10);
    // Bytes 13 to 99 were never drawn (FAST).
    Renderer.Block(A, "h\r\n", 1, 100);
    // A line longer than a row goes on in the next one.
    Renderer.Block(A, QByteArray(70, 'w') + "\r\n", 1, 103);
    Renderer.Block(H, QByteArray(20, 'z'), 1, 175);
    const std::vector<std::pair<qint64, int>> Expected = {
        {0, 0},   {3, 0},   {4, 1},    {8, 1},    {9, 2},    {10, 3},   {12, 3},
        {13, -1}, {99, -1}, {100, 4},  {102, 4},  {103, 5},  {166, 5},  {167, 6},
        {174, 6}, {175, 7}, {190, 7},  {191, 8},  {194, 8},  {195, -1}, {-5, -1}};
    for (const auto& [Position, Row] : Expected)
        EXPECT_EQ(Screen.RowOf(Position), Row) << Position;
}

// Laid out again under other text options (LF as a new line, UTF-8, another width), every row
// still knows the received bytes on it: a line's row is found after the switch as before it.
TEST_F(RendererTest, RowsKeepTheirReceivedBytesWhenLaidOutAgain)
{
    Renderer.Block(A, "one\nt\xc3", 1, 0);
    Renderer.Block(A, "\xb3o\n" + QByteArray(100, 'w') + "\nlast", 1, 6);
    Screen.Text.LfNewLine = true;
    Screen.Text.Utf8 = true;
    Renderer.Redraw(120);
    Screen.TextColumns = 120;
    Renderer.Redraw(120);
    const std::vector<std::pair<qint64, QByteArray>> Lines = {
        {0, "one"}, {4, "t\xf3o"}, {7, "t\xf3o"}, {9, "w"}, {108, "w"}, {110, "last"}, {113, "last"}};
    for (const auto& [Position, Start] : Lines) {
        const int Row = Screen.RowOf(Position);
        ASSERT_GE(Row, 0) << Position;
        EXPECT_TRUE(Screen.Line(Row).startsWith(Start)) << Position << ": " << Screen.Line(Row).constData();
    }
    EXPECT_EQ(Screen.RowOf(114), -1);
}

TEST_F(RendererTest, RowsDroppedOrClearedHoldNoReceivedBytes)
{
    Screen.SetCapacity(64);
    QByteArray Lines;
    for (int N = 100; N < 400; ++N)
        Lines += QByteArray::number(N) + "\r\n";
    Renderer.Block(A, Lines, 1, 1000);
    // Line N starts at 1000 + 5 * (N - 100).
    EXPECT_EQ(Screen.RowOf(1000), -1);
    const int Row = Screen.RowOf(1000 + 5 * (390 - 100) + 2);
    ASSERT_GE(Row, 0);
    EXPECT_TRUE(Screen.Line(Row).startsWith("390")) << Screen.Line(Row).constData();
    for (int N = 100; N < 400; ++N) {
        const int Found = Screen.RowOf(1000 + 5 * (N - 100));
        if (Found >= 0)
            EXPECT_TRUE(Screen.Line(Found).startsWith(QByteArray::number(N))) << N;
    }
    Screen.Clear();
    EXPECT_EQ(Screen.RowOf(1000 + 5 * (390 - 100)), -1);
    Renderer.Block(A, "7\r\n", 1, 3000);
    EXPECT_EQ(Screen.RowOf(1000 + 5 * (390 - 100)), -1);
    EXPECT_EQ(Screen.RowOf(3000), 0);
}

} // namespace

namespace {

// Search in the whole scrollback.
struct TSearchCase {
    const char* Name;
    QString Term;
    bool MatchCase;
    int Count;
    int FirstLine;   // of the first match after the start, -1 for none
    int FirstColumn;
};

void PrintTo(const TSearchCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

const TSearchCase SearchCases[] = {
    {"Word", QStringLiteral("error"), false, 3, 1, 7},
    {"CaseMatters", QStringLiteral("error"), true, 1, 1, 7},
    {"CaseFoldsPolishLetters", QStringLiteral("ŻÓŁW"), false, 1, 3, 0},
    {"NoMatch", QStringLiteral("absent"), false, 0, -1, 0},
    // A term never runs on from one row into the next.
    {"NotAcrossRows", QStringLiteral("tailhead"), false, 0, -1, 0},
    {"EveryOccurrenceOnARow", QStringLiteral("ab"), false, 3, 4, 0},
};

class SearchTest : public testing::TestWithParam<TSearchCase> {
protected:
    void SetUp() override
    {
        for (const char* Row : {"boot ok", "line 1 error here", "ERROR again and Error",
                                "\xAF\xF3\xB3w", "abab ab", "...tail"})
            Screen.Append(Row);
        Screen.Append("head...");
    }
    TScreen Screen;
};

TEST_P(SearchTest, FindsTermsInTheWholeScrollback)
{
    const TSearchCase& Case = GetParam();
    TSearch Search(Screen);
    Search.SetTerm(Case.Term, Case.MatchCase, false);
    const TSearch::TFound Found = Search.Find(-1, false);
    EXPECT_EQ(Found.Count, Case.Count);
    if (Case.FirstLine < 0) {
        EXPECT_EQ(Found.Index, 0);
        return;
    }
    EXPECT_EQ(Found.Index, 1);
    EXPECT_EQ(Found.Match.From, Screen.LineIndex(Case.FirstLine) + Case.FirstColumn);
    EXPECT_EQ(Found.Match.To - Found.Match.From, Case.Term.size());
}

INSTANTIATE_TEST_SUITE_P(Cases, SearchTest, testing::ValuesIn(SearchCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(ScreenSearch, NextAndPreviousGoRoundTheEnds)
{
    TScreen Screen;
    for (const char* Row : {"a x", "b x", "c x"})
        Screen.Append(Row);
    TSearch Search(Screen);
    Search.SetTerm(QStringLiteral("x"), false, false);
    const qint64 Second = Screen.LineIndex(1) + 2;
    EXPECT_EQ(Search.Find(Second, false).Match.From, Screen.LineIndex(2) + 2);
    EXPECT_EQ(Search.Find(Second, false).Index, 3);
    EXPECT_EQ(Search.Find(Screen.LineIndex(2) + 2, false).Match.From, 2);
    EXPECT_EQ(Search.Find(Second, true).Match.From, 2);
    EXPECT_EQ(Search.Find(2, true).Match.From, Screen.LineIndex(2) + 2);
    EXPECT_EQ(Search.Find(2, true).Index, 3);
    const auto Marks = Search.InLine(1);
    ASSERT_EQ(Marks.size(), 1u);
    EXPECT_EQ(Marks[0], std::make_pair(2, 3));
}

// Hex bytes are found among the dump's pairs, also across the gap after the 8th byte and from
// one row into the next; the same digits as text would find neither.
TEST(ScreenSearch, HexBytesAreFoundInTheDump)
{
    TScreen Screen;
    int Column = 1, Gap = 0;
    TRenderer(Screen, Column, Gap).Block(TLayout::Hex, "0123456\r\n89ABCD\r\n..", 1);
    TSearch Search(Screen);
    Search.SetTerm(QStringLiteral("0d 0A"), false, true);
    TSearch::TFound Found = Search.Find(-1, false);
    EXPECT_EQ(Found.Count, 2);
    // Bytes 8 and 9 of the first row: "0D" at column 21, "0A" after the gap at column 25.
    EXPECT_EQ(Found.Match.From, 21);
    EXPECT_EQ(Found.Match.To, 27);
    Found = Search.Find(Found.Match.From, false);
    // Byte 16 of the first row and byte 1 of the second.
    EXPECT_EQ(Found.Match.From, 46);
    EXPECT_EQ(Found.Match.To, Screen.LineIndex(1) + 2);
    const auto Marks = Search.InLine(1);
    ASSERT_EQ(Marks.size(), 1u);
    EXPECT_EQ(Marks[0], std::make_pair(0, 2));

    // Not hex digits: the term is text.
    Search.SetTerm(QStringLiteral("0d 0a"), false, false);
    EXPECT_EQ(Search.Find(-1, false).Count, 0);
    Search.SetTerm(QStringLiteral("zz"), false, true);
    EXPECT_EQ(Search.Find(-1, false).Count, 0);
}

// A match whose rows were dropped is gone; the search goes on with what is left.
TEST(ScreenSearch, DroppedRowsTakeTheirMatchesWithThem)
{
    TScreen Screen;
    Screen.SetCapacity(32);
    Screen.Append("needle first");
    for (int I = 1; I < 32; ++I)
        Screen.Append(QByteArray::number(I));
    TSearch Search(Screen);
    Search.SetTerm(QStringLiteral("needle"), false, false);
    EXPECT_EQ(Search.Find(-1, false).Count, 1);
    Screen.Append("needle last");
    const TSearch::TFound Found = Search.Find(-1, false);
    EXPECT_EQ(Found.Count, 1);
    EXPECT_EQ(Found.Match.From, Screen.LineIndex(Screen.LineCount() - 1));
}

} // namespace

namespace {

// Search and copy work on what the screen shows, rows drawn by the renderer.
struct TBlock {
    TLayout Layout;
    QByteArray Bytes;
};

// A row and a 0-based column of a match's first character and of the place after its last.
struct TShownCase {
    const char* Name;
    std::vector<TBlock> Blocks;
    QString Term;
    bool Hex;
    int Count;
    int FromLine, FromColumn, ToLine, ToColumn; // of the first match, when there is one
};

void PrintTo(const TShownCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

// Sixty 'x', then a word from column 60 to 67: it wraps after its fourth letter.
const QByteArray BeforeWrap(60, 'x');

const TShownCase ShownCases[] = {
    {"WordAcrossTheWrap", {{A, BeforeWrap + "WRAPWORD tail\r\n"}}, QStringLiteral("wrapword"), false, 1, 0, 60, 1, 4},
    {"WordAcrossTwoWraps", {{A, BeforeWrap + QByteArray(128, 'y') + "WORD\r\n"}},
     QStringLiteral("xx") + QString(128, QLatin1Char('y')) + QStringLiteral("wo"), false, 1, 0, 58, 2, 62},
    // A line that ends with the row (64 characters, then CR LF) has a blank row after it; the
    // next text line is not part of it.
    {"NotIntoTheNextLine", {{A, QByteArray(60, 'x') + "abcd\r\nefgh\r\n"}}, QStringLiteral("abcdefgh"), false, 0, 0, 0, 0, 0},
    // LF keeps the column: the next row is a line of its own.
    {"NotOverAnLf", {{A, "tail\nhead"}}, QStringLiteral("tailhead"), false, 0, 0, 0, 0, 0},
    {"PaddingIsNotText", {{A, "one\r\ntwo\r\n"}, {H, "AB"}}, QStringLiteral("   "), false, 0, 0, 0, 0, 0},
    {"ReceivedBlanksAreText", {{A, "one\r\na   b\r\n"}}, QStringLiteral("   "), false, 1, 1, 1, 1, 4},
    {"ArrowIsNowhere", {{A, "a?b ->\r\n"}}, QStringLiteral("→"), false, 0, 0, 0, 0, 0},
    {"CyrillicIsNowhere", {{A, "a?b\r\n"}}, QStringLiteral("я"), false, 0, 0, 0, 0, 0},
    {"QuestionMarkItself", {{A, "a?b\r\n"}}, QStringLiteral("?"), false, 1, 0, 1, 0, 2},
    // A text row that reads like a dump was received as text: in HEX only dumped bytes count.
    {"TextLikeHexIsNotBytes", {{A, "0D 0A 41 0D 0A\r\n"}, {H, "x\r\ny"}}, QStringLiteral("0D 0A"), true, 1, 2, 3, 2, 8},
    {"TextLikeHexIsText", {{A, "0D 0A 41 0D 0A\r\n"}, {H, "x\r\ny"}}, QStringLiteral("0D 0A"), false, 2, 0, 0, 0, 5},
    // In a dump, text is found among the bytes' characters, across the gap after the 8th.
    {"TextInADump", {{H, "0123456789"}}, QStringLiteral("6789"), false, 1, 0, 58, 0, 63},
    {"DumpDigitsAreNotText", {{H, "AB"}}, QStringLiteral("41"), false, 0, 0, 0, 0, 0},
};

class ShownTest : public testing::TestWithParam<TShownCase> {
protected:
    void SetUp() override
    {
        for (const TBlock& Block : GetParam().Blocks) {
            if (Block.Layout != Layout)
                Renderer.StartNewLine();
            Layout = Block.Layout;
            Renderer.Block(Block.Layout, Block.Bytes, 1);
        }
    }
    TScreen Screen;
    int Column = 1;
    int Gap = 0;
    TRenderer Renderer{Screen, Column, Gap};
    TLayout Layout = A;
};

TEST_P(ShownTest, SearchFindsWhatTheScreenShows)
{
    const TShownCase& Case = GetParam();
    TSearch Search(Screen);
    Search.SetTerm(Case.Term, false, Case.Hex);
    const TSearch::TFound Found = Search.Find(-1, false);
    EXPECT_EQ(Found.Count, Case.Count);
    if (Case.Count == 0)
        return;
    EXPECT_EQ(Found.Match.From, Screen.OffsetAt(Case.FromLine, Case.FromColumn));
    EXPECT_EQ(Found.Match.To, Screen.OffsetAt(Case.ToLine, Case.ToColumn));
    // Every row the match reaches marks its part of it.
    for (int Line = Case.FromLine; Line <= Case.ToLine; ++Line) {
        const auto Marks = Search.InLine(Line);
        const std::pair<int, int> Part(Line == Case.FromLine ? Case.FromColumn : 0,
                                       Line == Case.ToLine ? Case.ToColumn : LineWidth);
        EXPECT_NE(std::find(Marks.begin(), Marks.end(), Part), Marks.end()) << "line " << Line;
    }
    // The match copies as the term.
    Screen.Select(Found.Match.From, Found.Match.To);
    if (!Case.Hex && Screen.Info(Case.FromLine).Layout == A)
        EXPECT_EQ(Screen.SelectedText().toLower(), Case.Term.toLower());
}

INSTANTIATE_TEST_SUITE_P(Cases, ShownTest, testing::ValuesIn(ShownCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Copy: what the rows received, a full row joined with the next, boxed bytes readable.
struct TCopyCase {
    const char* Name;
    std::vector<TBlock> Blocks;
    QString Text; // of everything on the screen
};

void PrintTo(const TCopyCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

const QByteArray Hundred = QByteArray("0123456789").repeated(10);

const TCopyCase CopyCases[] = {
    {"NoPadding", {{A, "one\r\ntwo"}}, QStringLiteral("one\ntwo")},
    {"ReceivedBlanksStay", {{A, "ab  \r\ncd"}}, QStringLiteral("ab  \ncd")},
    {"HundredCharactersOneLine", {{A, Hundred + "\r\nnext"}}, QString::fromLatin1(Hundred) + QStringLiteral("\nnext")},
    // The row filled exactly; the CR LF after it leaves a blank row, which is the line's end.
    {"SixtyFourThenCrLf", {{A, Sixty4() + "\r\nnext"}}, QString::fromLatin1(Sixty4()) + QStringLiteral("\nnext")},
    {"SixtyFourCrThreeTimes", {{A, (Sixty4() + "\r").repeated(3)}}, QString::fromLatin1(Sixty4().repeated(3))},
    {"LfKeepsTheColumn", {{A, "AB\nC"}}, QStringLiteral("AB\n  C")},
    {"BoxedBytes", {{A, "\x83\x90\xAD\x7F\x81\x98\x88 \xB9\xA0\x9C\x01"}},
     QStringLiteral(".......") + QStringLiteral(" ą\u00A0ś.")},
    {"HexRowUpToItsLastCharacter", {{H, "AB\x83"}}, QStringLiteral("41 42 83") + QString(44, QLatin1Char(' ')) + QStringLiteral("AB.")},
    {"HexRowsDoNotJoin", {{H, Sixteen + "Q"}},
     QStringLiteral("41 42 43 44 45 46 47 48  49 4A 4B 4C 4D 4E 4F 50    ABCDEFGH IJKLMNOP\n51") +
         QString(50, QLatin1Char(' ')) + QStringLiteral("Q")},
};

class CopyCaseTest : public testing::TestWithParam<TCopyCase> {
protected:
    TScreen Screen;
    int Column = 1;
    int Gap = 0;
    TRenderer Renderer{Screen, Column, Gap};
};

TEST_P(CopyCaseTest, CopyHoldsWhatTheRowsReceived)
{
    for (const TBlock& Block : GetParam().Blocks)
        Renderer.Block(Block.Layout, Block.Bytes, 1);
    EXPECT_EQ(AllText(Screen), GetParam().Text);
}

INSTANTIATE_TEST_SUITE_P(Cases, CopyCaseTest, testing::ValuesIn(CopyCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(ScreenCopy, BoxedBytesAreTheirCharacterOrADot)
{
    const struct {
        unsigned char Byte;
        QChar Char;
    } Cases[] = {{0x83, u'.'}, {0x90, u'.'}, {0xAD, u'.'},   {0x7F, u'.'},      {0x81, u'.'}, {0x00, u'.'},
                 {0x1B, u'.'}, {0x41, u'A'}, {0xB9, u'ą'}, {0xA0, QChar(0xA0)}, {0x89, u'‰'}, {0x99, u'™'}};
    for (const auto& Case : Cases)
        EXPECT_EQ(CopiedChar(Case.Byte), Case.Char) << std::hex << int(Case.Byte);
}

// With times, a line has its time once, also where it runs on over rows.
TEST(ScreenCopy, WrappedLineHasOneTime)
{
    TScreen Screen;
    int Column = 1, Gap = 0;
    TRenderer Renderer(Screen, Column, Gap);
    const qint64 First = QDateTime(QDate(2026, 3, 1), QTime(9, 5, 7, 42)).toMSecsSinceEpoch();
    Renderer.Block(A, Hundred + "\r\n", First);
    Renderer.Block(A, "end", First + 1001);
    Screen.SelectAll();
    EXPECT_EQ(Screen.SelectedText(true), QStringLiteral("09:05:07.042 ") + QString::fromLatin1(Hundred) +
                                             QStringLiteral("\n09:05:08.043 end"));
}

// A copy taken holds the rows as they were, while the screen goes on: rows rewritten, rows
// dropped past the capacity.
TEST(ScreenCopy, CopyKeepsItsRowsWhileTheScreenGoesOn)
{
    TScreen Screen;
    Screen.SetCapacity(64);
    for (int I = 0; I < 64; ++I)
        Screen.Append("row " + QByteArray::number(I));
    Screen.Select(Screen.LineIndex(0), Screen.LineIndex(2) + 5);
    const TScreenCopy Copy = Screen.SelectionCopy(false);
    Screen.SetLine(1, "changed");
    for (int I = 0; I < 200; ++I)
        Screen.Append("later " + QByteArray::number(I));
    EXPECT_EQ(Copy.Text(), QStringLiteral("row 0\nrow 1\nrow 2"));
}

// Rows dropped under a selection shrink it; the screen says so once for the selection.
TEST(ScreenModel, SelectionShrinkingIsToldOnce)
{
    TScreen Screen;
    Screen.SetCapacity(32);
    int Told = 0;
    QObject::connect(&Screen, &TScreen::SelectionShrunk, [&] { ++Told; });
    for (int I = 0; I < 32; ++I)
        Screen.Append(QByteArray::number(I));
    Screen.Select(Screen.LineIndex(0), Screen.LineIndex(20));
    for (int I = 0; I < 8; ++I)
        Screen.Append("more");
    EXPECT_EQ(Told, 1);
    EXPECT_GT(Screen.SelLength(), 0);
    // Rows dropped that the selection does not reach say nothing.
    Screen.Select(Screen.LineIndex(Screen.LineCount() - 1), Screen.LineIndex(Screen.LineCount() - 1) + 2);
    for (int I = 0; I < 8; ++I)
        Screen.Append("more");
    EXPECT_EQ(Told, 1);
    // A new selection is told of again.
    Screen.Select(0, Screen.LineIndex(5));
    for (int I = 0; I < 8; ++I)
        Screen.Append("more");
    EXPECT_EQ(Told, 2);
}

} // namespace

namespace {

// The rows in view: what the user does moves the view from the rows shown when it was done,
// whatever arrives before the next frame.
enum class TMove { WheelUp, WheelDown, PageUp, PageDown };

struct TMoveCase {
    const char* Name;
    TMove Move;
    int Arriving; // rows between the event and the frame
    int Capacity;
};

void PrintTo(const TMoveCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

const TMoveCase MoveCases[] = {
    {"WheelUpQuiet", TMove::WheelUp, 0, TScreen::DefaultCapacity},
    {"WheelUpUnderAFlood", TMove::WheelUp, 1500, TScreen::DefaultCapacity},
    {"PageUpUnderAFlood", TMove::PageUp, 1500, TScreen::DefaultCapacity},
    {"WheelDownUnderAFlood", TMove::WheelDown, 1500, TScreen::DefaultCapacity},
    {"PageDownUnderAFlood", TMove::PageDown, 1500, TScreen::DefaultCapacity},
    // The oldest rows go meanwhile: the view stays on the same rows, wherever they now stand.
    {"WheelUpWhileRowsGo", TMove::WheelUp, 500, 2000},
    {"PageUpWhileRowsGo", TMove::PageUp, 500, 2000},
};

class ViewMoveTest : public testing::TestWithParam<TMoveCase> {
protected:
    // Rows as the renderer adds them: the caret goes to the newest.
    void Arrive(int Count)
    {
        for (int I = 0; I < Count; ++I) {
            Screen.Append("row " + QByteArray::number(Next++));
            Screen.SetCaret(Screen.LineIndex(Screen.LineCount() - 1) + 3);
        }
    }
    TScreen Screen;
    TViewPosition View{Screen};
    int Next = 0;
};

TEST_P(ViewMoveTest, MoveLandsFromTheRowsInViewWhenItCame)
{
    const TMoveCase& Case = GetParam();
    constexpr int Rows = 20;
    Screen.SetCapacity(Case.Capacity);
    View.SetRows(Rows);
    Arrive(1000);
    View.Frame(Screen.TakeChanges());
    ASSERT_TRUE(View.AtBottom());
    // Down moves need room below: the user has scrolled well back first.
    if (Case.Move == TMove::WheelDown || Case.Move == TMove::PageDown) {
        View.ScrollBy(-200);
        View.Frame(Screen.TakeChanges());
    }
    // Rows came that no frame has shown yet, and then the event.
    Arrive(300);
    const QByteArray Shown = Screen.Line(View.Top());
    const int By = Case.Move == TMove::WheelUp ? -3 : Case.Move == TMove::WheelDown ? 3
                 : Case.Move == TMove::PageUp  ? -Rows : Rows;
    View.ScrollBy(By);
    Arrive(Case.Arriving);
    View.Frame(Screen.TakeChanges());
    Arrive(Case.Arriving);
    View.Frame(Screen.TakeChanges());
    // The row that was shown at the top now stands By rows from it.
    const int Was = View.Top() - By;
    ASSERT_GE(Was, 0);
    EXPECT_EQ(Screen.Line(Was), Shown);
    EXPECT_FALSE(View.AtBottom());
}

INSTANTIATE_TEST_SUITE_P(Cases, ViewMoveTest, testing::ValuesIn(MoveCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Held from the press: the view does not follow new rows while the button is down, and follows
// again after a click that selects nothing.
TEST(ViewPosition, HeldButtonKeepsTheRowsAndAClickFollowsAgain)
{
    TScreen Screen;
    TViewPosition View(Screen);
    View.SetRows(10);
    const auto Arrive = [&](int Count) {
        for (int I = 0; I < Count; ++I) {
            Screen.Append("x");
            Screen.SetCaret(Screen.LineIndex(Screen.LineCount() - 1) + 1);
        }
    };
    Arrive(100);
    View.Frame(Screen.TakeChanges());
    const int Top = View.Top();
    View.SetHeld(true);
    Screen.Select(Screen.LineIndex(Top + 2), Screen.LineIndex(Top + 2));
    Arrive(50);
    View.Frame(Screen.TakeChanges());
    EXPECT_EQ(View.Top(), Top);
    View.SetHeld(false);
    Arrive(1);
    View.Frame(Screen.TakeChanges());
    EXPECT_TRUE(View.AtBottom());
}

// Reaching the bottom by scrolling makes the view follow the newest row again.
TEST(ViewPosition, ScrollingToTheBottomFollowsAgain)
{
    TScreen Screen;
    TViewPosition View(Screen);
    View.SetRows(10);
    for (int I = 0; I < 100; ++I)
        Screen.Append("x");
    View.ScrollBy(-100);
    EXPECT_EQ(View.Top(), 0);
    EXPECT_TRUE(View.Away());
    View.ScrollBy(95);
    EXPECT_TRUE(View.AtBottom());
    EXPECT_FALSE(View.Away());
}

} // namespace

// A double click's word: the run of visible characters around the cell, within what the row
// holds; a triple click's row: the row's written cells.
struct TWordCase {
    const char* Name;
    int Column;
    const char* Word;
};

class ScreenWord : public testing::TestWithParam<TWordCase> {};

TEST_P(ScreenWord, SelectsTheRunOfVisibleCharactersAroundTheCell)
{
    TScreen Screen(20);
    Screen.Append("top");
    Screen.Append("AT+CSQ  /dev/tty\x01x");
    Screen.SelectWord(1, GetParam().Column);
    EXPECT_EQ(Screen.SelectedText(), QString::fromLatin1(GetParam().Word));
}

INSTANTIATE_TEST_SUITE_P(Cells, ScreenWord,
                         testing::Values(TWordCase{"FirstCell", 0, "AT+CSQ"}, TWordCase{"LastCellOfAWord", 5, "AT+CSQ"},
                                         TWordCase{"Blank", 6, ""}, TWordCase{"PathWithSlashes", 12, "/dev/tty"},
                                         TWordCase{"ControlByte", 16, ""}, TWordCase{"AfterAControl", 17, "x"},
                                         TWordCase{"Padding", 19, ""}, TWordCase{"LeftOfTheRow", -1, ""}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(ScreenModel, SelectRowTakesTheWrittenCellsOfOneRow)
{
    TScreen Screen(20);
    Screen.Append("first");
    Screen.Append("second row");
    Screen.Append("third");
    Screen.SelectRow(1);
    EXPECT_EQ(Screen.SelectedText(), QStringLiteral("second row"));
    Screen.SelectRow(7);
    EXPECT_EQ(Screen.SelLength(), 0);
}
