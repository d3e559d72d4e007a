// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/net/ComPortOption.h"

#include <termios.h>

namespace {

// Translates between termios settings and COM-PORT-OPTION values, and tracks what was asked of a
// server against what it answered. Commands compares the wanted line with FAsked, builds payloads
// for the fields to send and forgets their old answers. Take decodes each reply into the answers,
// counters and modem state. Line, Answered and Refused then read FAsked and the answers together,
// so they describe the latest request only after Commands has run.
uint32_t ValueOf(const unsigned char* Data, size_t Size)
{
    uint32_t Value = 0;
    // The most significant byte comes first: 00 00 25 80 gives 0x2580, which is 9600.
    for (size_t I = 0; I < Size; ++I)
        Value = (Value << 8) | Data[I];
    return Value;
}

} // namespace

TComPortLine ComPortLine(const TTermSettings& Settings)
{
    TComPortLine Line;
    Line.Baud = Settings.Speed;
    // CSIZE is a field of several bits, so it is masked and compared as a whole.
    switch (Settings.Cflag & CSIZE) {
    case CS5: Line.DataSize = 5; break;
    case CS6: Line.DataSize = 6; break;
    case CS7: Line.DataSize = 7; break;
    default: Line.DataSize = 8; break;
    }
    if (!(Settings.Cflag & PARENB))
        Line.Parity = 1;
    else if (Settings.Cflag & CMSPAR)
        Line.Parity = (Settings.Cflag & PARODD) ? 4 : 5;
    else
        Line.Parity = (Settings.Cflag & PARODD) ? 2 : 3;
    // Two stop bits with five data bits are one and a half on a UART.
    Line.StopSize = !(Settings.Cflag & CSTOPB) ? 1 : Line.DataSize == 5 ? 3 : 2;
    // The line has one value for flow control, so hardware flow wins when the settings have both
    // kinds on. Either IXON or IXOFF alone is enough for XON/XOFF.
    if (Settings.Cflag & CRTSCTS)
        Line.Flow = ComPort::FlowHardware;
    else if (Settings.Iflag & (IXON | IXOFF))
        Line.Flow = ComPort::FlowXonXoff;
    else
        Line.Flow = ComPort::FlowNone;
    return Line;
}

TTermSettings WithComPortLine(TTermSettings Settings, const TComPortLine& Line)
{
    Settings.Speed = Line.Baud;
    // The old bits go first, because the steps below only set bits: a former PARODD would
    // otherwise turn even parity into odd.
    Settings.Cflag &= ~uint32_t(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    static const uint32_t Sizes[] = {CS5, CS6, CS7, CS8};
    // A size of 7 picks index 2, CS7; a size outside 5 to 8 picks index 3, CS8, and never reads
    // past the table.
    Settings.Cflag |= Sizes[Line.DataSize >= 5 && Line.DataSize <= 8 ? Line.DataSize - 5 : 3];
    switch (Line.Parity) {
    case 2: Settings.Cflag |= PARENB | PARODD; break;
    case 3: Settings.Cflag |= PARENB; break;
    case 4: Settings.Cflag |= PARENB | CMSPAR | PARODD; break;
    case 5: Settings.Cflag |= PARENB | CMSPAR; break;
    default: break;
    }
    // Both values need the same bit, as termios has no separate one for one and a half;
    // ComPortLine tells them apart by the data size.
    if (Line.StopSize == 2 || Line.StopSize == 3)
        Settings.Cflag |= CSTOPB;
    Settings.Iflag &= ~uint32_t(IXON | IXOFF);
    if (Line.Flow == ComPort::FlowHardware)
        Settings.Cflag |= CRTSCTS;
    else if (Line.Flow == ComPort::FlowXonXoff)
        Settings.Iflag |= IXON | IXOFF;
    return Settings;
}

QByteArray ComPortCommand(unsigned char Command, uint32_t Value, int Width)
{
    // The value follows with its highest byte first, the order ValueOf reads: command 1 with 9600
    // and Width 4 gives the bytes 01 00 00 25 80.
    QByteArray Payload(1, char(Command));
    for (int I = Width - 1; I >= 0; --I)
        Payload.append(char((Value >> (8 * I)) & 0xFF));
    return Payload;
}

QList<QByteArray> TComPortState::Commands(const TTermSettings& Wanted, bool All)
{
    const TComPortLine Line = ComPortLine(Wanted);
    // Copied before FAsked is replaced below. It is also empty when nothing has been asked yet, so
    // the first call sends all five fields even without All.
    const std::optional<TComPortLine> Before = All ? std::nullopt : FAsked;
    QList<QByteArray> Out;
    if (!Before || Before->Baud != Line.Baud) {
        Out << ComPortCommand(ComPort::SetBaudrate, Line.Baud, 4);
        // The answer to an earlier request says nothing about this one; kept, it would make
        // Answered true too soon. The other fields do the same.
        FBaud.reset();
    }
    if (!Before || Before->DataSize != Line.DataSize) {
        Out << ComPortCommand(ComPort::SetDatasize, Line.DataSize, 1);
        FDataSize.reset();
    }
    if (!Before || Before->Parity != Line.Parity) {
        Out << ComPortCommand(ComPort::SetParity, Line.Parity, 1);
        FParity.reset();
    }
    if (!Before || Before->StopSize != Line.StopSize) {
        Out << ComPortCommand(ComPort::SetStopsize, Line.StopSize, 1);
        FStopSize.reset();
    }
    if (!Before || Before->Flow != Line.Flow) {
        Out << ComPortCommand(ComPort::SetControl, Line.Flow, 1);
        FFlow.reset();
    }
    FAsked = Line;
    return Out;
}

bool TComPortState::Take(const char* Raw, size_t Size)
{
    const auto* Data = reinterpret_cast<const unsigned char*>(Raw);
    // Replies carry the command number plus ServerOffset, so a smaller first byte is not a
    // server's message. The size is tested first, since Data[0] needs one byte.
    if (Size < 1 || Data[0] < ComPort::ServerOffset)
        return false;
    const unsigned char Command = Data[0] - ComPort::ServerOffset;
    const unsigned char* Value = Data + 1;
    const size_t Width = Size - 1;
    switch (Command) {
    case ComPort::SetBaudrate:
        if (Width != 4)
            return false;
        FBaud = ValueOf(Value, 4);
        return true;
    case ComPort::SetDatasize:
        // The range is checked before storing, so an answer outside it leaves the earlier one in
        // place.
        if (Width != 1 || Value[0] < 5 || Value[0] > 8)
            return false;
        FDataSize = Value[0];
        return true;
    case ComPort::SetParity:
        if (Width != 1 || Value[0] < 1 || Value[0] > 5)
            return false;
        FParity = Value[0];
        return true;
    case ComPort::SetStopsize:
        if (Width != 1 || Value[0] < 1 || Value[0] > 3)
            return false;
        FStopSize = Value[0];
        return true;
    case ComPort::SetControl:
        if (Width != 1)
            return false;
        switch (Value[0]) {
        case ComPort::FlowNone:
        case ComPort::FlowXonXoff:
        case ComPort::FlowHardware: FFlow = Value[0]; return true;
        case ComPort::DtrOn: Dtr = true; return true;
        case ComPort::DtrOff: Dtr = false; return true;
        case ComPort::RtsOn: Rts = true; return true;
        case ComPort::RtsOff: Rts = false; return true;
        // Other values up to 19 count as understood but change no state here.
        default: return Value[0] <= 19;
        }
    case ComPort::NotifyModemstate: {
        if (Width != 1)
            return false;
        const uint8_t Now = Value[0];
        // The first report has nothing to compare with, so only its delta bits can count. Later, a
        // state going from 0x10 to 0x00 gives Changed 0x10 and counts one CTS change even with no
        // delta bit set.
        const uint8_t Changed = ModemStateKnown ? uint8_t((Now ^ ModemState) & 0xF0) : 0;
        // A delta bit or a change of state bit counts, as the driver's counters count edges.
        if ((Now & 0x01) || (Changed & 0x10))
            ++Counters.Cts;
        if ((Now & 0x02) || (Changed & 0x20))
            ++Counters.Dsr;
        if ((Now & 0x04) || (Changed & 0x40))
            ++Counters.Ring;
        if ((Now & 0x08) || (Changed & 0x80))
            ++Counters.Dcd;
        // The delta bits are left out, as they tell of one report only and would spoil the next
        // comparison.
        ModemState = Now & 0xF0;
        ModemStateKnown = true;
        return true;
    }
    case ComPort::NotifyLinestate:
        if (Width != 1)
            return false;
        // The bits are tested one by one, since one report can carry several errors; each set bit
        // adds one to its counter.
        if (Value[0] & 0x02)
            ++Counters.Overrun;
        if (Value[0] & 0x04)
            ++Counters.Parity;
        if (Value[0] & 0x08)
            ++Counters.Frame;
        if (Value[0] & 0x10)
            ++Counters.Break;
        return true;
    case ComPort::FlowSuspend:
        Suspended = true;
        return Width == 0;
    case ComPort::FlowResume:
        Suspended = false;
        return Width == 0;
    // These replies only confirm a command, so the length is checked and nothing is stored.
    case ComPort::SetLinestateMask:
    case ComPort::SetModemstateMask:
    case ComPort::PurgeData:
        return Width == 1;
    default:
        return false;
    }
}

TComPortLine TComPortState::Line() const
{
    // Each field falls back on its own: the server's answer, then the value asked, then the
    // default of TComPortLine when nothing was asked.
    TComPortLine Line = FAsked.value_or(TComPortLine());
    Line.Baud = FBaud.value_or(Line.Baud);
    Line.DataSize = FDataSize.value_or(Line.DataSize);
    Line.Parity = FParity.value_or(Line.Parity);
    Line.StopSize = FStopSize.value_or(Line.StopSize);
    Line.Flow = FFlow.value_or(Line.Flow);
    return Line;
}

bool TComPortState::Answered() const
{
    // These test that an answer is present, not its value: a server that answered with other
    // settings has still answered, and Refused names the differences.
    return FBaud && FDataSize && FParity && FStopSize && FFlow;
}

QStringList TComPortState::Refused() const
{
    QStringList Names;
    if (!FAsked)
        return Names;
    // A field with no answer yet is not listed, so an empty list means agreement only once
    // Answered is true.
    if (FBaud && *FBaud != FAsked->Baud)
        Names << QStringLiteral("szybkość");
    if (FDataSize && *FDataSize != FAsked->DataSize)
        Names << QStringLiteral("bity danych");
    if (FParity && *FParity != FAsked->Parity)
        Names << QStringLiteral("parzystość");
    if (FStopSize && *FStopSize != FAsked->StopSize)
        Names << QStringLiteral("bity stopu");
    if (FFlow && *FFlow != FAsked->Flow)
        Names << QStringLiteral("sterowanie przepływem");
    return Names;
}
