// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The packets of XMODEM and YMODEM: SOH (128 bytes) or STX (1024 bytes), the block number and its
// complement, the data, then a CRC-16 (high byte first) or an 8-bit sum; YMODEM's block 0 holds
// the file's name and size.
#include <QByteArray>
#include <QString>
#include <cstdint>

namespace Xmodem {
constexpr char SOH = 0x01;
constexpr char STX = 0x02;
constexpr char EOT = 0x04;
constexpr char ACK = 0x06;
constexpr char NAK = 0x15;
constexpr char CAN = 0x18;
constexpr char CRC = 'C';
// What fills a last block that the data does not fill.
constexpr char Pad = 0x1A;
constexpr int ShortBlock = 128;
constexpr int LongBlock = 1024;

uint16_t Crc16(const char* Data, int Count);
uint8_t Sum(const char* Data, int Count);

// A whole packet: Data (at most a long block) padded with Pad to a short or a long block.
QByteArray Packet(uint8_t Number, const QByteArray& Data, bool Crc, bool Long);

// What the leading bytes of Buffer hold, when they start with SOH or STX.
struct TParsed {
    enum TState { Incomplete, Bad, Good };
    TState State = Incomplete;
    // Bytes of the whole packet, good or bad, once complete.
    int Length = 0;
    uint8_t Number = 0;
    QByteArray Data;
};
TParsed Parse(const QByteArray& Buffer, bool Crc);

// YMODEM's block 0: the name, a NUL, the size in decimal and the time of change in octal.
QByteArray HeaderData(const QByteArray& Name, qint64 Size, qint64 ModifiedSecs);
struct THeader {
    // Empty: the end of the batch.
    QByteArray Name;
    // -1 where the sender gave none.
    qint64 Size = -1;
};
THeader ParseHeader(const QByteArray& Data);
// The name to save a far end's file under: its last path component; empty (refused) for a name
// that is absolute or climbs with "..", or holds a control byte, or has no last component.
QByteArray SafeName(const QByteArray& Name);
// What the receiver sends to cancel: CAN eight times, then as many backspaces to wipe them from a
// terminal that shows them.
QByteArray CancelSequence();
} // namespace Xmodem
