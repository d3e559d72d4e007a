// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Conversions between the serial port's settings and their form in the settings file.
#include "serial/CommInt.h"

#include <QByteArray>
#include <QString>

// The last character of Name as a decimal digit (0 to 9); 1 when it is no digit or Name is empty.
int PortNumberFromName(const QString& Name);
// The rate whose bits per second equal Value, from 110 up; 50 and 100 are not recognised.
TBaudrate BaudRateFromValue(int Value, TBaudrate Default);
// The data bits for a count of 4 to 8.
TDatabits DataBitsFromValue(int Value, TDatabits Default);
// N, O, E, M, S in either case; any other character gives Default.
TParity ParityFromLetter(char Letter, TParity Default);
// "1", "1,5" or "1.5", "2"; any other text is one stop bit.
TStopbits StopBitsFromText(const QByteArray& Text);

// Largest queue size taken from the file; the receive buffer is as large as the input queue.
constexpr int MaxBufSize = 1048576;
// A queue size from the file is taken only from 1 to MaxBufSize bytes: anything else can only
// come from a hand-edited file, and the setting keeps its default.
bool BufSizeAccepted(int Size);
