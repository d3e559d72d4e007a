// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// RFC 2217's COM-PORT-OPTION: the line settings as its values, the commands that set them, and
// what the server's subnegotiations say. No socket here: Rfc2217Device carries them.
#include "serial/posix/SerialDevice.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace ComPort {
constexpr unsigned char Option = 44;
// Client commands; the server answers each with the same number plus ServerOffset.
enum : unsigned char {
    SetBaudrate = 1,
    SetDatasize = 2,
    SetParity = 3,
    SetStopsize = 4,
    SetControl = 5,
    NotifyLinestate = 6,
    NotifyModemstate = 7,
    FlowSuspend = 8,
    FlowResume = 9,
    SetLinestateMask = 10,
    SetModemstateMask = 11,
    PurgeData = 12,
    ServerOffset = 100,
};
// Values of SET-CONTROL.
enum : unsigned char {
    FlowNone = 1,
    FlowXonXoff = 2,
    FlowHardware = 3,
    BreakOn = 5,
    BreakOff = 6,
    DtrOn = 8,
    DtrOff = 9,
    RtsOn = 11,
    RtsOff = 12,
};
// Values of PURGE-DATA: what the server received from the line, what it holds to send to it.
enum : unsigned char { PurgeReceived = 1, PurgeToSend = 2 };
} // namespace ComPort

// The line as COM-PORT-OPTION names it.
struct TComPortLine {
    uint32_t Baud = 9600;
    uint8_t DataSize = 8; // 5..8
    uint8_t Parity = 1;   // 1 none, 2 odd, 3 even, 4 mark, 5 space
    uint8_t StopSize = 1; // 1 one, 2 two, 3 one and a half
    uint8_t Flow = ComPort::FlowNone;
};

TComPortLine ComPortLine(const TTermSettings& Settings);
// Settings with the line's values put in; everything else of Settings kept.
TTermSettings WithComPortLine(TTermSettings Settings, const TComPortLine& Line);

// One command's subnegotiation payload: the command byte, then its value.
QByteArray ComPortCommand(unsigned char Command, uint32_t Value, int Width);

// What a server's subnegotiations told, gathered: answers to the line's settings, the modem and
// line states as counters of changes, and its flow control of our sending.
class TComPortState {
public:
    // The payloads that set Wanted: every field where All, else those that differ from what was
    // asked last. Remembered as asked.
    QList<QByteArray> Commands(const TTermSettings& Wanted, bool All);
    // Takes one COM-PORT-OPTION subnegotiation of the server; a malformed or unknown one is
    // ignored. False where it was ignored.
    bool Take(const char* Data, size_t Size);

    // The line as asked, with the server's answers where it gave them.
    TComPortLine Line() const;
    // Every field asked has been answered.
    bool Answered() const;
    // The fields whose answer differs from what was asked, in Polish ("szybkość", ...).
    QStringList Refused() const;

    TLineCounters Counters;
    // The last NOTIFY-MODEMSTATE's state bits (CTS 0x10, DSR 0x20, RI 0x40, DCD 0x80).
    uint8_t ModemState = 0;
    bool ModemStateKnown = false;
    // DTR and RTS as last asked or answered: Linux raises both at open, and so do servers.
    bool Dtr = true;
    bool Rts = true;
    // The server asked us to stop sending (FLOWCONTROL-SUSPEND) and has not resumed.
    bool Suspended = false;

private:
    std::optional<TComPortLine> FAsked;
    // Each field's answer, where one came.
    std::optional<uint32_t> FBaud;
    std::optional<uint8_t> FDataSize, FParity, FStopSize, FFlow;
};
