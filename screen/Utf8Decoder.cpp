// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen/Utf8Decoder.h"

namespace {

// The bytes a sequence has that begins with Lead; 0 for a byte that cannot begin one.
int SequenceLength(quint8 Lead)
{
    if (Lead < 0x80)
        return 1;
    if (Lead >= 0xC2 && Lead <= 0xDF)
        return 2;
    if (Lead >= 0xE0 && Lead <= 0xEF)
        return 3;
    if (Lead >= 0xF0 && Lead <= 0xF4)
        return 4;
    return 0;
}

// Whether Byte may stand second after Lead.
bool SecondFits(quint8 Lead, quint8 Byte)
{
    switch (Lead) {
    case 0xE0: return Byte >= 0xA0 && Byte <= 0xBF;
    case 0xED: return Byte >= 0x80 && Byte <= 0x9F;
    case 0xF0: return Byte >= 0x90 && Byte <= 0xBF;
    case 0xF4: return Byte >= 0x80 && Byte <= 0x8F;
    default: return Byte >= 0x80 && Byte <= 0xBF;
    }
}

} // namespace

int TUtf8Decoder::Feed(quint8 Byte, TUnit* Out)
{
    int Count = 0;
    if (FHeld > 0) {
        const bool Fits = FHeld == 1 ? SecondFits(FBytes[0], Byte) : (Byte >= 0x80 && Byte <= 0xBF);
        if (Fits) {
            FBytes[FHeld++] = Byte;
            if (FHeld < FWanted)
                return 0;
            char32_t Char = FBytes[0] & (0xFF >> (FWanted + 1));
            for (int I = 1; I < FWanted; ++I)
                Char = (Char << 6) | (FBytes[I] & 0x3F);
            FHeld = 0;
            Out[0] = {Char, false};
            return 1;
        }
        // The bytes held were not a character: each stands alone, and Byte is read afresh.
        for (int I = 0; I < FHeld; ++I)
            Out[Count++] = {FBytes[I], true};
        FHeld = 0;
    }
    const int Length = SequenceLength(Byte);
    if (Length == 1) {
        Out[Count++] = {Byte, false};
    } else if (Length == 0) {
        Out[Count++] = {Byte, true};
    } else {
        FBytes[0] = Byte;
        FHeld = 1;
        FWanted = Length;
    }
    return Count;
}

bool WideChar(char32_t C)
{
    return (C >= 0x1100 && C <= 0x115F) || (C >= 0x2E80 && C <= 0x303E) || (C >= 0x3041 && C <= 0x33FF) ||
           (C >= 0x3400 && C <= 0x4DBF) || (C >= 0x4E00 && C <= 0x9FFF) || (C >= 0xA000 && C <= 0xA4CF) ||
           (C >= 0xAC00 && C <= 0xD7A3) || (C >= 0xF900 && C <= 0xFAFF) || (C >= 0xFE30 && C <= 0xFE4F) ||
           (C >= 0xFF00 && C <= 0xFF60) || (C >= 0xFFE0 && C <= 0xFFE6) || (C >= 0x1F300 && C <= 0x1F64F) ||
           (C >= 0x1F900 && C <= 0x1F9FF) || (C >= 0x20000 && C <= 0x3FFFD);
}
