// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen/Screen.h"

#include "base/Cp1250.h"

#include <algorithm>

namespace {

// Stores rows in chunks with an equal number of rows, so row Index is found by division and
// remainder, and old rows leave in whole chunks. Writers compare first and write only on a
// difference, since a non-const access to a Qt container copies data still shared with a selection
// copy. They record the change in FChanges and end in Changed, which calls OnChanged unless an
// update is open or earlier changes have not been taken. Caret and selection are offsets with a
// stride of FRowWidth + 1, so dropping rows has to move them through Shift.
constexpr int MaxChunkRows = 4096;

// A sixteenth of the capacity, within limits: 1000000 gives 62500, cut to 4096; 100 gives 6; 10
// gives 0, raised to 1 because row numbers are divided by the result.
int ChunkRowsFor(int Capacity)
{
    return std::clamp(Capacity / 16, 1, MaxChunkRows);
}

// Writes a row of a per-cell layer that exists only while some cell of its chunk is not 0; true
// when the row changed.
template <typename T>
bool SetLayerRow(QList<T>& Layer, qsizetype Rows, int Width, int Row, const T* Values)
{
    const auto Zero = [](T Value) { return Value == 0; };
    // An empty layer stands for zeros in the whole chunk, so null or all-zero values need no
    // memory. Once made, the layer stays, even if its rows go back to zeros.
    if (Layer.isEmpty()) {
        if (!Values || std::all_of(Values, Values + Width, Zero))
            return false;
        Layer = QList<T>(Rows * Width, 0);
    }
    T* Target = Layer.data() + qsizetype(Row) * Width;
    // Null Values compare and write as a row of zeros.
    if (Values ? std::equal(Values, Values + Width, Target) : std::all_of(Target, Target + Width, Zero))
        return false;
    if (Values)
        std::copy_n(Values, Width, Target);
    else
        std::fill_n(Target, Width, 0);
    return true;
}

// True where the row at Current already holds Bytes, blanks after them: then it is not written,
// and a chunk shared with a copy is not copied for nothing.
bool HoldsCells(const char* Current, const QByteArray& Bytes, int Width)
{
    // Cuts at Width just as WriteCells does, so true means that writing Bytes would change
    // nothing.
    const int Count = std::min<int>(Width, Bytes.size());
    return std::equal(Bytes.constData(), Bytes.constData() + Count, Current) &&
           std::all_of(Current + Count, Current + Width, [](char C) { return C == ' '; });
}

void WriteCells(char* Target, const QByteArray& Bytes, int Width)
{
    const int Count = std::min<int>(Width, Bytes.size());
    std::copy_n(Bytes.constData(), Count, Target);
    std::fill(Target + Count, Target + Width, ' ');
}

} // namespace

// FCapacity starts at DefaultCapacity, and the chunk size must come from the same number;
// SetCapacity later sets both together.
TScreen::TScreen(int RowWidth) : FRowWidth(std::max(1, RowWidth)), FChunkRows(ChunkRowsFor(DefaultCapacity)) {}

// With 4096 rows to a chunk and 70 cells to a row, row 5000 is row 904 of chunk 1, at byte 63280.
// Index is not checked, and the pointer must not be kept across writes or drops.
const char* TScreen::Row(int Index) const
{
    return FChunks[size_t(Index / FChunkRows)].Cells.constData() + qsizetype(Index % FChunkRows) * FRowWidth;
}

// data() detaches cells shared with a selection copy, so the copy keeps its old bytes.
char* TScreen::MutableRow(int Index)
{
    return FChunks[size_t(Index / FChunkRows)].Cells.data() + qsizetype(Index % FChunkRows) * FRowWidth;
}

// The bytes are copied out, so the result outlives later changes to the row.
QByteArray TScreen::Line(int Index) const
{
    Q_ASSERT(Index >= 0 && Index < FLineCount);
    return QByteArray(Row(Index), FRowWidth);
}

void TScreen::SetLine(int Index, const QByteArray& Bytes)
{
    Q_ASSERT(Index >= 0 && Index < FLineCount);
    if (HoldsCells(Row(Index), Bytes, FRowWidth))
        return;
    WriteCells(MutableRow(Index), Bytes, FRowWidth);
    LinesChanged(Index, Index);
}

void TScreen::Append(const QByteArray& Bytes)
{
    // A chunk is allocated whole when it is begun; rows are copied into their place in it.
    const int InLastChunk = FChunks.empty() ? FChunkRows : FLineCount - int(FChunks.size() - 1) * FChunkRows;
    // Two chunks of 4096 with 8192 rows give 8192 - 4096 = 4096, a full last chunk, so a third is
    // begun. Its cells are uninitialized, which is why the whole width is filled below. Next() - 1
    // is the newest record, so a record must be added before its rows are drawn.
    if (InLastChunk >= FChunkRows)
        FChunks.push_back({QByteArray(qsizetype(FChunkRows) * FRowWidth, Qt::Uninitialized),
                           QList<qint64>(FChunkRows, 0), QList<TRowInfo>(FChunkRows), {}, FInput.Next() - 1,
                           QList<qint64>(FChunkRows, 0), QList<qint64>(FChunkRows, 0), {}});
    // Read before the count goes up. The new row gets an empty range where the row above ended,
    // which keeps the starts in order for the search in RowOf.
    const qint64 Start = FLineCount > 0 ? RowEnd(FLineCount - 1) : 0;
    ++FLineCount;
    char* Target = MutableRow(FLineCount - 1);
    const int Count = std::min<int>(FRowWidth, Bytes.size());
    std::copy_n(Bytes.constData(), Count, Target);
    std::fill(Target + Count, Target + FRowWidth, ' ');
    TRowChunk& Last = FChunks.back();
    const int InChunk = (FLineCount - 1) % FChunkRows;
    Last.Stamps[InChunk] = 0;
    Last.Firsts[InChunk] = Start;
    Last.Ends[InChunk] = Start;
    TRowInfo Info;
    Info.Used = quint16(Count);
    Last.Infos[InChunk] = Info;
    if (!Last.Chars.isEmpty())
        std::fill_n(Last.Chars.data() + qsizetype(InChunk) * FRowWidth, FRowWidth, 0);
    if (!Last.Styles.isEmpty())
        std::fill_n(Last.Styles.data() + qsizetype(InChunk) * FRowWidth, FRowWidth, 0);
    // The number may be out of date once DropOldest has run; Shift then marks everything as
    // changed, which covers it.
    LinesChanged(FLineCount - 1, FLineCount - 1);
    if (FLineCount > FCapacity)
        DropOldest();
}

// Null only while the whole chunk has no such characters. If another row of the chunk has some, a
// row without them gives a pointer to zeros, so callers must handle both.
const quint32* TScreen::RowChars(int Index) const
{
    const TRowChunk& Chunk = FChunks[size_t(Index / FChunkRows)];
    return Chunk.Chars.isEmpty() ? nullptr : Chunk.Chars.constData() + qsizetype(Index % FChunkRows) * FRowWidth;
}

void TScreen::SetRowChars(int Index, const quint32* Chars)
{
    if (SetLayerRow(FChunks[size_t(Index / FChunkRows)].Chars, FChunkRows, FRowWidth, Index % FChunkRows, Chars))
        LinesChanged(Index, Index);
}

const quint64* TScreen::RowStyles(int Index) const
{
    const TRowChunk& Chunk = FChunks[size_t(Index / FChunkRows)];
    return Chunk.Styles.isEmpty() ? nullptr : Chunk.Styles.constData() + qsizetype(Index % FChunkRows) * FRowWidth;
}

void TScreen::SetRowStyles(int Index, const quint64* Styles)
{
    if (SetLayerRow(FChunks[size_t(Index / FChunkRows)].Styles, FChunkRows, FRowWidth, Index % FChunkRows, Styles))
        LinesChanged(Index, Index);
}

// The reference points into the chunk and must not be kept across SetInfo, SetRow or a drop.
const TRowInfo& TScreen::Info(int Index) const
{
    Q_ASSERT(Index >= 0 && Index < FLineCount);
    return FChunks[size_t(Index / FChunkRows)].Infos.at(Index % FChunkRows);
}

void TScreen::SetInfo(int Index, const TRowInfo& Info)
{
    Q_ASSERT(Index >= 0 && Index < FLineCount);
    TRowInfo Kept = Info;
    // SelectWord and SelectRow use Used as a cell limit, so it may not exceed the row width.
    Kept.Used = quint16(std::min<int>(Info.Used, FRowWidth));
    FChunks[size_t(Index / FChunkRows)].Infos[Index % FChunkRows] = Kept;
}

// Collects the differences in cells, characters and styles and reports the row once. New info
// alone is stored without being reported.
void TScreen::SetRow(int Index, const QByteArray& Bytes, const quint32* Chars, const quint64* Styles,
                     const TRowInfo& Info)
{
    Q_ASSERT(Index >= 0 && Index < FLineCount);
    TRowChunk& Chunk = FChunks[size_t(Index / FChunkRows)];
    const int InChunk = Index % FChunkRows;
    const qsizetype At = qsizetype(InChunk) * FRowWidth;
    bool Changed = !HoldsCells(Chunk.Cells.constData() + At, Bytes, FRowWidth);
    if (Changed)
        WriteCells(Chunk.Cells.data() + At, Bytes, FRowWidth);
    if (SetLayerRow(Chunk.Chars, FChunkRows, FRowWidth, InChunk, Chars))
        Changed = true;
    if (SetLayerRow(Chunk.Styles, FChunkRows, FRowWidth, InChunk, Styles))
        Changed = true;
    TRowInfo Kept = Info;
    Kept.Used = quint16(std::min<int>(Info.Used, FRowWidth));
    Chunk.Infos[InChunk] = Kept;
    if (Changed)
        LinesChanged(Index, Index);
}

qint64 TScreen::Stamp(int Index) const
{
    Q_ASSERT(Index >= 0 && Index < FLineCount);
    return FChunks[size_t(Index / FChunkRows)].Stamps.at(Index % FChunkRows);
}

// 0 means no time yet, so stamping with 0 leaves the row open for a later stamp.
void TScreen::StampOnce(int Index, qint64 Ms)
{
    Q_ASSERT(Index >= 0 && Index < FLineCount);
    if (Stamp(Index) != 0)
        return;
    FChunks[size_t(Index / FChunkRows)].Stamps[Index % FChunkRows] = Ms;
    LinesChanged(Index, Index);
}

qint64 TScreen::RowEnd(int Index) const
{
    return FChunks[size_t(Index / FChunkRows)].Ends.at(Index % FChunkRows);
}

qint64 TScreen::RowFirst(int Index) const
{
    return FChunks[size_t(Index / FChunkRows)].Firsts.at(Index % FChunkRows);
}

// The first piece sets the start, later ones only move the end: [100, 104) and then [104, 110)
// give [100, 110). Bytes skipped between two pieces count as part of the row. An earlier From
// would break the order RowOf relies on.
void TScreen::Place(int Index, qint64 From, qint64 To)
{
    Q_ASSERT(Index >= 0 && Index < FLineCount);
    if (!(From < To))
        return;
    TRowChunk& Chunk = FChunks[size_t(Index / FChunkRows)];
    const int InChunk = Index % FChunkRows;
    if (Chunk.Firsts.at(InChunk) == Chunk.Ends.at(InChunk))
        Chunk.Firsts[InChunk] = From;
    Chunk.Ends[InChunk] = To;
}

int TScreen::RowOf(qint64 Position) const
{
    // The last row that starts at or before Position is the only one that can hold it.
    int Low = 0;
    // Finds the first row starting after Position. With starts 0, 10, 10, 15 and Position 12, Low
    // becomes 3, so row 2 is the candidate. Taking the last of equal starts passes over empty
    // rows.
    int High = FLineCount;
    while (Low < High) {
        const int Middle = Low + (High - Low) / 2;
        if (RowFirst(Middle) <= Position)
            Low = Middle + 1;
        else
            High = Middle;
    }
    const int Row = Low - 1;
    // Catches an empty screen, a position before the first row, and one in a gap between rows or
    // past the end.
    if (Row < 0 || Position >= RowEnd(Row))
        return -1;
    return Row;
}

void TScreen::DropOldest()
{
    int Dropped = 0;
    // With capacity 100 and chunks of 6, the 101st row drops 6 and leaves 95. The front chunk is
    // full whenever another follows it, so subtracting FChunkRows is exact.
    while (FLineCount > FCapacity && FChunks.size() > 1) {
        FChunks.pop_front();
        FLineCount -= FChunkRows;
        Dropped += FChunkRows;
    }
    // The record the oldest row left began in is kept: laid out again, it makes that row.
    if (!FChunks.empty())
        FInput.DropBefore(FChunks.front().Source);
    Shift(Dropped);
}

// Offsets follow their text when Rows rows went from the top; a selection that went with them
// shrinks to what is left.
void TScreen::Shift(int Rows)
{
    // At width 70, 6 dropped rows are 426 characters: a caret at 500 moves to 74, an anchor at 300
    // to 0. Clamp uses the new text length, so FLineCount must be lowered before this call.
    const qint64 By = qint64(Rows) * (FRowWidth + 1);
    // Must be worked out before the offsets move; with 0 rows it is false.
    const bool Shrinks = SelLength() > 0 && SelStart() < By;
    FCaret = Clamp(FCaret - By);
    FAnchor = Clamp(FAnchor - By);
    FSelEnd = Clamp(FSelEnd - By);
    FChanges.Dropped += Rows;
    FDroppedRows += Rows;
    FChanges.All = true;
    Changed();
    // Select clears the flag, so each new selection can be told about once. An open update does
    // not hold this signal back.
    if (Shrinks && !FShrunkTold) {
        FShrunkTold = true;
        emit SelectionShrunk();
    }
}

void TScreen::SetRowWidth(int Width)
{
    // Must come first: cells stored at the old width cannot be addressed with the new one.
    Clear();
    FRowWidth = std::max(1, Width);
}

void TScreen::Clear()
{
    FInput.Clear();
    FChunks.clear();
    // Cleared rows count as dropped, so DroppedRows() plus a row's index goes on numbering rows
    // across a clear.
    FDroppedRows += FLineCount;
    FLineCount = 0;
    FCaret = FAnchor = FSelEnd = 0;
    FChanges.All = true;
    FChanges.Caret = true;
    FChanges.Selection = true;
    Changed();
}

void TScreen::SetCapacity(int Lines)
{
    std::deque<TRowChunk> Old;
    Old.swap(FChunks);
    const int OldChunkRows = FChunkRows;
    const int OldCount = FLineCount;
    FCapacity = std::max(1, Lines);
    FChunkRows = ChunkRowsFor(FCapacity);
    FLineCount = 0;
    // The newest rows are kept and appended again, because the chunk size changes with the
    // capacity. Going from 95 rows to capacity 32 starts at row 63 and shifts by 63.
    const int Keep = std::min(OldCount, FCapacity);
    for (int I = OldCount - Keep; I < OldCount; ++I) {
        const TRowChunk& From = Old[size_t(I / OldChunkRows)];
        const int InChunk = I % OldChunkRows;
        // Wraps the old cells without copying; Old outlives the loop and Append copies the bytes
        // out.
        Append(QByteArray::fromRawData(From.Cells.constData() + qsizetype(InChunk) * FRowWidth, FRowWidth));
        TRowChunk& To = FChunks.back();
        // Append has reset the time, info and stream range of the row, so the old ones are put
        // back after it.
        To.Stamps[(FLineCount - 1) % FChunkRows] = From.Stamps.at(InChunk);
        To.Infos[(FLineCount - 1) % FChunkRows] = From.Infos.at(InChunk);
        if (!From.Chars.isEmpty())
            SetRowChars(FLineCount - 1, From.Chars.constData() + qsizetype(InChunk) * FRowWidth);
        if (!From.Styles.isEmpty())
            SetRowStyles(FLineCount - 1, From.Styles.constData() + qsizetype(InChunk) * FRowWidth);
        // The old chunk's record may be older than this row's own, so input may be kept longer
        // than needed but is not dropped too early.
        if ((FLineCount - 1) % FChunkRows == 0)
            To.Source = From.Source;
        To.Firsts[(FLineCount - 1) % FChunkRows] = From.Firsts.at(InChunk);
        To.Ends[(FLineCount - 1) % FChunkRows] = From.Ends.at(InChunk);
    }
    if (!FChunks.empty())
        FInput.DropBefore(FChunks.front().Source);
    Shift(OldCount - Keep);
}

void TScreen::BeginUpdate()
{
    ++FUpdateCount;
}

void TScreen::EndUpdate()
{
    // A surplus EndUpdate is ignored. Changes announced before the update but still not taken are
    // announced again here.
    if (FUpdateCount > 0 && --FUpdateCount == 0 && FPending && OnChanged)
        OnChanged();
}

qint64 TScreen::TextLength() const
{
    // The last row has no line break after it: 3 rows of 70 give 3 * 71 - 1 = 212.
    return FLineCount == 0 ? 0 : qint64(FLineCount) * (FRowWidth + 1) - 1;
}

qint64 TScreen::Clamp(qint64 Offset) const
{
    return std::clamp<qint64>(Offset, 0, TextLength());
}

qint64 TScreen::LineIndex(int Line) const
{
    return qint64(std::clamp(Line, 0, std::max(0, FLineCount - 1))) * (FRowWidth + 1);
}

// Column may equal the row width, which is the place of the line break.
qint64 TScreen::OffsetAt(int Line, int Column) const
{
    if (FLineCount == 0)
        return 0;
    return LineIndex(Line) + std::clamp(Column, 0, FRowWidth);
}

// At width 70, offset 141 is row 1, column 70, and offset 142 is row 2, column 0.
int TScreen::CaretLine() const
{
    return int(FCaret / (FRowWidth + 1));
}

int TScreen::CaretColumn() const
{
    return int(FCaret % (FRowWidth + 1));
}

void TScreen::SetCaret(qint64 Offset)
{
    FCaret = Clamp(Offset);
    FChanges.Caret = true;
    Changed();
}

// The free end may lie before the anchor: anchor 100 dragged to 60 starts at 60 with length 40.
qint64 TScreen::SelStart() const
{
    return std::min(FAnchor, FSelEnd);
}

qint64 TScreen::SelLength() const
{
    return std::max(FAnchor, FSelEnd) - SelStart();
}

void TScreen::Select(qint64 Anchor, qint64 To)
{
    FAnchor = Clamp(Anchor);
    FShrunkTold = false;
    ExtendTo(To);
}

void TScreen::Deselect()
{
    // The anchor moves to the caret too, so a following ExtendTo selects from there.
    FAnchor = FSelEnd = FCaret;
    FChanges.Selection = true;
    Changed();
}

void TScreen::ExtendTo(qint64 To)
{
    FSelEnd = FCaret = Clamp(To);
    FChanges.Selection = true;
    Changed();
}

void TScreen::SelectAll()
{
    Select(0, TextLength());
}

void TScreen::SelectWord(int Line, int Column)
{
    if (Line < 0 || Line >= FLineCount) {
        Deselect();
        return;
    }
    const char* Cells = Row(Line);
    const int Used = std::min<int>(Info(Line).Used, FRowWidth);
    const auto InWord = [Cells](int Cell) {
        // The cast keeps bytes above 127 from turning negative where char is signed.
        const QChar Char = AnsiChar(static_cast<unsigned char>(Cells[Cell]));
        return Char.isPrint() && !Char.isSpace();
    };
    if (Column < 0 || Column >= Used || !InWord(Column)) {
        // Selects nothing but puts the caret at the cell, whereas Deselect leaves the caret alone.
        Select(OffsetAt(Line, Column), OffsetAt(Line, Column));
        return;
    }
    // For "ab cd" and column 4, First stops at 3 after the blank and End at 5, the written length.
    int First = Column;
    while (First > 0 && InWord(First - 1))
        --First;
    int End = Column + 1;
    while (End < Used && InWord(End))
        ++End;
    Select(OffsetAt(Line, First), OffsetAt(Line, End));
}

void TScreen::SelectRow(int Line)
{
    if (Line < 0 || Line >= FLineCount) {
        Deselect();
        return;
    }
    // Wrapped belongs to the upper row of a pair, so going up asks the row above and going down
    // the current one. If rows 4 and 5 wrap and 6 does not, a click on 5 selects 4 to 6.
    int First = Line;
    while (First > 0 && Info(First - 1).Wrapped)
        --First;
    int Last = Line;
    while (Last + 1 < FLineCount && Info(Last).Wrapped)
        ++Last;
    Select(LineIndex(First), LineIndex(Last) + std::min<int>(Info(Last).Used, FRowWidth));
}

QString TScreen::SelectedText(bool Times) const
{
    return SelectionCopy(Times).Text();
}

TScreenCopy TScreen::SelectionCopy(bool Times) const
{
    // An empty screen must return here, as it has no chunk to take.
    if (SelLength() == 0)
        return TScreenCopy();
    const qint64 Start = SelStart();
    const qint64 End = Start + SelLength();
    const qint64 Stride = FRowWidth + 1;
    const int FirstChunk = int(Start / Stride) / FChunkRows;
    // End is at most TextLength(), so its row exists and the chunk is in range.
    const int LastChunk = int(End / Stride) / FChunkRows;
    // The chunks are shared, not copied: a row written later copies its chunk for the writer.
    std::vector<TRowChunk> Chunks(FChunks.begin() + FirstChunk, FChunks.begin() + LastChunk + 1);
    // The copy counts from its own first chunk: a start in row 5000 takes off 4096 * 71 = 290816
    // at width 70.
    const qint64 Base = qint64(FirstChunk) * FChunkRows * Stride;
    return TScreenCopy(std::move(Chunks), FChunkRows, FRowWidth, Start - Base, End - Base, Times);
}

TScreen::TChanges TScreen::TakeChanges()
{
    const TChanges Taken = FChanges;
    FChanges = TChanges();
    // Lets the next change be announced; until the changes are taken, further ones only add to
    // FChanges.
    FPending = false;
    return Taken;
}

void TScreen::Changed()
{
    const bool Announce = !FPending;
    // Set before the call, so a change made inside OnChanged does not call it again unless the
    // changes were taken first.
    FPending = true;
    if (Announce && FUpdateCount == 0 && OnChanged)
        OnChanged();
}

void TScreen::LinesChanged(int First, int Last)
{
    // First > Last means no rows yet. Otherwise one range spans them all: rows 3 and 90 give 3 to
    // 90.
    if (FChanges.First > FChanges.Last) {
        FChanges.First = First;
        FChanges.Last = Last;
    } else {
        FChanges.First = std::min(FChanges.First, First);
        FChanges.Last = std::max(FChanges.Last, Last);
    }
    Changed();
}
