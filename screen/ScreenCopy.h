// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The selection as text, taken from the rows as they stood when it was made: it shares their
// chunks, so it may be turned into text on another thread while bytes keep arriving.
//
// The text is what the screen shows: a row gives the cells the renderer wrote, not the padding
// after them; a row full of text runs on into the next without a line break; a byte that has no
// visible character (a control or an invisible format character) is copied as ".".
#include "screen/RowChunk.h"

#include <QChar>
#include <QString>
#include <vector>

// The character a byte of the screen is copied as.
QChar CopiedChar(unsigned char Byte);
// True for a character that has no ink of its own: a control, a format character, one not
// assigned, a private or a surrogate code.
bool Invisible(QChar Char);

class TScreenCopy {
public:
    TScreenCopy() = default;
    // Chunks holds the rows from row 0 of its first chunk; Start and End are offsets counted from
    // there (each row RowWidth characters and a break). Times puts each line's time before it.
    TScreenCopy(std::vector<TRowChunk> Chunks, int ChunkRows, int RowWidth, qint64 Start, qint64 End, bool Times);

    bool Empty() const { return FEnd <= FStart; }
    QString Text() const;

private:
    const TRowInfo& Info(int Row) const;
    const char* Cells(int Row) const;
    const quint32* Chars(int Row) const;
    qint64 Stamp(int Row) const;
    template <typename TSink> void Walk(TSink& Sink) const;

    std::vector<TRowChunk> FChunks;
    int FChunkRows = 1;
    int FRowWidth = 1;
    qint64 FStart = 0;
    qint64 FEnd = 0;
    bool FTimes = false;
};
