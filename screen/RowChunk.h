// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the screen keeps its rows: back to back in chunks, each row with the time its first byte
// came, the part of the received stream drawn on it and what the renderer left on it. The chunk's
// parts are shared until written, so a copy of the selection can read rows on another thread
// while new bytes go on arriving.
#include <QByteArray>
#include <QList>
#include <QtGlobal>

enum class TLayout : quint8 { Ascii, Hex };

// A row beyond its cells: how many cells from the left the renderer wrote (the rest is padding
// that was never received), the layout it was drawn in, and whether its text runs on into the
// next row because it was full.
struct TRowInfo {
    quint16 Used = 0;
    TLayout Layout = TLayout::Ascii;
    bool Wrapped = false;
};

// A cell's own character, where its byte cannot be it (UTF-8 text beyond Windows-1250): 0 for
// none, WideRest for the right half of a character two cells wide. Such a cell's byte is
// OwnCharByte, which has no character of its own.
constexpr quint32 WideRest = 1;
constexpr char OwnCharByte = char(0x81);

struct TRowChunk {
    QByteArray Cells;
    QList<qint64> Stamps;
    QList<TRowInfo> Infos;
    // The cells' own characters, as Cells is laid out; empty while no row of the chunk has one.
    QList<quint32> Chars;
    // The number of the input record (TScreenInput) being drawn when the chunk's first row began.
    qint64 Source = 0;
    // The stream offsets [First, End) of the received bytes drawn on the row, from the first to
    // the last; First == End where none were. A row without any starts where the row before it
    // ended, so First never goes back from row to row.
    QList<qint64> Firsts;
    QList<qint64> Ends;
    // The cells' styles (TCellStyle, packed), as Cells is laid out; empty while no row of the
    // chunk has a coloured cell.
    QList<quint64> Styles;
};
