// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/net/Rfc2217Device.h"

#include <libtelnet.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/ioctl.h>

namespace {

// Line bytes taken per Send: their escaped form is at most twice as long.
constexpr size_t SendChunk = 4096;
// The most line bytes kept from the first steps, which take milliseconds with a server that
// answers and 3 s with one that does not: seconds of a fast line.
constexpr qsizetype EarlyBound = 1024 * 1024;

} // namespace

TRfc2217Device::TRfc2217Device(int Socket, const TTermSettings& Settings) : TTcpDevice(Socket, Settings)
{
    TTelnet::THandlers Handlers;
    Handlers.Data = [this](const char* Data, size_t Size) {
        if (FInto) {
            std::memcpy(FInto + FGot, Data, Size);
            FGot += Size;
        } else if (FEarly.size() < EarlyBound) {
            FEarly.append(Data, qsizetype(std::min<size_t>(Size, size_t(EarlyBound - FEarly.size()))));
        }
    };
    Handlers.Send = [this](const char* Data, size_t Size) {
        if (FHeld.size() - FHead + qsizetype(Size) > HeldBound) {
            FBroken = true;
            return;
        }
        FHeld.append(Data, qsizetype(Size));
    };
    Handlers.Option = [this](unsigned char Verb, unsigned char Option) {
        if (Option != ComPort::Option)
            return;
        if (Verb == TELNET_DO)
            FStatus = Accepted;
        else if (Verb == TELNET_DONT)
            FStatus = Declined;
    };
    Handlers.Sub = [this](unsigned char Option, const char* Data, size_t Size) {
        if (Option == ComPort::Option)
            FState.Take(Data, Size);
    };
    Handlers.Broken = [this] { FBroken = true; };
    FTelnet = std::make_unique<TTelnet>(std::move(Handlers));
}

TRfc2217Device::~TRfc2217Device() = default;

void TRfc2217Device::Start()
{
    std::lock_guard<std::mutex> Guard(FLock);
    FTelnet->Start();
    FlushHeld();
}

bool TRfc2217Device::Pump()
{
    std::lock_guard<std::mutex> Guard(FLock);
    char Buffer[4096];
    for (;;) {
        const ssize_t Done = ReadSocket(FSocket, Buffer, sizeof Buffer);
        if (Done < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK ? !FBroken : false;
        NoteRefusal(Buffer, size_t(Done));
        FTelnet->Receive(Buffer, size_t(Done));
        if (FBroken)
            return false;
        FlushHeld();
    }
}

// libtelnet reports no event for a refusal of an option we asked for, so the first steps look for
// "IAC DONT COM-PORT-OPTION" themselves. Inside a subnegotiation an IAC is doubled or ends it, so
// the sequence cannot come from there.
void TRfc2217Device::NoteRefusal(const char* Data, size_t Size)
{
    for (size_t I = 0; I < Size; ++I) {
        const auto Byte = uint8_t(Data[I]);
        if (FScan == 0) {
            FScan = Byte == TELNET_IAC ? 1 : 0;
        } else if (FScan == 1) {
            // IAC IAC is a line byte.
            FScan = Byte == TELNET_DONT ? 2 : 0;
        } else {
            if (Byte == ComPort::Option && FStatus == Waiting)
                FStatus = Declined;
            FScan = 0;
        }
    }
}

TRfc2217Device::TComPortStatus TRfc2217Device::ComPortStatus() const
{
    std::lock_guard<std::mutex> Guard(FLock);
    return FStatus;
}

void TRfc2217Device::SendLine()
{
    std::lock_guard<std::mutex> Guard(FLock);
    // Overrun, parity and framing errors and breaks; every modem line's state and change.
    SendControl(ComPort::SetLinestateMask, 0x1E, 1);
    SendControl(ComPort::SetModemstateMask, 0xFF, 1);
    std::lock_guard<std::mutex> Settings(FSettingsLock);
    for (const QByteArray& Command : FState.Commands(FSettings, true))
        FTelnet->SendSub(ComPort::Option, Command);
    FlushHeld();
}

bool TRfc2217Device::Answered() const
{
    std::lock_guard<std::mutex> Guard(FLock);
    return FState.Answered();
}

void TRfc2217Device::NoteSilent()
{
    std::lock_guard<std::mutex> Guard(FLock);
    FSilent = !FState.Answered();
}

QByteArray TRfc2217Device::EarlyData() const
{
    std::lock_guard<std::mutex> Guard(FLock);
    return FEarly;
}

void TRfc2217Device::SendControl(unsigned char Command, uint32_t Value, int Width)
{
    FTelnet->SendSub(ComPort::Option, ComPortCommand(Command, Value, Width));
}

bool TRfc2217Device::FlushHeld()
{
    while (FHead < FHeld.size()) {
        const ssize_t Done = WriteSocket(FSocket, FHeld.constData() + FHead, size_t(FHeld.size() - FHead));
        if (Done <= 0)
            break;
        FHead += Done;
    }
    if (FHead >= FHeld.size()) {
        FHeld.clear();
        FHead = 0;
        return true;
    }
    if (FHead > FHeld.size() / 2) {
        FHeld.remove(0, FHead);
        FHead = 0;
    }
    return false;
}

TSysResult<int> TRfc2217Device::OutQueue() const
{
    const TSysResult<int> System = SocketOutQueue(FSocket);
    if (!System.ok())
        return System;
    std::lock_guard<std::mutex> Guard(FLock);
    return System.value() + int(FHeld.size() - FHead);
}

TSysResult<TLineCounters> TRfc2217Device::Counters() const
{
    std::lock_guard<std::mutex> Guard(FLock);
    return FState.Counters;
}

// The notifications come in the stream that the event thread reads anyway.
TSysResult<void> TRfc2217Device::WatchModemLines(int)
{
    return {};
}

TSysResult<int> TRfc2217Device::ModemLines() const
{
    std::lock_guard<std::mutex> Guard(FLock);
    const uint8_t State = FState.ModemState;
    int Lines = 0;
    if (State & 0x10)
        Lines |= TIOCM_CTS;
    if (State & 0x20)
        Lines |= TIOCM_DSR;
    if (State & 0x40)
        Lines |= TIOCM_RNG;
    if (State & 0x80)
        Lines |= TIOCM_CD;
    if (FState.Dtr)
        Lines |= TIOCM_DTR;
    if (FState.Rts)
        Lines |= TIOCM_RTS;
    return Lines;
}

TSysResult<void> TRfc2217Device::SetModemLines(int Raise, int Lower)
{
    std::lock_guard<std::mutex> Guard(FLock);
    if (FBroken)
        return TSysError{ECONNRESET, "SET-CONTROL"};
    if (Raise & TIOCM_DTR) {
        SendControl(ComPort::SetControl, ComPort::DtrOn, 1);
        FState.Dtr = true;
    }
    if (Lower & TIOCM_DTR) {
        SendControl(ComPort::SetControl, ComPort::DtrOff, 1);
        FState.Dtr = false;
    }
    if (Raise & TIOCM_RTS) {
        SendControl(ComPort::SetControl, ComPort::RtsOn, 1);
        FState.Rts = true;
    }
    if (Lower & TIOCM_RTS) {
        SendControl(ComPort::SetControl, ComPort::RtsOff, 1);
        FState.Rts = false;
    }
    FlushHeld();
    return {};
}

TSysResult<void> TRfc2217Device::SetBreak(bool On)
{
    std::lock_guard<std::mutex> Guard(FLock);
    if (FBroken)
        return TSysError{ECONNRESET, On ? "TIOCSBRK" : "TIOCCBRK"};
    SendControl(ComPort::SetControl, On ? ComPort::BreakOn : ComPort::BreakOff, 1);
    FlushHeld();
    return {};
}

ssize_t TRfc2217Device::Receive(char* Buffer, size_t Size)
{
    std::lock_guard<std::mutex> Guard(FLock);
    if (Size == 0)
        return 0;
    if (!FEarly.isEmpty()) {
        const size_t Count = std::min(Size, size_t(FEarly.size()));
        std::memcpy(Buffer, FEarly.constData(), Count);
        FEarly.remove(0, qsizetype(Count));
        return ssize_t(Count);
    }
    // Telnet's own bytes give no line bytes: read on until some come or the socket is empty,
    // since the thread waits for the next edge only after an empty read.
    for (;;) {
        if (FBroken) {
            errno = EPROTO;
            return -1;
        }
        // A read of Size raw bytes yields at most Size line bytes. libtelnet hands them out of
        // its input, so that is read apart from Buffer.
        if (FRaw.size() < qsizetype(Size))
            FRaw.resize(qsizetype(Size));
        const ssize_t Done = ReadSocket(FSocket, FRaw.data(), Size);
        if (Done < 0)
            return Done;
        FInto = Buffer;
        FGot = 0;
        FTelnet->Receive(FRaw.constData(), size_t(Done));
        FInto = nullptr;
        FlushHeld();
        if (FGot > 0)
            return ssize_t(FGot);
    }
}

ssize_t TRfc2217Device::Send(const char* Data, size_t Size)
{
    std::lock_guard<std::mutex> Guard(FLock);
    if (FBroken) {
        errno = ECONNRESET;
        return -1;
    }
    // What waits goes first; new bytes join only an empty backlog, so the backlog stays small.
    if (!FlushHeld() || FState.Suspended) {
        errno = EAGAIN;
        return -1;
    }
    const size_t Count = std::min(Size, SendChunk);
    FTelnet->SendData(Data, Count);
    FlushHeld();
    return ssize_t(Count);
}

bool TRfc2217Device::Flush()
{
    std::lock_guard<std::mutex> Guard(FLock);
    return !FlushHeld();
}

TSysResult<TTermSettings> TRfc2217Device::ReadSettings() const
{
    std::lock_guard<std::mutex> Guard(FLock);
    std::lock_guard<std::mutex> Settings(FSettingsLock);
    return WithComPortLine(FSettings, FState.Line());
}

TSysResult<void> TRfc2217Device::WriteSettings(const TTermSettings& Settings)
{
    std::lock_guard<std::mutex> Guard(FLock);
    if (FBroken)
        return TSysError{ECONNRESET, "SET-BAUDRATE"};
    std::lock_guard<std::mutex> Kept(FSettingsLock);
    FSettings = Settings;
    for (const QByteArray& Command : FState.Commands(Settings, false))
        FTelnet->SendSub(ComPort::Option, Command);
    FlushHeld();
    return {};
}

void TRfc2217Device::DropOutput()
{
    std::lock_guard<std::mutex> Guard(FLock);
    SendControl(ComPort::PurgeData, ComPort::PurgeToSend, 1);
    FlushHeld();
}

QString TRfc2217Device::Refused() const
{
    std::lock_guard<std::mutex> Guard(FLock);
    if (FSilent && !FState.Answered())
        return QStringLiteral("ustawienia linii (serwer nie odpowiada)");
    return FState.Refused().join(QStringLiteral(", "));
}
