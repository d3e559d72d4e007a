// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen/Renderer.h"

#include <algorithm>

namespace {

constexpr int HexBytesPerLine = 16;
const QByteArray BlankLine(LineWidth, ' ');

// Holds the screen's repaints; the bracket may be let go and taken again on the way, and is
// always let go at the end, also when an exception leaves.
class TUpdateBracket {
public:
    explicit TUpdateBracket(TScreen& Screen) : FScreen(Screen) { FScreen.BeginUpdate(); }
    ~TUpdateBracket()
    {
        if (FOpen)
            FScreen.EndUpdate();
    }
    TUpdateBracket(const TUpdateBracket&) = delete;
    TUpdateBracket& operator=(const TUpdateBracket&) = delete;
    void Close()
    {
        FScreen.EndUpdate();
        FOpen = false;
    }
    void Open()
    {
        FScreen.BeginUpdate();
        FOpen = true;
    }

private:
    TScreen& FScreen;
    bool FOpen = true;
};

// The stream offset of a block's byte; -1 for bytes that were not received.
qint64 StreamAt(qint64 Position, qsizetype Index)
{
    return Position < 0 ? -1 : Position + Index;
}

char AsciiCell(uint8_t Value)
{
    return Value >= 32 ? char(Value) : '.';
}

} // namespace

void PlaceCaret(TScreen& Screen, int Line, int Column)
{
    Screen.SetCaret(Screen.LineIndex(Line) + Column - 1);
}

void TRenderer::NewLine()
{
    FScreen.Append(QByteArray());
    FColumn = 1;
    FGap = 0;
}

void TRenderer::Store(int Line, const QByteArray& Cells, int Used, TLayout Layout, bool Wrapped)
{
    FScreen.SetLine(Line, Cells);
    TRowInfo Info;
    Info.Used = quint8(Used);
    Info.Layout = Layout;
    Info.Wrapped = Wrapped;
    FScreen.SetInfo(Line, Info);
}

int TRenderer::UsedOfLast() const
{
    return FScreen.LineCount() > 0 ? FScreen.Info(FScreen.LineCount() - 1).Used : 0;
}

// The hex digits and the character of Value at the places of byte FColumn of a hex row; the
// row's cells are used up to that character.
int TRenderer::PutHex(char* Row, uint8_t Value) const
{
    static const char Digits[] = "0123456789ABCDEF";
    const int C = FColumn;
    const int G = FGap;
    Row[3 * C - 3 + G] = Digits[Value >> 4];
    Row[3 * C - 2 + G] = Digits[Value & 15];
    Row[C + 51 + G] = AsciiCell(Value);
    return C + 52 + G;
}

void TRenderer::NextHexColumn()
{
    ++FColumn;
    if (FColumn > 8)
        FGap = 1;
}

void TRenderer::PlaceHexCaret()
{
    FScreen.SetCaret(FScreen.LineIndex(FScreen.LineCount() - 1) + FColumn + 52 + FGap);
}

void TRenderer::Block(TLayout Layout, const QByteArray& Data, qint64 Time, qint64 Position)
{
    if (Layout == TLayout::Ascii)
        AsciiBlock(Data, Time, Position);
    else
        HexBlock(Data, Time, Position);
}

void TRenderer::PlaceOnLast(qint64 From, qint64 To)
{
    if (From >= 0 && FScreen.LineCount() > 0)
        FScreen.Place(FScreen.LineCount() - 1, From, To);
}

void TRenderer::AsciiBlock(const QByteArray& Data, qint64 Time, qint64 Position)
{
    TUpdateBracket Bracket(FScreen);
    bool HaveLine = FScreen.LineCount() > 0;
    QByteArray Work = HaveLine ? FScreen.Line(FScreen.LineCount() - 1) : BlankLine;
    int Used = UsedOfLast();
    char* Cells = Work.data();
    // The row that has its time: a row gets the time of the first byte that lands on it.
    int Stamped = -1;
    // The stream offset of the first byte of this block on the last row.
    qint64 Run = Position;
    // Full: the line goes on in the new row (it was filled); else an LF ended it. Rows are
    // told their bytes before one is added: the new row starts where the last one ended.
    const auto AppendLine = [&](bool Full) {
        if (HaveLine)
            Store(FScreen.LineCount() - 1, Work, Used, TLayout::Ascii, Full);
        Work = BlankLine;
        Cells = Work.data();
        Used = 0;
        Bracket.Close();
        FScreen.Append(QByteArray());
        Bracket.Open();
        HaveLine = true;
    };
    for (qsizetype I = 0; I < Data.size(); ++I) {
        const auto Value = static_cast<uint8_t>(Data[I]);
        if (!HaveLine || FColumn > MaxAsciiColumn) {
            PlaceOnLast(Run, StreamAt(Position, I));
            Run = StreamAt(Position, I);
            AppendLine(HaveLine);
            FColumn = 1;
            FGap = 0;
        }
        if (Stamped != FScreen.LineCount() - 1) {
            Stamped = FScreen.LineCount() - 1;
            FScreen.StampOnce(Stamped, Time);
        }
        if (Value == 13) {
            FColumn = 1;
        } else if (Value == 10) {
            PlaceOnLast(Run, StreamAt(Position, I + 1));
            Run = StreamAt(Position, I + 1);
            AppendLine(false);
        } else {
            Cells[FColumn - 1] = AsciiCell(Value);
            Used = std::max(Used, FColumn);
            ++FColumn;
        }
    }
    if (HaveLine)
        Store(FScreen.LineCount() - 1, Work, Used, TLayout::Ascii, false);
    PlaceOnLast(Run, StreamAt(Position, Data.size()));
    PlaceCaret(FScreen, FScreen.LineCount() - 1, FColumn);
}

void TRenderer::HexBlock(const QByteArray& Data, qint64 Time, qint64 Position)
{
    TUpdateBracket Bracket(FScreen);
    bool HaveLine = FScreen.LineCount() > 0;
    QByteArray Work = HaveLine ? FScreen.Line(FScreen.LineCount() - 1) : BlankLine;
    int Used = UsedOfLast();
    char* Cells = Work.data();
    int Stamped = -1;
    qint64 Run = Position;
    for (qsizetype I = 0; I < Data.size(); ++I) {
        const char Byte = Data[I];
        if (!HaveLine || FColumn > HexBytesPerLine) {
            PlaceOnLast(Run, StreamAt(Position, I));
            Run = StreamAt(Position, I);
            if (HaveLine)
                Store(FScreen.LineCount() - 1, Work, Used, TLayout::Hex, false);
            Bracket.Close();
            NewLine();
            Bracket.Open();
            HaveLine = true;
            Work = BlankLine;
            Cells = Work.data();
            Used = 0;
        }
        if (Stamped != FScreen.LineCount() - 1) {
            Stamped = FScreen.LineCount() - 1;
            FScreen.StampOnce(Stamped, Time);
        }
        Used = PutHex(Cells, static_cast<uint8_t>(Byte));
        NextHexColumn();
    }
    if (HaveLine)
        Store(FScreen.LineCount() - 1, Work, Used, TLayout::Hex, false);
    PlaceOnLast(Run, StreamAt(Position, Data.size()));
    PlaceHexCaret();
}

void TRenderer::Char(TLayout Layout, uint8_t Value, qint64 Time)
{
    if (Layout == TLayout::Ascii) {
        if (FScreen.LineCount() == 0 || FColumn > MaxAsciiColumn) {
            // A full row's text goes on in the new one.
            if (FScreen.LineCount() > 0) {
                const int Last = FScreen.LineCount() - 1;
                Store(Last, FScreen.Line(Last), FScreen.Info(Last).Used, TLayout::Ascii, true);
            }
            NewLine();
        }
        const int Line = FScreen.LineCount() - 1;
        FScreen.StampOnce(Line, Time);
        {
            TUpdateBracket Bracket(FScreen);
            PlaceCaret(FScreen, Line, FColumn);
            if (Value != 10 && Value != 13) {
                // The one cell at the caret is replaced in place; the row keeps its width.
                QByteArray Row = FScreen.Line(Line);
                Row[FColumn - 1] = AsciiCell(Value);
                Store(Line, Row, std::max<int>(FScreen.Info(Line).Used, FColumn), TLayout::Ascii, false);
                ++FColumn;
            }
            PlaceCaret(FScreen, Line, FColumn);
        }
        if (Value == 10)
            FScreen.Append(QByteArray());
        else if (Value == 13)
            FColumn = 1;
        PlaceCaret(FScreen, FScreen.LineCount() - 1, FColumn);
    } else {
        if (FScreen.LineCount() == 0 || FColumn > HexBytesPerLine)
            NewLine();
        TUpdateBracket Bracket(FScreen);
        const int Line = FScreen.LineCount() - 1;
        FScreen.StampOnce(Line, Time);
        QByteArray Work = FScreen.Line(Line);
        const int Used = PutHex(Work.data(), Value);
        Store(Line, Work, Used, TLayout::Hex, false);
        PlaceHexCaret();
        NextHexColumn();
    }
}

void TRenderer::StartNewLine()
{
    FColumn = 1;
    FGap = 0;
    FScreen.Append(QByteArray());
    PlaceCaret(FScreen, FScreen.LineCount() - 1, 1);
}
