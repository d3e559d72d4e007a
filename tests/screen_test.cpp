// The renderer: bytes to screen lines in ASCII and HEX, the caret, FAST, and the column state
// shared by the block path and the single-byte path; every byte value as painted.
#include "console/main.h"
#include "ui/MessageBoxes.h"
#include "screen/ScreenText.h"
#include "storage/SettingsPath.h"
#include "support/ScreenImage.h"

#include <QAction>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Fills Text with blanks up to the row width, the form in which Memo1 hands back its rows.
// QByteArray treats a fill count of zero or less as empty, so a longer Text comes back as it is.
QByteArray Padded(const QByteArray& Text)
{
    return Text + QByteArray(LineWidth - Text.size(), ' ');
}

// Gives a test its own form, settings file and message box hook. CursorColumn and HexGap live
// outside the form, so SetUp sets them itself and no test inherits the column where an earlier one
// stopped.
class ScreenTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A failure here ends SetUp before Form is created; the QPointer then stays null and the
        // delete in TearDown does nothing.
        ASSERT_TRUE(Folder.isValid());
        // The settings name and the hook are in place before the form is constructed, so whatever
        // its constructor loads or shows already meets them.
        SetSettingsFileName(Folder.filePath(QStringLiteral("varkolen.ini")));
        SetMessageBoxHook([](const TShownBox&) { return true; });
        CursorColumn = 1;
        HexGap = 0;
        Form = new TTermForm;
    }
    void TearDown() override
    {
        // The form goes while the hook is still installed, so a box shown during destruction would
        // reach it too.
        delete Form;
        SetMessageBoxHook({});
    }
    // Any letter other than 'A' and 'H' selects FAST. setChecked emits no triggered signal, so
    // this is not the same as a menu click; a test that needs the click handler calls it by name.
    void SetMode(char Mode)
    {
        (Mode == 'A' ? Form->mnuAscii : Mode == 'H' ? Form->mnuHex : Form->mnuFast)
            ->setChecked(true);
    }
    void Feed(const QByteArray& Bytes, bool ByteByByte)
    {
        if (!ByteByByte) {
            Form->DisplayBlock(Bytes);
            return;
        }
        // char may be signed, so the cast keeps a byte such as 0xB9 at 185 instead of a negative
        // number.
        for (const char Byte : Bytes)
            Form->DisplayChar(static_cast<uint8_t>(Byte));
    }
    QList<QByteArray> Lines() const
    {
        QList<QByteArray> All;
        for (int I = 0; I < Form->Memo1->LineCount(); ++I)
            All.append(Form->Memo1->Line(I));
        return All;
    }

    QTemporaryDir Folder;
    QPointer<TTermForm> Form;
};

// One input with the screen and column state it must leave. CaretColumn counts from 0 and Column
// from 1, so 64 characters of ASCII give 64 and 65.
struct TRenderCase {
    const char* Name;
    char Mode;
    QByteArray Bytes;
    bool ByteByByte;
    QList<QByteArray> Lines;  // without the trailing blanks
    int CaretLine;
    int CaretColumn;          // characters before the caret on its line
    int Column;               // CursorColumn afterwards
    int Gap;                  // HexGap afterwards
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TRenderCase; without it a failure would print the raw bytes of the struct.
void PrintTo(const TRenderCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

QByteArray Sixty4()
{
    return QByteArray("0123456789ABCDEF").repeated(4);
}

// 130 bytes: 7, then 127 to 255. The counter is an int because a char could not reach the end of
// the loop.
QByteArray HighBytes()
{
    QByteArray Bytes(1, 7);
    for (int B = 127; B <= 255; ++B)
        Bytes.append(char(B));
    return Bytes;
}

// The 130 bytes fall into rows of 64, 64 and 2. Byte 7 shows as a dot, while 127 and above stay as
// they are.
QList<QByteArray> HighLines()
{
    const QByteArray Bytes = HighBytes();
    return {"." + Bytes.mid(1, 63), Bytes.mid(64, 64), Bytes.mid(128)};
}

// A full HEX row: 16 pairs with an extra blank after the eighth, then the characters from offset
// 52 with a blank between the halves, 69 cells in all. It must stay above RenderCases, which
// copies it during static initialization.
const QByteArray HexFull = "41 42 43 44 45 46 47 48  49 4A 4B 4C 4D 4E 4F 50    ABCDEFGH IJKLMNOP";
const QByteArray Sixteen = "ABCDEFGHIJKLMNOP";

// Each input comes twice, once per feeding path, and both must give the same lines. The HEX caret
// differs: for "abc" the text ends at 52 + 3 = 55, where single bytes leave the caret, while a
// block leaves it at 56. A full ASCII row holds CursorColumn at 65 until the next byte: "X" then
// opens row 1, and CR LF leaves a blank row before "Z".
const TRenderCase RenderCases[] = {
    {"AsciiFullLineBlock", 'A', Sixty4(), false, {Sixty4()}, 0, 64, 65, 0},
    {"AsciiFullLineBytes", 'A', Sixty4(), true, {Sixty4()}, 0, 64, 65, 0},
    {"Ascii65thByteBlock", 'A', Sixty4() + "X", false, {Sixty4(), "X"}, 1, 1, 2, 0},
    {"Ascii65thByteBytes", 'A', Sixty4() + "X", true, {Sixty4(), "X"}, 1, 1, 2, 0},
    {"Ascii64ThenCrLfBlock", 'A', Sixty4() + "\r\nZ", false, {Sixty4(), "", "Z"}, 2, 1, 2, 0},
    {"Ascii64ThenCrLfBytes", 'A', Sixty4() + "\r\nZ", true, {Sixty4(), "", "Z"}, 2, 1, 2, 0},
    {"AsciiLfKeepsColumnBlock", 'A', "AB\nC", false, {"AB", "  C"}, 1, 3, 4, 0},
    {"AsciiLfKeepsColumnBytes", 'A', "AB\nC", true, {"AB", "  C"}, 1, 3, 4, 0},
    {"AsciiCrReturnsBlock", 'A', "ABC\rx", false, {"xBC"}, 0, 1, 2, 0},
    {"AsciiCrReturnsBytes", 'A', "ABC\rx", true, {"xBC"}, 0, 1, 2, 0},
    {"AsciiControlAndHighBytesBlock", 'A', HighBytes(), false, HighLines(), 2, 2, 3, 0},
    {"AsciiControlAndHighBytesBytes", 'A', HighBytes(), true, HighLines(), 2, 2, 3, 0},
    {"Hex16BytesBlock", 'H', Sixteen, false, {HexFull}, 0, 70, 17, 1},
    {"Hex16BytesBytes", 'H', Sixteen, true, {HexFull}, 0, 69, 17, 1},
    {"Hex17BytesBlock", 'H', Sixteen + "Q", false,
     {HexFull, "51" + QByteArray(50, ' ') + "Q"}, 1, 54, 2, 0},
    {"Hex17BytesBytes", 'H', Sixteen + "Q", true,
     {HexFull, "51" + QByteArray(50, ' ') + "Q"}, 1, 53, 2, 0},
    {"HexCrLfBlock", 'H', "\r\n", false, {"0D 0A" + QByteArray(47, ' ') + ".."}, 0, 55, 3, 0},
    {"HexCrLfBytes", 'H', "\r\n", true, {"0D 0A" + QByteArray(47, ' ') + ".."}, 0, 54, 3, 0},
    {"HexThreeBytesBlock", 'H', "abc", false, {"61 62 63" + QByteArray(44, ' ') + "abc"}, 0, 56, 4, 0},
    {"HexThreeBytesBytes", 'H', "abc", true, {"61 62 63" + QByteArray(44, ' ') + "abc"}, 0, 55, 4, 0},
    {"FastBlock", 'F', "hello\r\n", false, {}, 0, 0, 1, 0},
    {"FastBytes", 'F', "hello\r\n", true, {}, 0, 0, 1, 0},
};

class RenderTest : public ScreenTest, public testing::WithParamInterface<TRenderCase> {};

TEST_P(RenderTest, BytesGiveLinesCaretAndColumn)
{
    const TRenderCase& Case = GetParam();
    SetMode(Case.Mode);
    Feed(Case.Bytes, Case.ByteByByte);
    QList<QByteArray> Expected;
    for (const QByteArray& Line : Case.Lines)
        Expected.append(Padded(Line));
    EXPECT_EQ(Lines(), Expected);
    EXPECT_EQ(Form->Memo1->CaretLine(), Case.CaretLine);
    EXPECT_EQ(Form->Memo1->CaretColumn(), Case.CaretColumn);
    // Painting must not leave cells selected behind it.
    EXPECT_EQ(Form->Memo1->SelLength(), 0);
    EXPECT_EQ(CursorColumn, Case.Column);
    EXPECT_EQ(HexGap, Case.Gap);
}

// The suffixes become test names, so each Name must be unique and hold just letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, RenderTest, testing::ValuesIn(RenderCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// However a stream is cut into blocks, the screen and the column state come out the same.
class SplitTest : public ScreenTest, public testing::WithParamInterface<char> {};

TEST_P(SplitTest, EveryCutGivesTheSameScreen)
{
    // 101 bytes that meet the delicate places: a cut at 64 falls after a full ASCII row, one at 66
    // between CR and LF. Cuts at 0 and 101 make one of the two blocks empty.
    const QByteArray Stream = Sixty4() + "x\r\nline two\x07\rL\n" + Sixteen + "tail\xB9\n";
    SetMode(GetParam());
    Form->DisplayBlock(Stream);
    const QList<QByteArray> Whole = Lines();
    const int WholeColumn = CursorColumn;
    const int WholeGap = HexGap;
    const qint64 WholeCaret = Form->Memo1->SelStart();
    for (int Cut = 0; Cut <= Stream.size(); ++Cut) {
        // Both globals are reset by hand, so each cut starts from the same state whatever the
        // clear handler does with them.
        Form->Czyekran1Click(nullptr);
        CursorColumn = 1;
        HexGap = 0;
        Form->DisplayBlock(Stream.left(Cut));
        Form->DisplayBlock(Stream.mid(Cut));
        // Fatal, unlike the checks below: the first cut with wrong lines ends the loop.
        ASSERT_EQ(Lines(), Whole) << "cut at " << Cut;
        EXPECT_EQ(CursorColumn, WholeColumn);
        EXPECT_EQ(HexGap, WholeGap);
        EXPECT_EQ(Form->Memo1->SelStart(), WholeCaret);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, SplitTest, testing::Values('A', 'H'));

// "abc" leaves CursorColumn at 4. The FAST input then includes line breaks on both paths, which
// would add rows or move the column if they were rendered.
TEST_F(ScreenTest, FastLeavesScreenAndColumnStateAlone)
{
    SetMode('A');
    Form->DisplayBlock("abc");
    SetMode('F');
    Form->DisplayBlock("more\r\n");
    Form->DisplayChar('z');
    Form->DisplayChar(10);
    EXPECT_EQ(Lines(), QList<QByteArray>{Padded("abc")});
    EXPECT_EQ(CursorColumn, 4);
    EXPECT_EQ(HexGap, 0);
}

// Ten HEX bytes leave HexGap at 1 in an unfinished row. The ASCII handler has to end that row and
// clear the gap, or "ok" would land among the hex cells.
TEST_F(ScreenTest, HexToAsciiMidLineStartsTextAtColumnOneOfANewLine)
{
    SetMode('H');
    Form->mnuHexClick(nullptr);
    Form->DisplayBlock("0123456789");
    ASSERT_EQ(HexGap, 1);
    Form->mnuAsciiClick(nullptr);
    Form->DisplayBlock("ok");
    const QList<QByteArray> All = Lines();
    ASSERT_EQ(All.size(), 2);
    EXPECT_TRUE(All[0].startsWith("30 31 32"));
    EXPECT_EQ(All[1], Padded("ok"));
    EXPECT_EQ(HexGap, 0);
}

// The caret is moved away first, so its return shows that the empty block placed it from the
// column state: 3 in ASCII after "abc", and 52 + 2 + 1 = 55 in HEX after "ab".
TEST_F(ScreenTest, EmptyBlockChangesNoTextButPlacesTheCaret)
{
    SetMode('A');
    Form->DisplayBlock("abc");
    PlaceCaret(Form->Memo1, 0, 1);
    Form->DisplayBlock(QByteArray());
    EXPECT_EQ(Lines(), QList<QByteArray>{Padded("abc")});
    EXPECT_EQ(Form->Memo1->CaretColumn(), 3);

    SetMode('H');
    // Begins the HEX part on row 1, so the caret moved to row 0 must come back to the right row as
    // well as the right column.
    Form->StartNewLine();
    Form->DisplayBlock("ab");
    PlaceCaret(Form->Memo1, 0, 1);
    Form->DisplayBlock(QByteArray());
    EXPECT_EQ(Form->Memo1->CaretLine(), 1);
    EXPECT_EQ(Form->Memo1->CaretColumn(), 55);
}

TEST_F(ScreenTest, EmptyBlockOnAnEmptyScreenAddsNoLine)
{
    for (char Mode : {'A', 'H'}) {
        SetMode(Mode);
        Form->DisplayBlock(QByteArray());
        EXPECT_EQ(Form->Memo1->LineCount(), 0);
    }
}

class AfterClearTest : public ScreenTest,
                       public testing::WithParamInterface<std::tuple<char, bool>> {};

// The 26 bytes stop mid-row in both modes, at column 27 in ASCII and 11 in HEX, where HexGap is
// also 1. Any of that surviving the clear would displace "K".
TEST_P(AfterClearTest, FirstByteStartsTheFirstLineAtColumnOne)
{
    const auto [Mode, ByteByByte] = GetParam();
    SetMode(Mode);
    Feed("0123456789ABCDEF0123456789", false);
    Form->Czyekran1Click(nullptr);
    EXPECT_EQ(Form->Memo1->LineCount(), 0);
    Feed("K", ByteByByte);
    ASSERT_EQ(Form->Memo1->LineCount(), 1);
    const QByteArray Line = Form->Memo1->Line(0);
    if (Mode == 'A')
        EXPECT_EQ(Line, Padded("K"));
    else
        EXPECT_EQ(Line, Padded("4B" + QByteArray(50, ' ') + "K"));
    EXPECT_EQ(CursorColumn, 2);
    EXPECT_EQ(HexGap, 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, AfterClearTest,
                         testing::Combine(testing::Values('A', 'H'), testing::Bool()));

// After CR the echoed 'X' replaces "a" and byte 9 takes a single cell as a dot, not a tab's width;
// "cdef" must stay in place.
TEST_F(ScreenTest, EchoedByteDoesNotDisturbTheLineAroundIt)
{
    SetMode('A');
    Form->DisplayBlock("abcdef\r");
    Form->DisplayChar('X');
    Form->DisplayChar(9);
    EXPECT_EQ(Lines(), QList<QByteArray>{Padded("X.cdef")});
    EXPECT_EQ(Form->Memo1->CaretColumn(), 2);
    EXPECT_EQ(Form->Memo1->SelLength(), 0);
}

// Starts from ten HEX bytes so that both the column and the gap have something to reset.
TEST_F(ScreenTest, StartNewLinePutsTheCaretAtColumnOneOfABlankLine)
{
    SetMode('H');
    Form->DisplayBlock("0123456789");
    Form->StartNewLine();
    EXPECT_EQ(Form->Memo1->LineCount(), 2);
    EXPECT_EQ(Form->Memo1->Line(1), Padded(""));
    EXPECT_EQ(Form->Memo1->CaretLine(), 1);
    EXPECT_EQ(Form->Memo1->CaretColumn(), 0);
    EXPECT_EQ(CursorColumn, 1);
    EXPECT_EQ(HexGap, 0);
}

// Every byte value 0x00 to 0xFF received in one block, as the screen shows it: in ASCII the line
// breaks aside (they move the column rather than stand in it), in HEX all of them.
class EveryByteTest : public ScreenTest, public testing::WithParamInterface<char> {};

// ASCII gives 254 bytes in four rows, the last with 62; HEX gives 256 bytes in sixteen rows.
TEST_P(EveryByteTest, EveryCellIsPaintedInItsColumnAndCopiedAsIt)
{
    SetMode(GetParam());
    QByteArray All;
    for (int B = 0; B < 256; ++B)
        if (GetParam() == 'H' || (B != 10 && B != 13))
            All.append(char(B));
    Form->DisplayBlock(All);
    Form->show();
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form));
    TScreenText& Screen = *Form->Memo1;
    const bool Hex = GetParam() == 'H';
    for (int Line = 0; Line < Screen.LineCount(); ++Line) {
        // No caret in the way of the cells (a click gives the screen the focus again).
        Screen.clearFocus();
        ASSERT_FALSE(Screen.hasFocus());
        // Besides choosing the row, the caret makes the view scroll to it, so its cells can be
        // painted and reached by the mouse.
        PlaceCaret(&Screen, Line, 1);
        SettleScreen(Screen);
        ExpectEveryCellInItsColumn(Screen, Line);
        // The characters: columns 1 to 64 of a text line, 53 to 69 of a hex line.
        const int First = Hex ? 52 : 0;
        const int Last = Hex ? 68 : MaxAsciiColumn - 1;
        ExpectDragCopiesColumns(Screen, Line, First, Last);
        // A drag inside the row too: offsets 55 to 63 in HEX, which cross the blank at offset 60
        // between the two halves.
        ExpectDragCopiesColumns(Screen, Line, First + 3, Last - 5);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, EveryByteTest, testing::Values('A', 'H'),
                         [](const auto& Info) { return std::string(Info.param == 'A' ? "Ascii" : "Hex"); });

} // namespace
