// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A cell's colours and weight as the device's escape sequences set them, packed into one number
// for the rows' style layer; 0 is the screen's own look.
#include <QtGlobal>

enum class TColourKind : quint8 { Default, Indexed, Rgb };

struct TCellColour {
    TColourKind Kind = TColourKind::Default;
    // A palette index (0 to 255) or 0xRRGGBB.
    quint32 Value = 0;

    bool operator==(const TCellColour& Other) const { return Kind == Other.Kind && Value == Other.Value; }
};

struct TCellStyle {
    TCellColour Fore;
    TCellColour Back;
    bool Bold = false;
    bool Reverse = false;

    quint64 Packed() const;
    static TCellStyle Unpack(quint64 Packed);
};

// The colour of a palette index: 0-15 the sixteen named colours, 16-231 the 6×6×6 cube,
// 232-255 the greys; as 0xRRGGBB.
quint32 PaletteColour(int Index);
