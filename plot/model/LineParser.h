// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The values of one received line: bare numbers give series 1, 2, 3 ... by column, labelled
// values ("name:value", "name: value", "name=value") a series per name, in the order the series
// first appear.
#include <QHash>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

struct TValue {
    int Series;
    double Value;
};

class TLineParser {
public:
    static constexpr int MaxSeries = 32;

    // Fills Values with the line's samples in the line's order (nan is a value: a gap) and
    // returns how many it skipped: 1 for a line holding no number, else the values past the
    // last series or repeating a series already given on the line. A line the filters leave
    // out gives nothing and skips nothing.
    int Parse(const char* Data, int Size, std::vector<TValue>& Values);

    // Every series so far, by index: a column's number or a label.
    const QStringList& Names() const { return FNames; }
    void Clear();

    // Bytes are Windows-1250 unless this is set.
    void SetUtf8(bool Value) { FUtf8 = Value; }
    // Only labelled values count; a line without one is left out.
    bool LabelledOnly() const { return FLabelledOnly; }
    void SetLabelledOnly(bool Value) { FLabelledOnly = Value; }
    // Only lines that start with this text count, read after it; empty takes every line.
    const QString& Prefix() const { return FPrefix; }
    void SetPrefix(const QString& Value) { FPrefix = Value; }

private:
    // The usual line, bare numbers between separators and no filter, read straight from its
    // ASCII bytes; false, with nothing given, where it is anything else (the series of the
    // columns read before stay made, as the general parse makes them first too).
    bool ParseNumbers(const char* Data, int Size, std::vector<TValue>& Values, int& Skipped);
    // Parse over the line's text, its bytes or its decoded characters.
    template <typename TView>
    int ParseText(TView Text, std::vector<TValue>& Values);
    // The series of a column or a label, made on first sight; -1 past MaxSeries.
    int ColumnSeries(int Column);
    int LabelSeries(const QString& Label);
    int NewSeries(const QString& Name);

    QStringList FNames;
    std::vector<int> FColumns;
    QHash<QString, int> FLabels;
    bool FUtf8 = false;
    bool FLabelledOnly = false;
    QString FPrefix;
    std::vector<std::pair<qsizetype, qsizetype>> FTokens;
};
