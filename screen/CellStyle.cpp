// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen/CellStyle.h"

namespace {

// Each colour takes 26 bits: its kind in the top two, its value below.
quint64 PackColour(const TCellColour& Colour)
{
    // The mask keeps a value wider than 24 bits out of the kind: Rgb (2) with 0x4682FF packs to
    // 0x24682FF.
    return (quint64(Colour.Kind) << 24) | (Colour.Value & 0xFFFFFF);
}

TCellColour UnpackColour(quint64 Bits)
{
    // Bits above the 26 are ignored, so a caller can shift the background down without masking off
    // the flags above it.
    return {TColourKind((Bits >> 24) & 3), quint32(Bits & 0xFFFFFF)};
}

constexpr int BackShift = 26;
// The foreground fills bits 0 to 25 and the background 26 to 51, so 52 is the first free one.
constexpr quint64 BoldBit = quint64(1) << 52;
constexpr quint64 ReverseBit = quint64(1) << 53;

// Blue is lighter than usual: the screen's own background is navy.
constexpr quint32 Named[16] = {0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x4682FF, 0xCD00CD, 0x00CDCD, 0xE5E5E5,
                               0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00, 0x6E9BFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

} // namespace

quint64 TCellStyle::Packed() const
{
    // A default style packs to 0 because the kind Default is 0 and its value is 0 too.
    return PackColour(Fore) | (PackColour(Back) << BackShift) | (Bold ? BoldBit : 0) | (Reverse ? ReverseBit : 0);
}

TCellStyle TCellStyle::Unpack(quint64 Packed)
{
    TCellStyle Style;
    Style.Fore = UnpackColour(Packed);
    Style.Back = UnpackColour(Packed >> BackShift);
    Style.Bold = (Packed & BoldBit) != 0;
    Style.Reverse = (Packed & ReverseBit) != 0;
    return Style;
}

quint32 PaletteColour(int Index)
{
    if (Index < 0 || Index > 255)
        return 0;
    if (Index < 16)
        return Named[Index];
    if (Index < 232) {
        static constexpr quint32 Levels[6] = {0, 95, 135, 175, 215, 255};
        const int Cube = Index - 16;
        // The index is 36 × red + 6 × green + blue: 208 gives Cube 192, levels 5, 2 and 0, so
        // 0xFF8700.
        return (Levels[Cube / 36] << 16) | (Levels[Cube / 6 % 6] << 8) | Levels[Cube % 6];
    }
    // Steps of 10 from 8 to 238, so neither end repeats the cube's black or white.
    const quint32 Grey = quint32(8 + 10 * (Index - 232));
    return (Grey << 16) | (Grey << 8) | Grey;
}
