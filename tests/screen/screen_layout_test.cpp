// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The text options of the screen's model, without a widget: how LF, CR, Backspace, Tab and the
// wrap column lay text out, search and copy over what they give, and laying the kept bytes out
// again when an option changes.
#include "screen/Renderer.h"
#include "screen/Screen.h"
#include "screen/Search.h"
#include "support/ScreenRows.h"

#include <gtest/gtest.h>

namespace {

constexpr TLayout A = TLayout::Ascii;
constexpr TLayout H = TLayout::Hex;

QByteArray Sixty4()
{
    return QByteArray("0123456789ABCDEF").repeated(4);
}

QByteArray Hundred()
{
    QByteArray Text;
    for (int I = 0; Text.size() < 100; ++I)
        Text += char('a' + I % 26);
    return Text;
}

TTextOptions Plain()
{
    return {};
}

TTextOptions Lf()
{
    TTextOptions Options;
    Options.LfNewLine = true;
    return Options;
}

TTextOptions Cr()
{
    TTextOptions Options;
    Options.CrOverwrite = true;
    return Options;
}

TTextOptions LfCr()
{
    TTextOptions Options;
    Options.LfNewLine = true;
    Options.CrOverwrite = true;
    return Options;
}

TTextOptions Wide()
{
    TTextOptions Options;
    Options.WindowWidth = true;
    return Options;
}

TTextOptions All()
{
    TTextOptions Options;
    Options.LfNewLine = true;
    Options.CrOverwrite = true;
    Options.WindowWidth = true;
    return Options;
}

TTextOptions Utf8()
{
    TTextOptions Options;
    Options.Utf8 = true;
    return Options;
}

TTextOptions Ansi()
{
    TTextOptions Options;
    Options.LfNewLine = true;
    Options.Utf8 = true;
    Options.AnsiColours = true;
    return Options;
}

// What a cell with a character of its own holds as its byte.
const QByteArray Own(1, OwnCharByte);

struct TLayoutCase {
    const char* Name;
    TTextOptions Options;
    // With the window's width: its text columns (the rows are as wide).
    int Columns;
    QByteArray Bytes;
    QList<QByteArray> Rows;
    // The caret's row and column (characters before it) afterwards.
    int CaretLine;
    int CaretColumn;
    // Everything copied.
    QString Copied;
};

void PrintTo(const TLayoutCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

QString Latin(const QByteArray& Bytes)
{
    return QString::fromLatin1(Bytes);
}

const TLayoutCase LayoutCases[] = {
    // A full row and CR LF: the plain rules begin a row for the CR, CR overwriting does not.
    {"FullRowCrLfPlain", Plain(), 0, Sixty4() + "\r\nZ", {Sixty4(), "", "Z"}, 2, 1, Latin(Sixty4()) + "\nZ"},
    {"FullRowCrLfLf", Lf(), 0, Sixty4() + "\r\nZ", {Sixty4(), "", "Z"}, 2, 1, Latin(Sixty4()) + "\nZ"},
    {"FullRowCrLfCr", Cr(), 0, Sixty4() + "\r\nZ", {Sixty4(), "Z"}, 1, 1, Latin(Sixty4()) + "\nZ"},
    {"FullRowCrLfLfCr", LfCr(), 0, Sixty4() + "\r\nZ", {Sixty4(), "Z"}, 1, 1, Latin(Sixty4()) + "\nZ"},
    // A progress line as long as a row, redrawn three times.
    {"ProgressPlain", Plain(), 0, (Sixty4() + "\r").repeated(3), {Sixty4(), Sixty4(), Sixty4(), ""}, 3, 0,
     Latin(Sixty4()).repeated(3)},
    {"ProgressCr", Cr(), 0, (Sixty4() + "\r").repeated(3), {Sixty4()}, 0, 0, Latin(Sixty4())},
    {"ProgressShorterCr", Cr(), 0, "10%\r 20%\r  30%", {"  30%"}, 0, 5, QStringLiteral("  30%")},
    // 100 characters: wrapped at 64, or whole in a window of 120 columns.
    {"HundredPlain", Plain(), 0, Hundred() + "\r\n", {Hundred().left(64), Hundred().mid(64), ""}, 2, 0,
     Latin(Hundred()) + "\n"},
    {"HundredWide", Wide(), 120, Hundred() + "\r\n", {Hundred(), ""}, 1, 0, Latin(Hundred()) + "\n"},
    {"HundredNarrowWindow", Wide(), 40, Hundred() + "\r\n",
     {Hundred().left(40), Hundred().mid(40, 40), Hundred().mid(80), ""}, 3, 0, Latin(Hundred()) + "\n"},
    // LF alone ends lines: a staircase under the plain rules, column 1 with the option.
    {"LfOnlyPlain", Plain(), 0, "ab\ncd\nef", {"ab", "  cd", "    ef"}, 2, 6,
     QStringLiteral("ab\n  cd\n    ef")},
    {"LfOnlyLf", Lf(), 0, "ab\ncd\nef", {"ab", "cd", "ef"}, 2, 2, QStringLiteral("ab\ncd\nef")},
    // Backspace and Tab move the carriage with CR overwriting, and are shown as "." without.
    {"BackspaceTabPlain", Plain(), 0, "abc\bX\tY", {"abc.X.Y"}, 0, 7, QStringLiteral("abc.X.Y")},
    {"BackspaceTabCr", Cr(), 0, "abc\bX\tY", {"abX     Y"}, 0, 9, QStringLiteral("abX     Y")},
    {"BackspaceAtColumnOneCr", Cr(), 0, "\b\bq", {"q"}, 0, 1, QStringLiteral("q")},
    {"TabStopsAtTheLastColumnCr", Cr(), 0, QByteArray(60, '-') + "\t\tx", {QByteArray(60, '-') + "   x"},
     0, 64, QString(60, QLatin1Char('-')) + QStringLiteral("   x")},
    // UTF-8: characters Windows-1250 has are its bytes, the others have cells of their own (two
    // for a wide one, which does not begin in the last column); a byte that is no UTF-8 where it
    // stands is a box, copied as ".".
    {"Utf8Plain", Plain(), 0, "20\xC2\xB0" "C \xC5\x82 \xE2\x86\x92\xD1\x8F", {"20\xC2\xB0" "C \xC5\x82 \xE2\x86\x92\xD1\x8F"}, 0,
     14, QStringLiteral("20Â°C Ĺ‚ â†’ŃŹ")},
    {"Utf8Text", Utf8(), 0, "20\xC2\xB0" "C \xC5\x82 \xE2\x86\x92\xD1\x8F", {"20\xB0" "C \xB3 " + Own + Own}, 0, 9,
     QStringLiteral("20°C ł →я")},
    {"Utf8Invalid", Utf8(), 0, "a\xFF" "b\xC3(\xE2\x86", {"a" + Own + "b" + Own + "("}, 0, 5, QStringLiteral("a.b.(")},
    {"Utf8Wide", Utf8(), 0, QByteArray(63, 'x') + "\xE4\xB8\xAD\xE6\x96\x87",
     {QByteArray(63, 'x'), Own.repeated(4)}, 1, 4, QString(63, QLatin1Char('x')) + QStringLiteral("中文")},
    // Escape sequences, here with UTF-8 and LF as a new line: colours and titles are not drawn, the
    // carriage moves and the erase act on the row; without the option every byte is drawn.
    {"AnsiSgr", Ansi(), 0, "\x1b]0;t\x07\x1b[1;31mERR\x1b[0m \xE2\x86\x92 ok\n50%\x1b[3D\x1b[K99%\n",
     {"ERR " + Own + " ok", "99%", ""}, 2, 0, QStringLiteral("ERR → ok\n99%\n")},
    {"AnsiSgrOff", Utf8(), 0, "\x1b[31mR\x1b[0m\x1b[K", {".[31mR.[0m.[K"}, 0, 13, QStringLiteral(".[31mR.[0m.[K")},
    // Everything on: lines of a modern board come out as a terminal shows them.
    {"BootLogAll", All(), 80, "boot: " + Hundred().left(70) + "\n[ok]\r\nload 99%\rload 100%\n",
     {"boot: " + Hundred().left(70), "[ok]", "load 100%", ""}, 3, 0,
     QStringLiteral("boot: ") + Latin(Hundred().left(70)) + QStringLiteral("\n[ok]\nload 100%\n")},
};

class LayoutTest : public testing::TestWithParam<TLayoutCase> {
protected:
    void Configure(const TLayoutCase& Case)
    {
        Screen.Text = Case.Options;
        if (Case.Columns > 0) {
            Screen.TextColumns = Case.Columns;
            Screen.SetRowWidth(std::max(LineWidth, Case.Columns));
        }
    }

    TScreen Screen;
    TRenderer Renderer{Screen, Screen.CursorColumn, Screen.HexGap};
};

TEST_P(LayoutTest, RowsCaretAndCopyFollowTheOptions)
{
    const TLayoutCase& Case = GetParam();
    Configure(Case);
    Renderer.Block(A, Case.Bytes, 1);
    EXPECT_EQ(Rows(Screen), Case.Rows);
    EXPECT_EQ(Screen.CaretLine(), Case.CaretLine);
    EXPECT_EQ(Screen.CaretColumn(), Case.CaretColumn);
    EXPECT_EQ(AllText(Screen), Case.Copied);
}

// However the bytes are cut into blocks or echoed one by one, the rows are the same.
TEST_P(LayoutTest, EveryCutGivesTheSameRows)
{
    const TLayoutCase& Case = GetParam();
    for (int Cut = 0; Cut <= Case.Bytes.size(); ++Cut) {
        Screen.Clear();
        Screen.CursorColumn = 1;
        Screen.Utf8.Reset();
        Screen.Ansi.Reset();
        Configure(Case);
        Renderer.Block(A, Case.Bytes.left(Cut), 1);
        Renderer.Block(A, Case.Bytes.mid(Cut), 1);
        ASSERT_EQ(Rows(Screen), Case.Rows) << "cut at " << Cut;
    }
    Screen.Clear();
    Screen.CursorColumn = 1;
    Screen.Utf8.Reset();
    Screen.Ansi.Reset();
    Configure(Case);
    for (const char Byte : Case.Bytes)
        Renderer.Char(A, static_cast<uint8_t>(Byte), 1);
    EXPECT_EQ(Rows(Screen), Case.Rows);
}

// Laid out again from the bytes the screen kept, the rows are those the options give at once.
TEST_P(LayoutTest, SwitchingTheOptionsLaysTheKeptBytesOutAgain)
{
    const TLayoutCase& Case = GetParam();
    Renderer.Block(A, Case.Bytes, 1);
    Screen.Text = Case.Options;
    Screen.TextColumns = Case.Columns > 0 ? Case.Columns : MaxAsciiColumn;
    Renderer.Redraw(std::max(LineWidth, Case.Columns));
    EXPECT_EQ(Rows(Screen), Case.Rows);
    EXPECT_EQ(AllText(Screen), Case.Copied);
    // And back.
    Screen.Text = Plain();
    Screen.TextColumns = MaxAsciiColumn;
    Renderer.Redraw(LineWidth);
    TScreen Direct;
    TRenderer(Direct, Direct.CursorColumn, Direct.HexGap).Block(A, Case.Bytes, 1);
    EXPECT_EQ(Rows(Screen), Rows(Direct));
}

INSTANTIATE_TEST_SUITE_P(Cases, LayoutTest, testing::ValuesIn(LayoutCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// HEX rows are the same whatever the options, also laid out again among text rows.
TEST(TextOptions, HexRowsDoNotChange)
{
    TScreen Plain;
    TRenderer(Plain, Plain.CursorColumn, Plain.HexGap).Block(H, "ab\r\ncd\b\t", 1);
    TScreen Optioned;
    Optioned.Text = All();
    Optioned.TextColumns = 200;
    Optioned.SetRowWidth(200);
    TRenderer(Optioned, Optioned.CursorColumn, Optioned.HexGap).Block(H, "ab\r\ncd\b\t", 1);
    EXPECT_EQ(Rows(Optioned), Rows(Plain));

    TScreen Mixed;
    TRenderer Renderer(Mixed, Mixed.CursorColumn, Mixed.HexGap);
    Renderer.Block(A, "text\n", 1);
    Renderer.StartNewLine();
    Renderer.Block(H, "\r\n", 1);
    const QList<QByteArray> Before = Rows(Mixed);
    Mixed.Text = Lf();
    Renderer.Redraw(LineWidth);
    EXPECT_EQ(Rows(Mixed), (QList<QByteArray>{"text", "", "0D 0A" + QByteArray(47, ' ') + ".."}));
    EXPECT_EQ(Rows(Mixed).last(), Before.last());
    EXPECT_EQ(Mixed.Info(2).Layout, H);
}

// Rows laid out again keep the times their bytes came at.
TEST(TextOptions, RowsLaidOutAgainKeepTheirTimes)
{
    TScreen Screen;
    TRenderer Renderer(Screen, Screen.CursorColumn, Screen.HexGap);
    Renderer.Block(A, "one\n", 1000);
    Renderer.Block(A, "two\n", 2000);
    Renderer.Char(A, 'k', 3000);
    Screen.Text = Lf();
    Renderer.Redraw(LineWidth);
    ASSERT_EQ(Rows(Screen), (QList<QByteArray>{"one", "two", "k"}));
    EXPECT_EQ(Screen.Stamp(0), 1000);
    EXPECT_EQ(Screen.Stamp(1), 2000);
    EXPECT_EQ(Screen.Stamp(2), 3000);
}

// A word across the wrap is found, and a triple click takes the whole wrapped line, at any width.
TEST(TextOptions, SearchAndLineSelectionSpanTheWrap)
{
    for (const int Columns : {64, 37}) {
        TScreen Screen;
        Screen.Text = Wide();
        Screen.TextColumns = Columns;
        TRenderer Renderer(Screen, Screen.CursorColumn, Screen.HexGap);
        const QByteArray Line = QByteArray(Columns - 4, '-') + "WRAPWORD" + QByteArray(30, '-');
        Renderer.Block(A, "top\r\n" + Line + "\r\nend", 1);
        TSearch Search(Screen);
        Search.SetTerm(QStringLiteral("wrapword"), false, false);
        const TSearch::TFound Found = Search.Find(0, false);
        EXPECT_EQ(Found.Count, 1) << Columns;
        Screen.Select(Found.Match.From, Found.Match.To);
        EXPECT_EQ(Screen.SelectedText(), QStringLiteral("WRAPWORD")) << Columns;
        Screen.SelectRow(2);
        EXPECT_EQ(Screen.SelectedText(), Latin(Line)) << Columns;
        Screen.SelectRow(0);
        EXPECT_EQ(Screen.SelectedText(), QStringLiteral("top")) << Columns;
    }
}

// UTF-8 text is found by its characters, also those Windows-1250 does not have, with or without
// regard to case; the cells of a character two wide are one match.
TEST(TextOptions, Utf8TextIsFoundByItsCharacters)
{
    TScreen Screen;
    Screen.Text = Utf8();
    TRenderer Renderer(Screen, Screen.CursorColumn, Screen.HexGap);
    Renderer.Block(A, "temp 21\xC2\xB0" "C \xE2\x86\x92 \xD1\x8F\xD0\xAF\r\n", 1);
    Renderer.Block(A, QByteArray(60, '-') + "\xE4\xB8\xAD\xE6\x96\x87\xE2\x86\x92" + "?\r\n", 1);
    TSearch Search(Screen);
    const struct {
        const char* Term;
        bool MatchCase;
        int Count;
        const char* First;
    } Cases[] = {{"→", false, 2, "→"}, {"я", false, 2, "я"}, {"я", true, 1, "я"}, {"°C", false, 1, "°C"},
                 {"文→", false, 1, "文→"}, {"中文", false, 1, "中文"}, {"?", false, 1, "?"}, {"ж", false, 0, ""}};
    for (const auto& Case : Cases) {
        Search.SetTerm(QString::fromUtf8(Case.Term), Case.MatchCase, false);
        const TSearch::TFound Found = Search.Find(-1, false);
        EXPECT_EQ(Found.Count, Case.Count) << Case.Term;
        if (Found.Count == 0)
            continue;
        Screen.Select(Found.Match.From, Found.Match.To);
        EXPECT_EQ(Screen.SelectedText(), QString::fromUtf8(Case.First)) << Case.Term;
        EXPECT_FALSE(Search.InLine(int(Found.Match.From / (Screen.RowWidth() + 1))).empty()) << Case.Term;
    }
}

// What the screen keeps to lay out again goes with the rows made from it.
TEST(TextOptions, KeptBytesGoWithTheirRows)
{
    TScreen Screen;
    Screen.SetCapacity(64);
    TRenderer Renderer(Screen, Screen.CursorColumn, Screen.HexGap);
    qint64 Fed = 0;
    for (int I = 0; I < 100000; ++I) {
        const QByteArray Line = "line " + QByteArray::number(I) + "\r\n";
        Renderer.Block(A, Line, 1);
        Fed += Line.size();
    }
    // Of the 1.3 MB fed, what the rows kept came from, in pieces of 64 KiB.
    ASSERT_GT(Fed, 1000000);
    EXPECT_LT(Screen.Input().Bytes(), 2 * 64 * 1024);
    const QList<QByteArray> Before = Rows(Screen);
    Renderer.Redraw(LineWidth);
    const QList<QByteArray> After = Rows(Screen);
    ASSERT_GE(After.size(), 2);
    EXPECT_EQ(After.last(), Before.last());
    EXPECT_EQ(After.mid(After.size() - 30), Before.mid(Before.size() - 30));
    Screen.Clear();
    EXPECT_TRUE(Screen.Input().Empty());
    Renderer.Redraw(LineWidth);
    EXPECT_EQ(Screen.LineCount(), 0);
}

} // namespace
