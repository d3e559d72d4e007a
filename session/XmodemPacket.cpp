// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/XmodemPacket.h"

#include <QList>

namespace Xmodem {

// Runs the bytes high bit first through polynomial 0x1021, starting from zero, with no final
// inversion. The single byte 0x01 enters as 0x0100, reaches 0x8000 after seven shifts, and the
// eighth drops the top bit and leaves 0x1021. Packet and Parse both call it, so a change here
// alters both directions.
uint16_t Crc16(const char* Data, int Count)
{
    uint16_t Crc = 0;
    for (int N = 0; N < Count; ++N) {
        Crc ^= uint16_t(uint8_t(Data[N])) << 8;
        for (int Bit = 0; Bit < 8; ++Bit)
            Crc = (Crc & 0x8000) ? uint16_t((Crc << 1) ^ 0x1021) : uint16_t(Crc << 1);
    }
    return Crc;
}

// Adds modulo 256: 0xFF and 0x02 give 0x01.
uint8_t Sum(const char* Data, int Count)
{
    uint8_t Total = 0;
    for (int N = 0; N < Count; ++N)
        Total = uint8_t(Total + uint8_t(Data[N]));
    return Total;
}

QByteArray Packet(uint8_t Number, const QByteArray& Data, bool Crc, bool Long)
{
    const int Size = Long ? LongBlock : ShortBlock;
    QByteArray Block = Data.left(Size);
    // 100 data bytes in a short block get 28 pads; a full block gets none.
    Block.append(Size - Block.size(), Pad);
    QByteArray Out;
    // The 5 covers the lead byte, the number, its complement and two check bytes; with the sum one
    // stays unused.
    Out.reserve(Size + 5);
    Out += Long ? STX : SOH;
    Out += char(Number);
    Out += char(~Number);
    Out += Block;
    if (Crc) {
        // The check covers the padding too, but not the number, which only its complement guards.
        const uint16_t Value = Crc16(Block.constData(), Size);
        Out += char(Value >> 8);
        Out += char(Value & 0xFF);
    } else {
        Out += char(Sum(Block.constData(), Size));
    }
    return Out;
}

TParsed Parse(const QByteArray& Buffer, bool Crc)
{
    TParsed Result;
    if (Buffer.isEmpty())
        return Result;
    const int Size = Buffer.at(0) == STX ? LongBlock : ShortBlock;
    // A short packet is 133 bytes with CRC-16 and 132 with the sum; a long one 1029 and 1028. Crc
    // must therefore match what the sender was asked for.
    const int Length = 3 + Size + (Crc ? 2 : 1);
    if (Buffer.size() < Length)
        return Result;
    // Set before the checks, so that a bad packet reports its length as well.
    Result.Length = Length;
    Result.State = TParsed::Bad;
    const uint8_t Number = uint8_t(Buffer.at(1));
    // The inner cast is needed: ~ works on int, so without it ~1 would be negative and never equal
    // 0xFE.
    if (uint8_t(~Number) != uint8_t(Buffer.at(2)))
        return Result;
    const char* Data = Buffer.constData() + 3;
    if (Crc) {
        const uint16_t Value = Crc16(Data, Size);
        if (uint8_t(Buffer.at(3 + Size)) != (Value >> 8) || uint8_t(Buffer.at(4 + Size)) != (Value & 0xFF))
            return Result;
    } else if (uint8_t(Buffer.at(3 + Size)) != Sum(Data, Size)) {
        return Result;
    }
    Result.State = TParsed::Good;
    Result.Number = Number;
    Result.Data = QByteArray(Data, Size);
    return Result;
}

QByteArray HeaderData(const QByteArray& Name, qint64 Size, qint64 ModifiedSecs)
{
    QByteArray Data = Name;
    Data += '\0';
    Data += QByteArray::number(Size);
    Data += ' ';
    Data += QByteArray::number(ModifiedSecs, 8);
    Data += '\0';
    return Data;
}

THeader ParseHeader(const QByteArray& Data)
{
    THeader Header;
    const int End = Data.indexOf('\0');
    Header.Name = End < 0 ? Data : Data.left(End);
    // Without a NUL the whole of Data is the name and the size stays -1.
    if (End < 0)
        return Header;
    const QByteArray Rest = Data.mid(End + 1);
    int Digits = 0;
    // Stops at the space before the time, so only the decimal size is converted.
    while (Digits < Rest.size() && Rest.at(Digits) >= '0' && Rest.at(Digits) <= '9')
        ++Digits;
    bool Ok = false;
    const qint64 Size = Rest.left(Digits).toLongLong(&Ok);
    // No digits, or a number too big for qint64, leaves the size at -1.
    if (Digits > 0 && Ok)
        Header.Size = Size;
    return Header;
}

QByteArray SafeName(const QByteArray& Name)
{
    if (Name.isEmpty() || Name.startsWith('/'))
        return {};
    // Compared unsigned, so bytes from 0x80 up, as in UTF-8 names, pass.
    for (const char Byte : Name)
        if (uint8_t(Byte) < 0x20 || Byte == 0x7F)
            return {};
    const QList<QByteArray> Components = Name.split('/');
    // Any ".." refuses the whole name, even in "a/../b" where the last component is harmless;
    // "dir/x.txt" gives "x.txt".
    for (const QByteArray& Component : Components)
        if (Component == "..")
            return {};
    const QByteArray Last = Components.last();
    return Last.isEmpty() || Last == "." ? QByteArray() : Last;
}

QByteArray CancelSequence()
{
    return QByteArray(8, CAN) + QByteArray(8, '\b');
}

} // namespace Xmodem
