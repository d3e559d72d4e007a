// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Cuts the received stream into lines, block by block, each with the time and the stream offset
// of its first byte.
#include <QByteArray>
#include <QtGlobal>

#include <functional>

struct TLine {
    const char* Data;
    int Size;
    // Past MaxLine bytes the line's text is not kept: Data is empty and the line is to be skipped.
    bool Overlong;
    qint64 Time;
    qint64 Position;
};

class TLineSplitter {
public:
    static constexpr int MaxLine = 4096;
    using TSink = std::function<void(const TLine&)>;

    explicit TLineSplitter(TSink Sink);

    // A block of the stream: its bytes, when they arrived (ms since the epoch) and the offset of
    // its first byte. Lines end at LF, CR LF or a lone CR: any CR or LF ends one, and the empty
    // lines that makes of CR LF (or of blank lines) are not handed on. A block that does not
    // follow the last one (the first block too, unless it opens the stream) drops what lies on
    // either side of the gap up to a line ending: those lines are cut.
    void Feed(const char* Data, qint64 Size, qint64 Time, qint64 Position);

private:
    void Emit(const char* Data, qint64 Size, qint64 Time, qint64 Position);
    void Hold(const char* Data, qint64 Size, qint64 Time, qint64 Position);
    void EndHeld();

    TSink FSink;
    qint64 FNext = 0;
    // After a gap: bytes up to the next line ending are the tail of a cut line.
    bool FCut = false;
    // A line begun in an earlier block.
    bool FHolding = false;
    bool FOverlong = false;
    QByteArray FHeld;
    qint64 FHeldTime = 0;
    qint64 FHeldPosition = 0;
};
