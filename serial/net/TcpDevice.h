// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A serial port behind a plain TCP connection: the line's bytes both ways as they are. The line
// settings are kept, so that they read back as set, but never sent: the far end has its own.
#include "serial/posix/SerialDevice.h"

#include <mutex>

class TTcpDevice : public TSerialDevice {
public:
    // Takes Socket, connected and non-blocking, for its own.
    TTcpDevice(int Socket, const TTermSettings& Settings);
    ~TTcpDevice() override;

    int Fd() const override { return FSocket; }
    TSysResult<int> InQueue() const override;
    // What the system has not yet sent (SIOCOUTQ), and what waits here.
    TSysResult<int> OutQueue() const override;
    TSysResult<TLineCounters> Counters() const override;
    TSysResult<void> WatchModemLines(int WakeFd) override;
    void StopWatching() override {}
    TSysResult<int> ModemLines() const override;
    TSysResult<void> SetModemLines(int Raise, int Lower) override;
    TSysResult<void> SetBreak(bool On) override;
    // The end of the stream is a lost connection: -1 with ECONNRESET.
    ssize_t Receive(char* Buffer, size_t Size) override;
    ssize_t Send(const char* Data, size_t Size) override;
    TSysResult<TTermSettings> ReadSettings() const override;
    TSysResult<void> WriteSettings(const TTermSettings& Settings) override;
    // The system's send buffer cannot be taken back.
    void DropOutput() override {}
    TSysResult<void> Close() override;

protected:
    int FSocket;
    mutable std::mutex FSettingsLock;
    TTermSettings FSettings;
};

// Reads from Socket, a closed stream reported as ECONNRESET, as a lost device.
ssize_t ReadSocket(int Socket, char* Buffer, size_t Size);
// Writes to Socket without SIGPIPE.
ssize_t WriteSocket(int Socket, const char* Data, size_t Size);
// Bytes the system holds for sending on Socket (SIOCOUTQ).
TSysResult<int> SocketOutQueue(int Socket);
