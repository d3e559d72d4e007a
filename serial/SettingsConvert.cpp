// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/SettingsConvert.h"

// Turns values from the settings file into the port's types by table search or character match.
// What is not recognised gives a fallback, not an error, so a caller cannot tell it from a stored
// default.
int PortNumberFromName(const QString& Name)
{
    if (Name.isEmpty())
        return 1;
    const QChar Last = Name.back();
    return Last >= QLatin1Char('0') && Last <= QLatin1Char('9') ? Last.unicode() - '0' : 1;
}

TBaudrate BaudRateFromValue(int Value, TBaudrate Default)
{
    // A stored 50 or 100 stays unrecognised: files are read the way they always have been.
    for (int Rate = br110; Rate <= br256000; ++Rate) {
        // The sign is checked before the cast, which would turn a negative Value into a large
        // unsigned rate.
        if (Value >= 0 && BaudRateValues[Rate] == static_cast<uint32_t>(Value))
            return static_cast<TBaudrate>(Rate);
    }
    return Default;
}

TDatabits DataBitsFromValue(int Value, TDatabits Default)
{
    for (int Bits = da4; Bits <= da8; ++Bits) {
        // The enum value is the index into the table, so both must keep the same order.
        if (DataBitValues[Bits] == Value)
            return static_cast<TDatabits>(Bits);
    }
    return Default;
}

TParity ParityFromLetter(char Letter, TParity Default)
{
    switch (Letter) {
    case 'N': case 'n': return paNone;
    case 'O': case 'o': return paOdd;
    case 'E': case 'e': return paEven;
    case 'M': case 'm': return paMark;
    case 'S': case 's': return paSpace;
    default: return Default;
    }
}

TStopbits StopBitsFromText(const QByteArray& Text)
{
    if (Text == "1,5" || Text == "1.5")
        return sb15;
    if (Text == "2")
        return sb20;
    return sb10;
}

bool BufSizeAccepted(int Size)
{
    return Size >= 1 && Size <= MaxBufSize;
}
