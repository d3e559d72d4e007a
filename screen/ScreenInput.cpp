// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen/ScreenInput.h"

#include <algorithm>

namespace {

// Keeps a growing byte stream in pieces, with records that mark ranges of it by offset. Add
// appends at the end, DropBefore releases from the front, and BytesOf joins a record's range
// again. Offsets go on across a Clear, and FPieceBase is the offset where the first piece begins.
constexpr qsizetype PieceSize = 64 * 1024;

} // namespace

void TScreenInput::Add(TKind Kind, TLayout Layout, qint64 Time, qint64 Position, const QByteArray& Bytes)
{
    TRecord Record;
    Record.Time = Time;
    Record.Position = Position;
    Record.Start = FEnd;
    Record.Size = qint32(Bytes.size());
    Record.Kind = Kind;
    Record.Layout = Layout;
    FRecords.push_back(Record);
    qsizetype Done = 0;
    while (Done < Bytes.size()) {
        // A piece is topped up before another is begun: 100000 bytes added to an empty store put
        // 65536 in one and 34464 in the next.
        if (FPieces.empty() || FPieces.back().size() >= PieceSize) {
            FPieces.emplace_back();
            FPieces.back().reserve(PieceSize);
        }
        QByteArray& Piece = FPieces.back();
        const qsizetype Count = std::min(PieceSize - Piece.size(), Bytes.size() - Done);
        Piece.append(Bytes.constData() + Done, Count);
        Done += Count;
    }
    FEnd += Bytes.size();
}

void TScreenInput::DropBefore(qint64 Number)
{
    while (FFirst < Number && !FRecords.empty()) {
        FRecords.pop_front();
        ++FFirst;
    }
    const qint64 Keep = FRecords.empty() ? FEnd : FRecords.front().Start;
    // A piece goes only when no kept record reaches into it; the last one stays even then, as Add
    // may still be filling it.
    while (!FPieces.empty() && FPieceBase + FPieces.front().size() <= Keep && FPieces.size() > 1) {
        FPieceBase += FPieces.front().size();
        FPieces.pop_front();
    }
}

void TScreenInput::Clear()
{
    FFirst += qint64(FRecords.size());
    FPieces.clear();
    FRecords.clear();
    FPieceBase = FEnd;
}

QByteArray TScreenInput::BytesOf(const TRecord& Record) const
{
    QByteArray Bytes;
    Bytes.reserve(Record.Size);
    qint64 At = Record.Start;
    const qint64 End = Record.Start + Record.Size;
    // Pieces are full but for the last, so the piece of an offset is found by counting.
    size_t Piece = size_t((At - FPieceBase) / PieceSize);
    while (At < End) {
        const QByteArray& From = FPieces[Piece];
        // With a base of 65536, offset 140000 lies in piece 1, which starts at 131072, so copying
        // begins 8928 bytes into it.
        const qint64 PieceStart = FPieceBase + qint64(Piece) * PieceSize;
        const qsizetype Offset = qsizetype(At - PieceStart);
        const qsizetype Count = qsizetype(std::min<qint64>(From.size() - Offset, End - At));
        Bytes.append(From.constData() + Offset, Count);
        At += Count;
        ++Piece;
    }
    return Bytes;
}
