// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/ControlBlock.h"

#include <cerrno>
#include <termios.h>

// Lays the line properties over a reported control block, checks the result and carries it to
// termios settings and back. A block is built first, then checked, and only then converted,
// because the conversion indexes a table by the number of data bits. Going back, a kept block
// supplies what termios has no place for. The last functions settle DTR and RTS: one writes the
// lines' present state into the block, the others read from it what to do with them.
TControlBlock BuildControlBlock(const TControlBlock& Reported, const TLineProperties& Line)
{
    TControlBlock B = Reported;
    B.BaudRate = BaudRateValues[Line.BaudRate];
    B.Parity = ParityCodes[Line.Parity];
    B.StopBits = StopBitCodes[Line.Stopbits];
    B.ByteSize = DataBitValues[Line.Databits];

    B.XonChar = Line.XonChar;
    B.XoffChar = Line.XoffChar;
    B.ErrorChar = Line.ErrorChar;
    B.EofChar = Line.EofChar;
    B.EvtChar = Line.EvtChar;

    // A quarter of the read buffer serves as both thresholds: 4096 bytes give 1024.
    const auto Limit = static_cast<uint16_t>(Line.ReadBufSize / 4);
    B.XonLim = Limit;
    B.XoffLim = Limit;

    // Each flow control sets its own bits and takes away those of the others, which an earlier
    // choice or another program may have left: CTS flow left on under Dtr/Dsr would stall all
    // output on a cable that does not wire CTS. A line that drove handshake is left raised.
    constexpr uint32_t SoftwareFlow = DcbFlag::OutX | DcbFlag::InX;
    const auto WithoutCts = [](uint32_t Flags) {
        Flags &= ~DcbFlag::OutxCtsFlow;
        if ((Flags & DcbFlag::RtsControlMask) == DcbFlag::RtsControlHandshake)
            Flags = (Flags & ~DcbFlag::RtsControlMask) | DcbFlag::RtsControlEnable;
        return Flags;
    };
    const auto WithoutDsr = [](uint32_t Flags) {
        Flags &= ~DcbFlag::OutxDsrFlow;
        if ((Flags & DcbFlag::DtrControlMask) == DcbFlag::DtrControlHandshake)
            Flags = (Flags & ~DcbFlag::DtrControlMask) | DcbFlag::DtrControlEnable;
        return Flags;
    };
    switch (Line.FlowControl) {
    case fcNone:
        // The whole flag word is replaced, so both control fields become 0 and DtrLineState and
        // RtsLineState answer 0, lower the line.
        B.Flags = DcbFlag::Binary;
        break;
    case fcCTS:
        // Flags of 0x0021, binary with DTR handshake, become 0x0011 in WithoutDsr and end as
        // 0x2015: DTR raised, CTS flow on and RTS in handshake.
        B.Flags = (WithoutDsr(B.Flags) & ~(DcbFlag::RtsControlMask | SoftwareFlow)) | DcbFlag::OutxCtsFlow
                  | DcbFlag::RtsControlHandshake;
        break;
    case fcDTR:
        B.Flags = (WithoutCts(B.Flags) & ~(DcbFlag::DtrControlMask | SoftwareFlow)) | DcbFlag::OutxDsrFlow
                  | DcbFlag::DtrControlHandshake;
        break;
    case fcSoftware:
        B.Flags = WithoutDsr(WithoutCts(B.Flags)) | SoftwareFlow;
        break;
    case fcDefault:
        break;
    }

    // This follows the switch because fcNone overwrites the flag word. Bits of absent options are
    // cleared too, so even under fcDefault a reported option does not survive unless the
    // properties ask for it.
    for (int O = 0; O < CommOptionCount; ++O) {
        if (Line.Options.Contains(static_cast<TCommOption>(O)))
            B.Flags |= OptionMasks[O];
        else
            B.Flags &= ~OptionMasks[O];
    }
    return B;
}

int CheckControlBlock(const TControlBlock& B)
{
    // Four data bits, which da4 yields, are refused here. The range also keeps the index into
    // SizeFlags within its four entries.
    if (B.BaudRate == 0 || B.ByteSize < 5 || B.ByteSize > 8 || B.Parity > 4 || B.StopBits > 2)
        return EINVAL;
    if ((B.StopBits == 1 && B.ByteSize != 5) || (B.StopBits == 2 && B.ByteSize == 5))
        return EINVAL;
    if (B.XonChar == B.XoffChar)
        return EINVAL;
    return 0;
}

namespace {
constexpr uint32_t SizeFlags[] = {CS5, CS6, CS7, CS8};
} // namespace

TTermSettings ToTermSettings(const TControlBlock& B, const TTermSettings& Current)
{
    TTermSettings S = Current;
    S.Speed = B.BaudRate;

    // Input translation goes off first, so that flags left in Current cannot alter data: ICRNL,
    // for one, would turn a received 13 into 10.
    S.Iflag &= ~uint32_t(IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR | IGNCR | ICRNL
                         | IXON | IXANY | IXOFF | IMAXBEL | IUCLC);
    if (B.Flags & DcbFlag::Parity)
        S.Iflag |= INPCK;
    if (B.Flags & DcbFlag::OutX)
        S.Iflag |= IXON;
    if (B.Flags & DcbFlag::InX)
        S.Iflag |= IXOFF;

    S.Oflag &= ~uint32_t(OPOST);
    // Without ICANON bytes arrive without waiting for a line end, and without ISIG a received 3 is
    // data, not an interrupt.
    S.Lflag &= ~uint32_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);

    S.Cflag &= ~uint32_t(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS);
    // CLOCAL makes the driver ignore carrier detect, so a cable without that wire still works.
    // ByteSize must be 5 to 8 here: 8 picks entry 3, CS8.
    S.Cflag |= CREAD | CLOCAL | SizeFlags[B.ByteSize - 5];
    // CSTOPB gives 1.5 stop bits with 5 data bits and 2 with more, as the UARTs do.
    if (B.StopBits != 0)
        S.Cflag |= CSTOPB;
    // CMSPAR makes the parity bit constant, and PARODD then chooses mark over space. Code 0 leaves
    // parity off, as cleared above.
    switch (B.Parity) {
    case 1: S.Cflag |= PARENB | PARODD; break;
    case 2: S.Cflag |= PARENB; break;
    case 3: S.Cflag |= PARENB | CMSPAR | PARODD; break;
    case 4: S.Cflag |= PARENB | CMSPAR; break;
    default: break;
    }
    // termios has one bit for both directions, so either half turns it on. A block with only
    // OutxCtsFlow therefore comes back from FromTermSettings with RTS handshake as well.
    if ((B.Flags & DcbFlag::OutxCtsFlow)
        || (B.Flags & DcbFlag::RtsControlMask) == DcbFlag::RtsControlHandshake)
        S.Cflag |= CRTSCTS;

    S.Cc[VSTART] = B.XonChar;
    S.Cc[VSTOP] = B.XoffChar;
    return S;
}

TControlBlock FromTermSettings(const TTermSettings& S, const TControlBlock& Kept)
{
    TControlBlock B = Kept;
    B.BaudRate = S.Speed;
    switch (S.Cflag & CSIZE) {
    case CS5: B.ByteSize = 5; break;
    case CS6: B.ByteSize = 6; break;
    case CS7: B.ByteSize = 7; break;
    default: B.ByteSize = 8; break;
    }
    if (!(S.Cflag & PARENB))
        B.Parity = 0;
    else if (S.Cflag & CMSPAR)
        B.Parity = (S.Cflag & PARODD) ? 3 : 4;
    else
        B.Parity = (S.Cflag & PARODD) ? 1 : 2;
    // CSTOPB alone is ambiguous, so ByteSize must be decoded before this: with 5 data bits it
    // means code 1, otherwise code 2.
    B.StopBits = !(S.Cflag & CSTOPB) ? 0 : B.ByteSize == 5 ? 1 : 2;
    B.XonChar = S.Cc[VSTART];
    B.XoffChar = S.Cc[VSTOP];

    auto Put = [&B](uint32_t Bit, bool On) { B.Flags = On ? (B.Flags | Bit) : (B.Flags & ~Bit); };
    Put(DcbFlag::Binary, true);
    Put(DcbFlag::Parity, S.Iflag & INPCK);
    Put(DcbFlag::OutX, S.Iflag & IXON);
    Put(DcbFlag::InX, S.Iflag & IXOFF);
    const bool Cts = S.Cflag & CRTSCTS;
    Put(DcbFlag::OutxCtsFlow, Cts);
    // With CRTSCTS off a kept handshake would contradict the settings, so it becomes enabled:
    // 0x2005 turns into 0x1001. Other RTS modes stay as kept.
    if (Cts)
        B.Flags = (B.Flags & ~DcbFlag::RtsControlMask) | DcbFlag::RtsControlHandshake;
    else if ((B.Flags & DcbFlag::RtsControlMask) == DcbFlag::RtsControlHandshake)
        B.Flags = (B.Flags & ~DcbFlag::RtsControlMask) | DcbFlag::RtsControlEnable;
    return B;
}

TControlBlock WithModemLines(const TControlBlock& Block, bool DtrRaised, bool RtsRaised)
{
    TControlBlock B = Block;
    auto Put = [&B](uint32_t Mask, uint32_t Enable, bool Raised) {
        const uint32_t Field = B.Flags & Mask;
        // Only a field that is disabled or enabled follows the line. With flags 0x2010 and both
        // lines lowered, DTR's bit goes and the result is 0x2000, RTS handshake intact.
        if (Field == 0 || Field == Enable)
            B.Flags = (B.Flags & ~Mask) | (Raised ? Enable : 0);
    };
    Put(DcbFlag::DtrControlMask, DcbFlag::DtrControlEnable, DtrRaised);
    Put(DcbFlag::RtsControlMask, DcbFlag::RtsControlEnable, RtsRaised);
    return B;
}

int DtrLineState(const TControlBlock& B)
{
    // Handshake, 0x0020, and the remaining value 0x0030 both give -1.
    switch (B.Flags & DcbFlag::DtrControlMask) {
    case 0: return 0;
    case DcbFlag::DtrControlEnable: return 1;
    default: return -1;
    }
}

int RtsLineState(const TControlBlock& B)
{
    // The same reading of the RTS field: a block built with fcCTS gives -1, since the driver moves
    // RTS itself.
    switch (B.Flags & DcbFlag::RtsControlMask) {
    case 0: return 0;
    case DcbFlag::RtsControlEnable: return 1;
    default: return -1;
    }
}
