// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/CsvExport.h"
#include "plot/WholeFile.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>
#include <vector>

namespace {

// Where a series' walk stands: its chunk and the sample in it.
struct TCursor {
    size_t Chunk = 0;
    int Sample = 0;
};

// Encloses a field in quotes only where a comma, quote or line break would split it; a quote
// inside is doubled, so a"b becomes "a""b".
QByteArray Quoted(const QString& Text)
{
    QByteArray Bytes = Text.toUtf8();
    if (!Bytes.contains(',') && !Bytes.contains('"') && !Bytes.contains('\n') && !Bytes.contains('\r'))
        return Bytes;
    Bytes.replace("\"", "\"\"");
    return '"' + Bytes + '"';
}

QByteArray Number(double Value)
{
    if (std::isnan(Value))
        return QByteArrayLiteral("nan");
    // The shortest text that reads back as the same double.
    return QByteArray::number(Value, 'g', QLocale::FloatingPointShortest);
}

class TFileOut {
public:
    explicit TFileOut(int Fd) : FFd(Fd) {}
    // 0 or an errno; a large buffer goes out in pieces.
    int Put(const QByteArray& Bytes)
    {
        FBuffer += Bytes;
        // Bytes pile up until 1 MiB is reached, so 0 may only mean "buffered"; whoever calls Put
        // must end with Flush.
        return FBuffer.size() >= (1 << 20) ? Flush() : 0;
    }
    int Flush()
    {
        const int Error = WriteAll(FFd, FBuffer.constData(), FBuffer.size());
        // The buffer is emptied even after a failed write, so the caller has to stop at the first
        // error.
        FBuffer.clear();
        return Error;
    }

private:
    int FFd;
    QByteArray FBuffer;
};

int WriteRows(const TSampleStore& Store, const QStringList& Names, TFileOut& Out)
{
    QByteArray Header = "czas";
    for (int S = 0; S < Store.SeriesCount(); ++S)
        Header += ',' + Quoted(S < Names.size() ? Names[S] : QString::number(S + 1));
    if (const int Error = Out.Put(Header + '\n'))
        return Error;
    const int Count = Store.SeriesCount();
    std::vector<TCursor> Cursors(size_t(Count), TCursor{});
    // Moves the series' cursor past used-up and empty chunks and returns the chunk holding its
    // next sample, or null at the series' end.
    auto Current = [&](int S) -> const TSeriesChunk* {
        const auto& Chunks = Store.Series(S).Chunks();
        TCursor& C = Cursors[size_t(S)];
        while (C.Chunk < Chunks.size() && C.Sample >= Chunks[C.Chunk].Size()) {
            ++C.Chunk;
            C.Sample = 0;
        }
        return C.Chunk < Chunks.size() ? &Chunks[C.Chunk] : nullptr;
    };
    QByteArray Row;
    for (;;) {
        // The next line is the earliest (time, offset) any series still holds.
        bool Any = false;
        qint64 Time = 0;
        qint64 Position = 0;
        // A merge over the series' next samples. With A at times 1, 5 and B at 1, 3 (equal offsets
        // at 1), the rows are 1, 3, 5, and A's cell is empty in row 3. Rows come out in order only
        // as far as each series is in order itself.
        for (int S = 0; S < Count; ++S) {
            const TSeriesChunk* Chunk = Current(S);
            if (!Chunk)
                continue;
            const int I = Cursors[size_t(S)].Sample;
            const qint64 T = Chunk->Time(I);
            const qint64 P = Chunk->Position(I);
            if (!Any || T < Time || (T == Time && P < Position)) {
                Time = T;
                Position = P;
                Any = true;
            }
        }
        if (!Any)
            return 0;
        Row = QDateTime::fromMSecsSinceEpoch(Time, Qt::UTC).toString(Qt::ISODateWithMs).toLatin1();
        for (int S = 0; S < Count; ++S) {
            Row += ',';
            const TSeriesChunk* Chunk = Current(S);
            TCursor& C = Cursors[size_t(S)];
            // Each series gives at most one sample to a row; a second one with the same time and
            // offset goes to the next row. The series that set the minimum matches here, so each
            // pass uses up at least one sample.
            if (Chunk && Chunk->Time(C.Sample) == Time && Chunk->Position(C.Sample) == Position) {
                Row += Number(Chunk->Value(C.Sample));
                ++C.Sample;
            }
        }
        Row += '\n';
        if (const int Error = Out.Put(Row))
            return Error;
    }
}

} // namespace

int WriteCsv(const TSampleStore& Store, const QStringList& Names, const QByteArray& Path)
{
    return WriteWholeFile(Path, [&](int Fd) {
        TFileOut Out(Fd);
        const int Error = WriteRows(Store, Names, Out);
        // What is left below 1 MiB after the last row is written only by this Flush.
        return Error ? Error : Out.Flush();
    });
}
