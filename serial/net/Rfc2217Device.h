// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A serial port behind an RFC 2217 server: the line's bytes inside telnet, the line settings,
// modem lines and break as COM-PORT-OPTION commands, the server's notifications as the driver's
// counters. Safe from any thread: one lock guards the telnet state and what waits to be sent.
#include "serial/net/ComPortOption.h"
#include "serial/net/Telnet.h"
#include "serial/net/TcpDevice.h"

#include <QByteArray>
#include <memory>
#include <mutex>

class TRfc2217Device : public TTcpDevice {
public:
    TRfc2217Device(int Socket, const TTermSettings& Settings);
    ~TRfc2217Device() override;

    // The connection's first steps, before the device is shared: offers the options, then reads
    // the server's answers as they come (Pump, after the socket turned readable).
    enum TComPortStatus { Waiting, Accepted, Declined };
    void Start();
    // Reads what the socket holds; line bytes are kept for the first Receive. False where the
    // connection ended or broke.
    bool Pump();
    TComPortStatus ComPortStatus() const;
    // Sends the masks of the notifications wanted and every line setting.
    void SendLine();
    // Every line setting sent has been answered.
    bool Answered() const;
    // No answer came to the line settings by the time the connection was handed over.
    void NoteSilent();
    // Line bytes received so far (during the first steps: a server's own text, such as a port
    // busy message).
    QByteArray EarlyData() const;

    TSysResult<int> OutQueue() const override;
    TSysResult<TLineCounters> Counters() const override;
    TSysResult<void> WatchModemLines(int WakeFd) override;
    TSysResult<int> ModemLines() const override;
    TSysResult<void> SetModemLines(int Raise, int Lower) override;
    TSysResult<void> SetBreak(bool On) override;
    ssize_t Receive(char* Buffer, size_t Size) override;
    ssize_t Send(const char* Data, size_t Size) override;
    bool Flush() override;
    TSysResult<TTermSettings> ReadSettings() const override;
    TSysResult<void> WriteSettings(const TTermSettings& Settings) override;
    // PURGE-DATA of what the server holds to send to the line.
    void DropOutput() override;
    QString Refused() const override;

    // Most bytes held for sending of the device's own before the connection counts as broken: a
    // server that keeps asking and never reads.
    static constexpr qsizetype HeldBound = 64 * 1024;

private:
    // Under FLock.
    void SendControl(unsigned char Command, uint32_t Value, int Width);
    bool FlushHeld();
    void NoteRefusal(const char* Data, size_t Size);

    mutable std::mutex FLock;
    std::unique_ptr<TTelnet> FTelnet;
    TComPortState FState;
    TComPortStatus FStatus = Waiting;
    // Bytes for the socket, escaped, from FHead on.
    QByteArray FHeld;
    qsizetype FHead = 0;
    // Where received line bytes go during a Receive; FEarly outside one.
    char* FInto = nullptr;
    size_t FGot = 0;
    QByteArray FEarly;
    QByteArray FRaw;
    bool FBroken = false;
    bool FSilent = false;
    // Where the first steps' look for a refusal stands: 0 nothing, 1 after IAC, 2 after IAC DONT.
    int FScan = 0;
};
