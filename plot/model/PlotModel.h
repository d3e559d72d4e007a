// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The plot's data: received blocks in, lines parsed into samples, the samples kept.
#include "plot/model/LineParser.h"
#include "plot/model/LineSplitter.h"
#include "plot/model/SampleStore.h"

#include <QByteArray>

#include <vector>

class TPlotModel {
public:
    explicit TPlotModel(qint64 Bound = TSampleStore::DefaultBound);

    // A received block: its bytes, when they arrived (ms since the epoch) and the stream offset
    // of its first byte.
    void Receive(const QByteArray& Bytes, qint64 Time, qint64 Position);
    // Drops the samples, the series and the count of skipped values; a line begun in the stream
    // goes on.
    void Clear();

    // Lines are read as UTF-8 from now on, else as Windows-1250, as the screen decodes them.
    void SetUtf8(bool Value) { FParser.SetUtf8(Value); }

    const TSampleStore& Store() const { return FStore; }
    TSampleStore& Store() { return FStore; }
    TLineParser& Parser() { return FParser; }
    const TLineParser& Parser() const { return FParser; }
    const QStringList& Names() const { return FParser.Names(); }
    // Lines with no number, lines past TLineSplitter::MaxLine and values past the last series.
    qint64 Skipped() const { return FSkipped; }

private:
    void Line(const TLine& Line);

    TSampleStore FStore;
    TLineParser FParser;
    TLineSplitter FSplitter;
    std::vector<TValue> FValues;
    qint64 FSkipped = 0;
};
