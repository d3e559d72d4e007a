// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/LineTypes.h"

// Turns ordinals of the line enumerations into numbers, flag bits and texts, so each table must
// keep its enumeration's order: br9600 has ordinal 10 and reads 9600.
const uint32_t BaudRateValues[BaudRateCount] = {50,    100,   110,   150,    200,   300,    600,
                                                1200,  2400,  4800,  9600,   14400, 19200,  38400,
                                                56000, 57600, 115200, 128000, 256000};
const uint8_t DataBitValues[DataBitsCount] = {4, 5, 6, 7, 8};
const uint8_t ParityCodes[ParityCount] = {0, 1, 2, 3, 4};
const uint8_t StopBitCodes[StopBitsCount] = {0, 1, 2};
// Indexed by TCommOption: coIgnoreXOff, ordinal 2, gives 0x0080, the bit BuildControlBlock sets or
// clears.
const uint32_t OptionMasks[CommOptionCount] = {DcbFlag::Parity, DcbFlag::DsrSensitivity, DcbFlag::TXContinueOnXoff,
                                                DcbFlag::ErrorChar, DcbFlag::Null};
const char* const ParityLetters[ParityCount] = {"n", "o", "e", "m", "s"};
const char* const StopBitTexts[StopBitsCount] = {"1", "1,5", "2"};
