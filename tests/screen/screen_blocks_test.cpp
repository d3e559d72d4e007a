// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Long received streams of every kind of byte, cut into blocks at random places: the rows, what
// the screen knows of each, the stream offsets drawn on them, the caret and the renderer's column
// come out as for the same bytes in whole blocks, in both layouts and under every text option;
// and 7-bit text lays out the same whether the screen decodes UTF-8 or takes the bytes as cells.
#include "screen/Renderer.h"
#include "screen/Screen.h"
#include "support/ScreenRows.h"

#include <QByteArray>
#include <QList>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

// What a screen shows and knows after a stream.
struct TShot {
    QList<QByteArray> Cells;
    std::vector<int> Used;
    std::vector<bool> Wrapped;
    std::vector<TLayout> Layouts;
    std::vector<int> RowOfEachByte;
    qint64 Caret = 0;
    int Column = 0;
    int Gap = 0;
};

TShot Shoot(const TScreen& Screen, qint64 Received)
{
    TShot Shot;
    for (int I = 0; I < Screen.LineCount(); ++I) {
        Shot.Cells.append(Screen.Line(I));
        Shot.Used.push_back(Screen.Info(I).Used);
        Shot.Wrapped.push_back(Screen.Info(I).Wrapped);
        Shot.Layouts.push_back(Screen.Info(I).Layout);
    }
    for (qint64 Position = 0; Position < Received; ++Position)
        Shot.RowOfEachByte.push_back(Screen.RowOf(Position));
    Shot.Caret = Screen.Caret();
    Shot.Column = Screen.CursorColumn;
    Shot.Gap = Screen.HexGap;
    return Shot;
}

void ExpectSame(const TShot& Got, const TShot& Want)
{
    ASSERT_EQ(Got.Cells.size(), Want.Cells.size());
    for (qsizetype I = 0; I < Want.Cells.size(); ++I) {
        ASSERT_EQ(Got.Cells[I], Want.Cells[I]) << "row " << I;
        ASSERT_EQ(Got.Used[size_t(I)], Want.Used[size_t(I)]) << "row " << I;
        ASSERT_EQ(Got.Wrapped[size_t(I)], Want.Wrapped[size_t(I)]) << "row " << I;
        ASSERT_EQ(Got.Layouts[size_t(I)], Want.Layouts[size_t(I)]) << "row " << I;
    }
    EXPECT_EQ(Got.RowOfEachByte, Want.RowOfEachByte);
    EXPECT_EQ(Got.Caret, Want.Caret);
    EXPECT_EQ(Got.Column, Want.Column);
    EXPECT_EQ(Got.Gap, Want.Gap);
}

// Bytes a device sends: mostly text, with line ends, carriage moves, controls and runs of one byte.
QByteArray Stream(std::mt19937& Random, int Size, bool SevenBit)
{
    static const char Moves[] = {'\r', '\n', '\b', '\t', '\0', '\x7f', '\x1b'};
    std::uniform_int_distribution<int> Kind(0, 99);
    std::uniform_int_distribution<int> Text(32, 126);
    std::uniform_int_distribution<int> Any(0, SevenBit ? 127 : 255);
    std::uniform_int_distribution<int> Move(0, int(sizeof Moves) - 1);
    std::uniform_int_distribution<int> Run(1, 200);
    QByteArray Bytes;
    while (Bytes.size() < Size) {
        const int K = Kind(Random);
        if (K < 70)
            Bytes += char(Text(Random));
        else if (K < 85)
            Bytes += Moves[Move(Random)];
        else if (K < 95)
            Bytes += char(Any(Random));
        else
            Bytes += QByteArray(Run(Random), char(Text(Random)));
    }
    Bytes.truncate(Size);
    return Bytes;
}

// A stream in pieces of its own, each drawn in one layout.
struct TPiece {
    TLayout Layout;
    QByteArray Bytes;
};

// Draws the pieces, each one cut into blocks at random places (Cuts) or whole.
TShot Draw(const std::vector<TPiece>& Pieces, const TTextOptions& Options, int Columns, std::mt19937* Cuts)
{
    TScreen Screen(std::max(LineWidth, Columns));
    Screen.Text = Options;
    Screen.TextColumns = Columns;
    TRenderer Renderer(Screen, Screen.CursorColumn, Screen.HexGap);
    qint64 Position = 0;
    for (const TPiece& Piece : Pieces) {
        qsizetype At = 0;
        while (At < Piece.Bytes.size()) {
            qsizetype Size = Piece.Bytes.size() - At;
            if (Cuts)
                Size = std::min(Size, qsizetype(std::uniform_int_distribution<int>(1, 90)(*Cuts)));
            Renderer.Block(Piece.Layout, Piece.Bytes.mid(At, Size), 1, Position + At);
            At += Size;
        }
        Position += Piece.Bytes.size();
    }
    return Shoot(Screen, Position);
}

struct TOptionsCase {
    const char* Name;
    bool LfNewLine;
    bool CrOverwrite;
    // The text columns (the window's width); 64 under the plain rules.
    int Columns;
};

const TOptionsCase OptionsCases[] = {
    {"Plain", false, false, MaxAsciiColumn},
    {"LfNewLine", true, false, MaxAsciiColumn},
    {"CrOverwrite", false, true, MaxAsciiColumn},
    {"Both", true, true, MaxAsciiColumn},
    {"NarrowWindow", false, false, 23},
    {"WideWindowBoth", true, true, 300},
};

class BlocksTest : public testing::TestWithParam<TOptionsCase> {
protected:
    TTextOptions Options() const
    {
        TTextOptions Options;
        Options.LfNewLine = GetParam().LfNewLine;
        Options.CrOverwrite = GetParam().CrOverwrite;
        Options.WindowWidth = GetParam().Columns != MaxAsciiColumn;
        return Options;
    }
    std::mt19937 Random{20270104};
};

TEST_P(BlocksTest, TextCutAnywhereGivesTheRowsOfTheWholeBlocks)
{
    const std::vector<TPiece> Pieces{{TLayout::Ascii, Stream(Random, 30000, false)}};
    const TShot Whole = Draw(Pieces, Options(), GetParam().Columns, nullptr);
    ASSERT_GT(Whole.Cells.size(), 100);
    ExpectSame(Draw(Pieces, Options(), GetParam().Columns, &Random), Whole);
}

TEST_P(BlocksTest, SevenBitTextLaysOutTheSameDecodedAsUtf8)
{
    const std::vector<TPiece> Pieces{{TLayout::Ascii, Stream(Random, 30000, true)}};
    TTextOptions Decoded = Options();
    Decoded.Utf8 = true;
    ExpectSame(Draw(Pieces, Options(), GetParam().Columns, &Random),
               Draw(Pieces, Decoded, GetParam().Columns, nullptr));
}

// HEX rows and text rows one after the other carry the renderer's column and gap from one to the
// next.
TEST_P(BlocksTest, HexAndTextInTurnCutAnywhereGiveTheSameRows)
{
    std::vector<TPiece> Pieces;
    std::uniform_int_distribution<int> Size(1, 300);
    for (int N = 0; N < 120; ++N)
        Pieces.push_back({N % 3 == 1 ? TLayout::Ascii : TLayout::Hex, Stream(Random, Size(Random), false)});
    const TShot Whole = Draw(Pieces, Options(), GetParam().Columns, nullptr);
    ExpectSame(Draw(Pieces, Options(), GetParam().Columns, &Random), Whole);
}

INSTANTIATE_TEST_SUITE_P(Options, BlocksTest, testing::ValuesIn(OptionsCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A window wide enough for rows of more than 255 cells: the row keeps all it holds, for the copy
// and for the block that goes on writing it.
TEST(WideRows, ARowOfMoreThan255CellsIsCopiedWhole)
{
    TScreen Screen(300);
    Screen.Text.WindowWidth = true;
    Screen.TextColumns = 300;
    TRenderer Renderer(Screen, Screen.CursorColumn, Screen.HexGap);
    Renderer.Block(TLayout::Ascii, QByteArray(260, 'x'), 1);
    Renderer.Block(TLayout::Ascii, "yz\r\n", 1);
    EXPECT_EQ(Rows(Screen), QList<QByteArray>({QByteArray(260, 'x') + "yz", ""}));
    EXPECT_EQ(AllText(Screen), QString(260, QLatin1Char('x')) + QStringLiteral("yz\n"));
}

} // namespace
