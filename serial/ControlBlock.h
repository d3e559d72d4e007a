// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rules that build the device control block from the component's properties, and its
// mapping onto termios and back. Pure functions: no device is touched here.
#include "serial/posix/SerialDevice.h"
#include "serial/LineTypes.h"

struct TLineProperties {
    TBaudrate BaudRate = br9600;
    TParity Parity = paNone;
    TStopbits Stopbits = sb10;
    TDatabits Databits = da8;
    uint8_t XonChar = 17;
    uint8_t XoffChar = 19;
    uint8_t ErrorChar = 0;
    uint8_t EofChar = 0;
    uint8_t EvtChar = 0;
    int ReadBufSize = 4096;
    TFlowControl FlowControl = fcDefault;
    TCommOptions Options;
};

// The block as the port reported it, with the properties laid over it: rate, frame, the five
// characters, XonLim and XoffLim, the flow-control flags and the option bits.
TControlBlock BuildControlBlock(const TControlBlock& Reported, const TLineProperties& Line);

// 0 when a device can take the block, EINVAL when it cannot: a rate of 0, other than 5 to 8
// data bits, an unknown parity or stop-bit code, 1.5 stop bits with other than 5 data bits,
// 2 stop bits with 5, or equal XON and XOFF characters.
int CheckControlBlock(const TControlBlock& Block);

// Current with the block's settings applied: raw bytes in and out, the frame, CTS/RTS and
// XON/XOFF flow, parity checking and the XON/XOFF characters.
TTermSettings ToTermSettings(const TControlBlock& Block, const TTermSettings& Current);

// The block that Settings stand for. What termios cannot hold (DSR flow and sensitivity, the
// DTR control field, continue-on-XOFF, error-character replacement, null stripping, the
// thresholds and the error, end and event characters) is taken from Kept.
TControlBlock FromTermSettings(const TTermSettings& Settings, const TControlBlock& Kept);

// Block with its DTR and RTS control fields as the lines stand: enabled when raised, disabled
// when lowered. A field in another mode (handshake, toggle) stays: the line then belongs to it.
TControlBlock WithModemLines(const TControlBlock& Block, bool DtrRaised, bool RtsRaised);

// What to do with the DTR and RTS lines: 1 raise, 0 lower, -1 leave them to the driver.
int DtrLineState(const TControlBlock& Block);
int RtsLineState(const TControlBlock& Block);
