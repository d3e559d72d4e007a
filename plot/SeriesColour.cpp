// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/SeriesColour.h"

QColor SeriesColour(int Index)
{
    // Ten distinct hues first; past them the golden angle keeps neighbours apart.
    static const QColor First[] = {QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28),
                                   QColor(0x2c, 0xa0, 0x2c), QColor(0xff, 0x7f, 0x0e),
                                   QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
                                   QColor(0xe3, 0x77, 0xc2), QColor(0x7f, 0x7f, 0x7f),
                                   QColor(0xbc, 0xbd, 0x22), QColor(0x17, 0xbe, 0xcf)};
    const int Known = int(sizeof First / sizeof First[0]);
    if (Index >= 0 && Index < Known)
        return First[Index];
    return QColor::fromHsv(int(Index * 137.508) % 360, 200, 190);
}
