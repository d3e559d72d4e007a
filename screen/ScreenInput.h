// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What was drawn on the screen, as it came: received reads, echoed bytes and new lines begun, each
// with its layout and time. The screen keeps it beside its rows so that the rows can be laid out
// again under other text options; it is dropped from the front as the rows made from it go.
#include "screen/RowChunk.h"

#include <QByteArray>
#include <QtGlobal>
#include <deque>

class TScreenInput {
public:
    enum class TKind : quint8 { Block, Char, NewLine };
    struct TRecord {
        qint64 Time = 0;
        // The stream offset of the record's first received byte; -1 for bytes not received.
        qint64 Position = -1;
        // Where the record's bytes begin in the whole of what was kept.
        qint64 Start = 0;
        qint32 Size = 0;
        TKind Kind = TKind::Block;
        TLayout Layout = TLayout::Ascii;
    };

    void Add(TKind Kind, TLayout Layout, qint64 Time, qint64 Position, const QByteArray& Bytes);
    // The number the next record gets; numbers go on across a Clear.
    qint64 Next() const { return FFirst + qint64(FRecords.size()); }
    // Forgets the records numbered below Number.
    void DropBefore(qint64 Number);
    void Clear();
    bool Empty() const { return FRecords.empty(); }
    qint64 Bytes() const { return FEnd - FPieceBase; }

    // Calls Visit(Record, Bytes) for every record kept, in order.
    template <typename TVisit> void Replay(TVisit&& Visit) const
    {
        for (const TRecord& Record : FRecords)
            Visit(Record, BytesOf(Record));
    }

private:
    QByteArray BytesOf(const TRecord& Record) const;

    // The bytes in pieces of about PieceSize, so that the oldest go without moving the rest.
    std::deque<QByteArray> FPieces;
    qint64 FPieceBase = 0;
    qint64 FEnd = 0;
    std::deque<TRecord> FRecords;
    qint64 FFirst = 0;
};
