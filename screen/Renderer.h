// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Bytes to screen rows: as text (ASCII) or as a hex dump with a character column (HEX). The
// column state says where the next byte goes on the current (last) row; it lives with the
// screen's model and is shared by both layouts and by the block and single-byte paths.
#include "screen/Screen.h"

#include <QByteArray>
#include <cstdint>

// Characters in every screen line, and the last column a text line uses unless the text options
// wrap it at the window's width (at most MaxTextColumns).
constexpr int LineWidth = 70;
constexpr int MaxAsciiColumn = 64;
constexpr int MaxTextColumns = 1024;

// Puts the caret before column Column (1-based) of line Line (0-based).
void PlaceCaret(TScreen& Screen, int Line, int Column);

class TRenderer {
public:
    // Column: 1-based position of the next byte on the current row (ASCII: its text column, HEX:
    // its index among the row's 16 bytes). Gap: 1 once the 8th byte of a hex row is placed.
    TRenderer(TScreen& Screen, int& Column, int& Gap) : FScreen(Screen), FColumn(Column), FGap(Gap) {}

    // A block, rows rewritten whole; Time (ms since the epoch) stamps every row it writes to.
    // Position: the stream offset of the block's first byte, so each row knows which received
    // bytes it holds; -1 for bytes that were not received.
    void Block(TLayout Layout, const QByteArray& Data, qint64 Time, qint64 Position = -1);
    // One byte, as typed keys are echoed: the caret stands after it in HEX, not after the next.
    void Char(TLayout Layout, uint8_t Value, qint64 Time);
    // A blank row with the caret at its column 1.
    void StartNewLine();
    // Lays out again all the screen still holds what it was drawn from, under its text options as
    // they stand now, on rows of RowWidth cells. The selection goes; the times stay.
    void Redraw(int RowWidth);

private:
    void NewLine();
    // Writes a row back with what the renderer knows of it.
    void Store(int Line, const QByteArray& Cells, int Used, TLayout Layout, bool Wrapped,
               const quint32* Chars = nullptr, const quint64* Styles = nullptr);
    int UsedOfLast() const;
    void AsciiBlock(const QByteArray& Data, qint64 Time, qint64 Position);
    void Draw(TScreenInput::TKind Kind, TLayout Layout, const QByteArray& Data, qint64 Time, qint64 Position);
    void HexBlock(const QByteArray& Data, qint64 Time, qint64 Position);
    // The received bytes from From up to To went on the last row.
    void PlaceOnLast(qint64 From, qint64 To);
    int PutHex(char* Row, uint8_t Value) const;
    void NextHexColumn();
    void PlaceHexCaret();
    void HexChar(uint8_t Value, qint64 Time);

    TScreen& FScreen;
    int& FColumn;
    int& FGap;
};
