// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/model/LineSplitter.h"

#include <utility>

// A line that lies within one block goes to the sink as a pointer into that block; one that runs
// over the block's end is copied into FHeld and finished by a later Feed. The sink runs inside
// Feed, and held text is cleared right after its call, so a TLine's Data must not be kept. A line
// spread over blocks carries the time and offset of the block part where it began.
TLineSplitter::TLineSplitter(TSink Sink)
    : FSink(std::move(Sink))
{
}

void TLineSplitter::Feed(const char* Data, qint64 Size, qint64 Time, qint64 Position)
{
    if (Size <= 0)
        return;
    // An offset below FNext is a gap as much as one above it. The held start can no longer be
    // completed, so it is dropped without reaching the sink.
    if (Position != FNext) {
        FHolding = false;
        FOverlong = false;
        FHeld.clear();
        FCut = true;
    }
    FNext = Position + Size;
    qint64 Start = 0;
    for (qint64 I = 0; I < Size; ++I) {
        if (Data[I] != '\n' && Data[I] != '\r')
            continue;
        if (FCut)
            FCut = false;
        else if (FHolding) {
            // When the ending is the block's first byte this adds nothing, and EndHeld hands on
            // what was held before.
            Hold(Data + Start, I - Start, Time, Position + Start);
            EndHeld();
        } else {
            Emit(Data + Start, I - Start, Time, Position + Start);
        }
        Start = I + 1;
    }
    // While FCut stands the rest still belongs to the cut line, and the flag carries over to the
    // next block.
    if (Start < Size && !FCut)
        Hold(Data + Start, Size - Start, Time, Position + Start);
}

void TLineSplitter::Emit(const char* Data, qint64 Size, qint64 Time, qint64 Position)
{
    if (Size == 0)
        return;
    if (Size > MaxLine)
        FSink(TLine{"", 0, true, Time, Position});
    else
        FSink(TLine{Data, int(Size), false, Time, Position});
}

void TLineSplitter::Hold(const char* Data, qint64 Size, qint64 Time, qint64 Position)
{
    if (Size == 0)
        return;
    if (!FHolding) {
        FHolding = true;
        FHeldTime = Time;
        FHeldPosition = Position;
    }
    if (FOverlong)
        return;
    // With 4000 bytes held, 97 more make 4097 and pass MaxLine. FHolding stays set, so the line
    // still reaches the sink once, as overlong.
    if (FHeld.size() + Size > MaxLine) {
        FOverlong = true;
        FHeld.clear();
        return;
    }
    FHeld.append(Data, Size);
}

void TLineSplitter::EndHeld()
{
    if (FOverlong)
        FSink(TLine{"", 0, true, FHeldTime, FHeldPosition});
    else
        FSink(TLine{FHeld.constData(), int(FHeld.size()), false, FHeldTime, FHeldPosition});
    FHolding = false;
    FOverlong = false;
    FHeld.clear();
}
