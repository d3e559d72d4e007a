// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen/ScreenCopy.h"

#include "base/Cp1250.h"
#include "screen/TimeFormat.h"

#include <algorithm>
#include <array>

// Turns a selection given as two offsets into UTF-16 text by going over the same rows twice. Text
// first runs Walk with a sink that adds up the length, then with one that writes into a string of
// that size, so the two sinks must agree on every cell. A cell gives its own character where it
// has one, else its byte through CopiedChar, and Invisible decides which of them become a dot.
bool Invisible(QChar Char)
{
    switch (Char.category()) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_NotAssigned:
    case QChar::Other_PrivateUse:
    case QChar::Other_Surrogate:
        return true;
    default:
        return false;
    }
}

QChar CopiedChar(unsigned char Byte)
{
    // Filled on the first call. C++ runs the initialiser of a local static once even when threads
    // race for it, so a copy made off the main thread may be the first caller.
    static const std::array<QChar, 256> Table = [] {
        std::array<QChar, 256> Chars;
        for (int B = 0; B < 256; ++B) {
            const QChar Char = AnsiChar(static_cast<unsigned char>(B));
            Chars[size_t(B)] = Invisible(Char) ? QLatin1Char('.') : Char;
        }
        return Chars;
    }();
    return Table[Byte];
}

TScreenCopy::TScreenCopy(std::vector<TRowChunk> Chunks, int ChunkRows, int RowWidth, qint64 Start, qint64 End,
                         bool Times)
    : FChunks(std::move(Chunks)), FChunkRows(ChunkRows), FRowWidth(RowWidth), FStart(Start), FEnd(End), FTimes(Times)
{
}

const TRowInfo& TScreenCopy::Info(int Row) const
{
    return FChunks[size_t(Row / FChunkRows)].Infos.at(Row % FChunkRows);
}

const quint32* TScreenCopy::Chars(int Row) const
{
    const TRowChunk& Chunk = FChunks[size_t(Row / FChunkRows)];
    // Null when the chunk keeps no characters of its own, which the sinks take as bytes only. With
    // 100 rows a chunk and a width of 80, row 205 is row 5 of chunk 2 and begins at element 400.
    return Chunk.Chars.isEmpty() ? nullptr : Chunk.Chars.constData() + qsizetype(Row % FChunkRows) * FRowWidth;
}

const char* TScreenCopy::Cells(int Row) const
{
    return FChunks[size_t(Row / FChunkRows)].Cells.constData() + qsizetype(Row % FChunkRows) * FRowWidth;
}

qint64 TScreenCopy::Stamp(int Row) const
{
    return FChunks[size_t(Row / FChunkRows)].Stamps.at(Row % FChunkRows);
}

// Goes over the selected text once, telling Sink the pieces in order: a row's time, its cells
// From to To, a line break.
template <typename TSink> void TScreenCopy::Walk(TSink& Sink) const
{
    // The extra one is the break's own offset. With a width of 80 the stride is 81, so offset 170
    // is row 2, column 8.
    const int Stride = FRowWidth + 1;
    const int FirstRow = int(FStart / Stride);
    const int LastRow = int(FEnd / Stride);
    // Whether the line being copied has its time already: a row that runs on from the one
    // above continues the line.
    bool LineBegun = false;
    for (int Row = FirstRow; Row <= LastRow; ++Row) {
        const int From = Row == FirstRow ? int(FStart % Stride) : 0;
        const int To = Row == LastRow ? int(FEnd % Stride) : FRowWidth;
        const TRowInfo& RowInfo = Info(Row);
        // An end at column 0 of the last row takes nothing from it, not even a time. A blank row
        // passed in full still gets its time, since Used is looked at only afterwards.
        if (From < To) {
            if (FTimes && !LineBegun)
                Sink.Time(Stamp(Row));
            LineBegun = true;
            const int Until = std::min<int>(To, RowInfo.Used);
            if (From < Until) {
                const quint32* Own = Chars(Row);
                Sink.Cells(Cells(Row) + From, Own ? Own + From : nullptr, Until - From);
            }
        }
        if (Row < LastRow && !RowInfo.Wrapped) {
            Sink.Break();
            LineBegun = false;
        }
    }
}

QString TScreenCopy::Text() const
{
    if (Empty())
        return QString();
    // Counted first, so the text is made once at its full size.
    struct TCounter {
        qsizetype Length = 0;
        void Time(qint64) { Length += TimeTextLength + 1; }
        void Cells(const char*, const quint32* Own, int Count)
        {
            if (!Own) {
                Length += Count;
                return;
            }
            // The second cell of a wide character adds nothing, and a code above 0xFFFF takes two
            // units, a surrogate pair.
            for (int I = 0; I < Count; ++I)
                Length += Own[I] == WideRest ? 0 : Own[I] > 0xFFFF ? 2 : 1;
        }
        void Break() { ++Length; }
    } Counter;
    Walk(Counter);
    struct TWriter {
        QChar* At;
        TTimeFormat Format;
        void Time(qint64 Ms)
        {
            Format.Write(Ms, At);
            At[TimeTextLength] = QLatin1Char(' ');
            At += TimeTextLength + 1;
        }
        void Cells(const char* Bytes, const quint32* Own, int Count)
        {
            for (int I = 0; I < Count; ++I) {
                if (!Own || Own[I] == 0) {
                    *At++ = CopiedChar(static_cast<unsigned char>(Bytes[I]));
                } else if (Own[I] > 0xFFFF) {
                    *At++ = QChar::highSurrogate(Own[I]);
                    *At++ = QChar::lowSurrogate(Own[I]);
                } else if (Own[I] != WideRest) {
                    const QChar Char(char16_t(Own[I]));
                    *At++ = Invisible(Char) ? QLatin1Char('.') : Char;
                }
            }
        }
        void Break() { *At++ = QLatin1Char('\n'); }
    };
    // Left unfilled because the writer sets every unit; it checks no bound and relies on the
    // count.
    QString Text(Counter.Length, Qt::Uninitialized);
    TWriter Writer{Text.data(), {}};
    Walk(Writer);
    return Text;
}
