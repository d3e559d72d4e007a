// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The macro text language: bytes as themselves, "&" with one or two hex digits for a byte of that
// value, "~" with a digit d from 1 to 9 for a pause of 2 × d timer ticks (d × 100 ms).
#include <QByteArray>
#include <cstdint>
#include <vector>

// One step of playback: bytes to send in one write, or a pause.
struct TMacroStep {
    enum TKind { Send, Pause };
    TKind Kind = Send;
    QByteArray Bytes;
    // Ticks of the 50 ms timer that a pause lasts.
    int Ticks = 0;

    bool operator==(const TMacroStep& Other) const
    {
        return Kind == Other.Kind && Bytes == Other.Bytes && Ticks == Other.Ticks;
    }
};

TMacroStep SendStep(const QByteArray& Bytes);
TMacroStep PauseStep(int Ticks);

// The steps of a macro text, in order. Every pause is preceded by a send of what came before it,
// even when that is nothing; what follows the last pause is sent last unless it is nothing.
std::vector<TMacroStep> ExpandMacro(const QByteArray& Text);

// 0 to 15 for the hex digits 0-9, A-F and a-f; 0 for any other character.
uint8_t HexDigitValue(char Ch);
// The byte written as one or two hex digits; 0 for a text of any other length.
uint8_t HexToByte(const QByteArray& Text);
