// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The escape and control sequences in received text, one byte at a time, so that a sequence split
// across received blocks is joined. SGR sets the pen the text is written with; the erase and the
// carriage moves on the current row are handed to the renderer; every other sequence is swallowed.
// A sequence runs to at most MaxSequence bytes: a longer one is dropped and the bytes after it are
// read afresh, so a stray ESC never hides the text for long and nothing grows.
#include "screen/CellStyle.h"

#include <QtGlobal>

class TAnsiParser {
public:
    static constexpr int MaxSequence = 64;

    enum class TAction : quint8 {
        // The byte is text (or a control the renderer knows).
        Text,
        // The byte is part of a sequence and not drawn.
        Hidden,
        // ESC[K: Count 0 erases from the caret to the end of the row, 1 from its start to the
        // caret, 2 the whole row.
        Erase,
        // ESC[nG: to column Count; ESC[nC, ESC[nD: Count columns right or left.
        Column,
        Right,
        Left,
    };
    struct TStep {
        TAction Action = TAction::Text;
        int Count = 0;
    };

    TStep Feed(quint8 Byte);
    // The pen as the last SGR left it, packed (TCellStyle::Packed).
    quint64 Pen() const { return FPen; }
    // Back to plain text with the screen's own pen.
    void Reset();

private:
    enum class TState : quint8 { Ground, Escape, EscapeTail, Csi, String, StringEscape };
    static constexpr int MaxParams = 16;

    TStep Begin(quint8 Byte);
    TStep Finish(quint8 Final);
    void Select();

    TState FState = TState::Ground;
    int FLength = 0;
    int FParams[MaxParams] = {};
    int FCount = 0;
    // The sequence has a private marker (<=>?), an intermediate byte or a colon: none of the
    // sequences acted on has one.
    bool FOdd = false;
    quint64 FPen = 0;
};
