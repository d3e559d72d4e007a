// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen/Screen.h"

#include "base/Cp1250.h"

#include <QDateTime>
#include <algorithm>

namespace {

constexpr int MaxChunkRows = 4096;

int ChunkRowsFor(int Capacity)
{
    return std::clamp(Capacity / 16, 1, MaxChunkRows);
}

} // namespace

QString TimeText(qint64 Ms)
{
    if (Ms == 0)
        return QString(TimeTextLength, QLatin1Char(' '));
    return QDateTime::fromMSecsSinceEpoch(Ms).toString(QStringLiteral("HH:mm:ss.zzz"));
}

TScreen::TScreen(int RowWidth) : FRowWidth(std::max(1, RowWidth)), FChunkRows(ChunkRowsFor(DefaultCapacity)) {}

const char* TScreen::Row(int Index) const
{
    return FChunks[Index / FChunkRows].constData() + qsizetype(Index % FChunkRows) * FRowWidth;
}

char* TScreen::MutableRow(int Index)
{
    return FChunks[Index / FChunkRows].data() + qsizetype(Index % FChunkRows) * FRowWidth;
}

QByteArray TScreen::Line(int Index) const
{
    Q_ASSERT(Index >= 0 && Index < FLineCount);
    return QByteArray(Row(Index), FRowWidth);
}

void TScreen::SetLine(int Index, const QByteArray& Bytes)
{
    Q_ASSERT(Index >= 0 && Index < FLineCount);
    char* Target = MutableRow(Index);
    const int Count = std::min<int>(FRowWidth, Bytes.size());
    if (std::equal(Bytes.constData(), Bytes.constData() + Count, Target) &&
        std::all_of(Target + Count, Target + FRowWidth, [](char C) { return C == ' '; }))
        return;
    std::copy_n(Bytes.constData(), Count, Target);
    std::fill(Target + Count, Target + FRowWidth, ' ');
    LinesChanged(Index, Index);
}

void TScreen::Append(const QByteArray& Bytes)
{
    // A chunk is allocated whole when it is begun; rows are copied into their place in it.
    const int InLastChunk = FChunks.empty() ? FChunkRows : FLineCount - int(FChunks.size() - 1) * FChunkRows;
    if (InLastChunk >= FChunkRows) {
        FChunks.emplace_back(qsizetype(FChunkRows) * FRowWidth, Qt::Uninitialized);
        FStamps.emplace_back(size_t(FChunkRows), 0);
    }
    ++FLineCount;
    char* Target = MutableRow(FLineCount - 1);
    const int Count = std::min<int>(FRowWidth, Bytes.size());
    std::copy_n(Bytes.constData(), Count, Target);
    std::fill(Target + Count, Target + FRowWidth, ' ');
    FStamps.back()[size_t((FLineCount - 1) % FChunkRows)] = 0;
    LinesChanged(FLineCount - 1, FLineCount - 1);
    if (FLineCount > FCapacity)
        DropOldest();
}

qint64 TScreen::Stamp(int Index) const
{
    Q_ASSERT(Index >= 0 && Index < FLineCount);
    return FStamps[Index / FChunkRows][size_t(Index % FChunkRows)];
}

void TScreen::StampOnce(int Index, qint64 Ms)
{
    Q_ASSERT(Index >= 0 && Index < FLineCount);
    qint64& Stamp = FStamps[Index / FChunkRows][size_t(Index % FChunkRows)];
    if (Stamp != 0)
        return;
    Stamp = Ms;
    LinesChanged(Index, Index);
}

void TScreen::DropOldest()
{
    int Dropped = 0;
    while (FLineCount > FCapacity && FChunks.size() > 1) {
        FChunks.pop_front();
        FStamps.pop_front();
        FLineCount -= FChunkRows;
        Dropped += FChunkRows;
    }
    Shift(Dropped);
}

// Offsets follow their text when Rows rows went from the top; a selection that went with them
// shrinks to what is left.
void TScreen::Shift(int Rows)
{
    const qint64 By = qint64(Rows) * (FRowWidth + 1);
    FCaret = Clamp(FCaret - By);
    FAnchor = Clamp(FAnchor - By);
    FSelEnd = Clamp(FSelEnd - By);
    FChanges.Dropped += Rows;
    FChanges.All = true;
    Changed();
}

void TScreen::Clear()
{
    FChunks.clear();
    FStamps.clear();
    FLineCount = 0;
    FCaret = FAnchor = FSelEnd = 0;
    FChanges.All = true;
    FChanges.Caret = true;
    FChanges.Selection = true;
    Changed();
}

void TScreen::SetCapacity(int Lines)
{
    std::deque<QByteArray> Old;
    std::deque<std::vector<qint64>> OldStamps;
    Old.swap(FChunks);
    OldStamps.swap(FStamps);
    const int OldChunkRows = FChunkRows;
    const int OldCount = FLineCount;
    FCapacity = std::max(1, Lines);
    FChunkRows = ChunkRowsFor(FCapacity);
    FLineCount = 0;
    const int Keep = std::min(OldCount, FCapacity);
    for (int I = OldCount - Keep; I < OldCount; ++I) {
        Append(QByteArray::fromRawData(
            Old[I / OldChunkRows].constData() + qsizetype(I % OldChunkRows) * FRowWidth, FRowWidth));
        FStamps.back()[size_t((FLineCount - 1) % FChunkRows)] = OldStamps[I / OldChunkRows][size_t(I % OldChunkRows)];
    }
    Shift(OldCount - Keep);
}

void TScreen::BeginUpdate()
{
    ++FUpdateCount;
}

void TScreen::EndUpdate()
{
    if (FUpdateCount > 0 && --FUpdateCount == 0 && FPending && OnChanged)
        OnChanged();
}

qint64 TScreen::TextLength() const
{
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

qint64 TScreen::OffsetAt(int Line, int Column) const
{
    if (FLineCount == 0)
        return 0;
    return LineIndex(Line) + std::clamp(Column, 0, FRowWidth);
}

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
    ExtendTo(To);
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

QString TScreen::SelectedText(bool Times) const
{
    const qint64 Start = SelStart();
    const qint64 End = Start + SelLength();
    QString Text;
    for (qint64 Offset = Start; Offset < End;) {
        const int Line = int(Offset / (FRowWidth + 1));
        const int Column = int(Offset % (FRowWidth + 1));
        if (Column == FRowWidth) {
            Text.append(QLatin1Char('\n'));
            ++Offset;
            continue;
        }
        const int Count = int(std::min<qint64>(FRowWidth - Column, End - Offset));
        if (Times)
            Text.append(TimeText(Stamp(Line)) + QLatin1Char(' '));
        Text.append(FromAnsi(QByteArray::fromRawData(Row(Line) + Column, Count)));
        Offset += Count;
    }
    return Text;
}

TScreen::TChanges TScreen::TakeChanges()
{
    const TChanges Taken = FChanges;
    FChanges = TChanges();
    FPending = false;
    return Taken;
}

void TScreen::Changed()
{
    const bool Announce = !FPending;
    FPending = true;
    if (Announce && FUpdateCount == 0 && OnChanged)
        OnChanged();
}

void TScreen::LinesChanged(int First, int Last)
{
    if (FChanges.First > FChanges.Last) {
        FChanges.First = First;
        FChanges.Last = Last;
    } else {
        FChanges.First = std::min(FChanges.First, First);
        FChanges.Last = std::max(FChanges.Last, Last);
    }
    Changed();
}
