// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// "Kolory ANSI" in the screen's model, without a widget: escape sequences in received text colour
// the cells, erase and move on the current row, and are never drawn, however the bytes are cut;
// copy sees the text only; HEX and the option off show the bytes.
#include "screen/AnsiParser.h"
#include "screen/CellStyle.h"
#include "screen/Renderer.h"
#include "screen/Screen.h"
#include "screen/Search.h"
#include "support/ScreenRows.h"

#include <gtest/gtest.h>

namespace {

constexpr TLayout A = TLayout::Ascii;
constexpr TLayout H = TLayout::Hex;

TTextOptions Ansi(bool Utf8 = false)
{
    TTextOptions Options;
    Options.AnsiColours = true;
    Options.Utf8 = Utf8;
    return Options;
}

TCellColour Index(quint32 Value)
{
    return {TColourKind::Indexed, Value};
}

TCellColour Rgb(quint32 Value)
{
    return {TColourKind::Rgb, Value};
}

TCellStyle Style(TCellColour Fore, TCellColour Back = {}, bool Bold = false, bool Reverse = false)
{
    TCellStyle Style;
    Style.Fore = Fore;
    Style.Back = Back;
    Style.Bold = Bold;
    Style.Reverse = Reverse;
    return Style;
}

const TCellStyle PlainStyle;

quint64 CellStyleAt(const TScreen& Screen, int Row, int Column)
{
    const quint64* Styles = Screen.RowStyles(Row);
    return Styles ? Styles[Column] : 0;
}

// Every cell's style, row by row, up to the row's written cells.
QList<QList<quint64>> AllStyles(const TScreen& Screen)
{
    QList<QList<quint64>> All;
    for (int Row = 0; Row < Screen.LineCount(); ++Row) {
        QList<quint64> Cells;
        for (int Column = 0; Column < Screen.Info(Row).Used; ++Column)
            Cells.append(CellStyleAt(Screen, Row, Column));
        All.append(Cells);
    }
    return All;
}

struct TCell {
    int Row;
    int Column;
    TCellStyle Style;
};

struct TAnsiCase {
    const char* Name;
    TTextOptions Options;
    QByteArray Bytes;
    QList<QByteArray> Rows;
    QString Copied;
    QList<TCell> Cells;
};

void PrintTo(const TAnsiCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

const QByteArray Own(1, OwnCharByte);

const TAnsiCase AnsiCases[] = {
    {"SixteenColoursBoldAndReset", Ansi(), "a\x1b[31;1mb\x1b[0mc\x1b[92;104mX\x1b[39mY\x1b[49mZ\x1b[mq\r\n",
     {"abcXYZq", ""}, QStringLiteral("abcXYZq\n"),
     {{0, 0, PlainStyle}, {0, 1, Style(Index(1), {}, true)}, {0, 2, PlainStyle}, {0, 3, Style(Index(10), Index(12))},
      {0, 4, Style({}, Index(12))}, {0, 5, PlainStyle}, {0, 6, PlainStyle}}},
    {"Colours256", Ansi(), "\x1b[38;5;196;48;5;232mQ\x1b[22;38;5;16mR", {"QR"}, QStringLiteral("QR"),
     {{0, 0, Style(Index(196), Index(232))}, {0, 1, Style(Index(16), Index(232))}}},
    {"Colours24Bit", Ansi(), "\x1b[38;2;1;2;3;48;2;250;251;252mQ", {"Q"}, QStringLiteral("Q"),
     {{0, 0, Style(Rgb(0x010203), Rgb(0xFAFBFC))}}},
    {"ReverseAndBack", Ansi(), "\x1b[7;33mQ\x1b[27mW", {"QW"}, QStringLiteral("QW"),
     {{0, 0, Style(Index(3), {}, false, true)}, {0, 1, Style(Index(3))}}},
    // A colour that cannot be read leaves the pen as it was and is not drawn.
    {"UnreadableColour", Ansi(), "\x1b[31m\x1b[38;5;300;1mQ\x1b[38;7mW", {"QW"}, QStringLiteral("QW"),
     {{0, 0, Style(Index(1))}, {0, 1, Style(Index(1))}}},
    // The pen stays on from row to row until it is reset.
    {"PenCarriesToTheNextRow", Ansi(), "\x1b[32mab\r\ncd\x1b[0m", {"ab", "cd"}, QStringLiteral("ab\ncd"),
     {{0, 1, Style(Index(2))}, {1, 0, Style(Index(2))}, {1, 1, Style(Index(2))}}},
    {"EraseToTheEndOfTheRow", Ansi(), "abcdef\x1b[3D\x1b[Kx\r\n", {"abcx", ""}, QStringLiteral("abcx\n"), {}},
    {"EraseClearsTheColours", Ansi(), "\x1b[41mabcd\x1b[0m\x1b[2G\x1b[0K", {"a"}, QStringLiteral("a"),
     {{0, 0, Style({}, Index(1))}, {0, 1, PlainStyle}}},
    {"EraseTheWholeRow", Ansi(), "abc\x1b[2Kd", {"   d"}, QStringLiteral("   d"), {}},
    {"EraseToTheCaret", Ansi(), "abcd\x1b[3G\x1b[1K", {"   d"}, QStringLiteral("   d"), {}},
    {"CarriageMovesOnTheRow", Ansi(), "0123456789\x1b[5Gab\x1b[3Cc\x1b[100Dd\x1b[G", {"d123ab678c"},
     QStringLiteral("d123ab678c"), {}},
    // A full row's carriage moves from its last column and never into the next row.
    {"MovesOnAFullRow", Ansi(), QByteArray(64, '-') + "\x1b[2D+\x1b[9C", {QByteArray(61, '-') + "+--"},
     QString(61, QLatin1Char('-')) + QStringLiteral("+--"), {}},
    {"OscTitleHidden", Ansi(), "\x1b]0;Tytu\xC5\x82\x07ok\x1b]2;x\x1b\\!", {"ok!"}, QStringLiteral("ok!"), {}},
    {"OtherSequencesHidden", Ansi(), "\x1b[2J\x1b[10;5H\x1b[?25lo\x1b(B\x1b=k\x1bP1$r\x1b\\\x1b[>4;1m", {"ok"},
     QStringLiteral("ok"), {{0, 0, PlainStyle}, {0, 1, PlainStyle}}},
    // An ESC inside a string that is no terminator begins a sequence of its own.
    {"EscInsideAString", Ansi(), "\x1b]0;x\x1b[31mR", {"R"}, QStringLiteral("R"), {{0, 0, Style(Index(1))}}},
    // Past the bound the sequence is dropped and what follows is text again.
    {"OverlongSequence", Ansi(), "\x1b[" + QByteArray(70, '1') + "mx", {QByteArray(8, '1') + "mx"},
     QString(8, QLatin1Char('1')) + QStringLiteral("mx"), {{0, 0, PlainStyle}}},
    // A control byte ends an unfinished sequence and does its own work.
    {"ControlEndsASequence", Ansi(), "ab\x1b[31\r\nx", {"ab", "x"}, QStringLiteral("ab\nx"), {{1, 0, PlainStyle}}},
    // UTF-8: an ESC ends a character left unfinished (a box); coloured characters of their own.
    {"Utf8BeforeAnEscape", Ansi(true), "\xC5\x1b[1mx", {Own + "x"}, QStringLiteral(".x"),
     {{0, 0, PlainStyle}, {0, 1, Style({}, {}, true)}}},
    {"Utf8Coloured", Ansi(true), "\x1b[32m\xE2\x86\x92\xE4\xB8\xAD\x1b[0m", {Own.repeated(3)},
     QStringLiteral("→中"), {{0, 0, Style(Index(2))}, {0, 1, Style(Index(2))}, {0, 2, Style(Index(2))}}},
    // Off: the bytes are drawn as they come.
    {"OptionOff", TTextOptions(), "\x1b[31mA\x1b[K", {".[31mA.[K"}, QStringLiteral(".[31mA.[K"),
     {{0, 5, PlainStyle}}},
};

class AnsiTest : public testing::TestWithParam<TAnsiCase> {
protected:
    TScreen Screen;
    TRenderer Renderer{Screen, Screen.CursorColumn, Screen.HexGap};
};

TEST_P(AnsiTest, RowsCopyAndColours)
{
    const TAnsiCase& Case = GetParam();
    Screen.Text = Case.Options;
    Renderer.Block(A, Case.Bytes, 1);
    EXPECT_EQ(Rows(Screen), Case.Rows);
    EXPECT_EQ(AllText(Screen), Case.Copied);
    for (const TCell& Cell : Case.Cells)
        EXPECT_EQ(TCellStyle::Unpack(CellStyleAt(Screen, Cell.Row, Cell.Column)).Packed(), Cell.Style.Packed())
            << "row " << Cell.Row << " column " << Cell.Column;
}

// However the bytes are cut into blocks, or echoed one by one, the rows and colours are the same.
TEST_P(AnsiTest, EveryCutGivesTheSameRowsAndColours)
{
    const TAnsiCase& Case = GetParam();
    Screen.Text = Case.Options;
    Renderer.Block(A, Case.Bytes, 1);
    const QList<QList<quint64>> Whole = AllStyles(Screen);
    for (int Cut = 0; Cut <= Case.Bytes.size(); ++Cut) {
        TScreen Cutted;
        Cutted.Text = Case.Options;
        TRenderer Cutter(Cutted, Cutted.CursorColumn, Cutted.HexGap);
        Cutter.Block(A, Case.Bytes.left(Cut), 1);
        Cutter.Block(A, Case.Bytes.mid(Cut), 1);
        ASSERT_EQ(Rows(Cutted), Case.Rows) << "cut at " << Cut;
        ASSERT_EQ(AllStyles(Cutted), Whole) << "cut at " << Cut;
    }
    TScreen Echoed;
    Echoed.Text = Case.Options;
    TRenderer Echo(Echoed, Echoed.CursorColumn, Echoed.HexGap);
    for (const char Byte : Case.Bytes)
        Echo.Char(A, static_cast<uint8_t>(Byte), 1);
    EXPECT_EQ(Rows(Echoed), Case.Rows);
    EXPECT_EQ(AllStyles(Echoed), Whole);
}

// Switched on and off, the kept bytes are laid out again as they would be at once.
TEST_P(AnsiTest, SwitchingLaysTheKeptBytesOutAgain)
{
    const TAnsiCase& Case = GetParam();
    TTextOptions Other = Case.Options;
    Other.AnsiColours = !Other.AnsiColours;
    Screen.Text = Other;
    Renderer.Block(A, Case.Bytes.left(Case.Bytes.size() / 2), 1);
    Renderer.Block(A, Case.Bytes.mid(Case.Bytes.size() / 2), 1);
    const QList<QByteArray> OtherRows = Rows(Screen);
    Screen.Text = Case.Options;
    Renderer.Redraw(LineWidth);
    EXPECT_EQ(Rows(Screen), Case.Rows);
    EXPECT_EQ(AllText(Screen), Case.Copied);
    Screen.Text = Other;
    Renderer.Redraw(LineWidth);
    EXPECT_EQ(Rows(Screen), OtherRows);
}

INSTANTIATE_TEST_SUITE_P(Cases, AnsiTest, testing::ValuesIn(AnsiCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A sequence left unfinished when the screen is cleared and laid out again does not swallow what
// follows.
TEST(AnsiColours, RedrawForgetsAnUnfinishedSequence)
{
    TScreen Screen;
    Screen.Text = Ansi();
    TRenderer Renderer(Screen, Screen.CursorColumn, Screen.HexGap);
    Renderer.Block(A, "a\x1b[31", 1);
    Screen.Clear();
    Renderer.Redraw(LineWidth);
    Renderer.Block(A, "mb", 1);
    EXPECT_EQ(Rows(Screen), (QList<QByteArray>{"mb"}));
    EXPECT_EQ(CellStyleAt(Screen, 0, 0), 0u);
}

// HEX rows show every byte of a sequence and have no colours.
TEST(AnsiColours, HexRowsShowTheBytes)
{
    TScreen Screen;
    Screen.Text = Ansi();
    TRenderer Renderer(Screen, Screen.CursorColumn, Screen.HexGap);
    Renderer.Block(H, "\x1b[31m", 1);
    EXPECT_EQ(Rows(Screen), (QList<QByteArray>{"1B 5B 33 31 6D" + QByteArray(38, ' ') + ".[31m"}));
    EXPECT_EQ(Screen.RowStyles(0), nullptr);
}

// Search finds the text as shown, the sequences between its letters left out.
TEST(AnsiColours, SearchSeesTheTextWithoutTheSequences)
{
    TScreen Screen;
    Screen.Text = Ansi();
    TRenderer Renderer(Screen, Screen.CursorColumn, Screen.HexGap);
    Renderer.Block(A, "status: \x1b[1;32mO\x1b[0;32mK\x1b[0m\r\n", 1);
    TSearch Search(Screen);
    Search.SetTerm(QStringLiteral("status: OK"), true, false);
    const TSearch::TFound Found = Search.Find(-1, false);
    ASSERT_EQ(Found.Count, 1);
    Screen.Select(Found.Match.From, Found.Match.To);
    EXPECT_EQ(Screen.SelectedText(), QStringLiteral("status: OK"));
}

// The palette: the sixteen named colours, the cube and the greys.
TEST(AnsiColours, PaletteColours)
{
    EXPECT_EQ(PaletteColour(1), 0xCD0000u);
    EXPECT_EQ(PaletteColour(15), 0xFFFFFFu);
    EXPECT_EQ(PaletteColour(16), 0x000000u);
    EXPECT_EQ(PaletteColour(196), 0xFF0000u);
    EXPECT_EQ(PaletteColour(231), 0xFFFFFFu);
    EXPECT_EQ(PaletteColour(232), 0x080808u);
    EXPECT_EQ(PaletteColour(255), 0xEEEEEEu);
}

// A flood of sequence bytes without an end never holds more than the bound: the parser is back
// to text within MaxSequence bytes of any start.
TEST(AnsiColours, EndlessSequencesGiveWayToText)
{
    TAnsiParser Parser;
    const QByteArray Starts[] = {"\x1b[", "\x1b]", "\x1b(", "\x1bP"};
    for (const QByteArray& Start : Starts) {
        int Hidden = 0;
        for (const char Byte : Start + QByteArray(1000, '0')) {
            if (Parser.Feed(quint8(Byte)).Action != TAnsiParser::TAction::Hidden)
                break;
            ++Hidden;
        }
        EXPECT_LE(Hidden, TAnsiParser::MaxSequence) << Start.constData();
        Parser.Reset();
    }
}

} // namespace
