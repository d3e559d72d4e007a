// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A device that stands in for the driver where a pty cannot show what a real adapter does: line
// counters (errors, breaks, modem-line changes) and the DTR and RTS lines. Bytes still travel
// through the pty whose descriptor it is given.
#include "serial/posix/SerialDevice.h"

#include <QStringList>
#include <memory>
#include <mutex>
#include <sys/ioctl.h>
#include <unistd.h>

// What the driver would hold: the test bumps a counter and, for modem lines, wakes the thread as
// TIOCMIWAIT would; the lines start as Linux leaves them after an open and every move is noted.
struct TScript {
    std::mutex Lock;
    TLineCounters Counters;
    int WakeFd = -1;
    bool HasLines = true;
    int Lines = TIOCM_DTR | TIOCM_RTS;
    QStringList Moves;

    void Bump(uint32_t TLineCounters::*Field, bool Wake)
    {
        std::lock_guard<std::mutex> Guard(Lock);
        ++(Counters.*Field);
        if (Wake && WakeFd >= 0) {
            const uint64_t One = 1;
            [[maybe_unused]] ssize_t Done = write(WakeFd, &One, sizeof One);
        }
    }
};

class TScriptedDevice : public TSerialDevice {
public:
    TScriptedDevice(int Fd, std::shared_ptr<TScript> Script) : FFd(Fd), FScript(std::move(Script)) {}
    int Fd() const override { return FFd; }
    int InQueue() const override
    {
        int Count = 0;
        return ioctl(FFd, FIONREAD, &Count) == 0 ? Count : -1;
    }
    int OutQueue() const override { return 0; }
    bool Counters(TLineCounters& C) const override
    {
        std::lock_guard<std::mutex> Guard(FScript->Lock);
        C = FScript->Counters;
        return true;
    }
    void WatchModemLines(int WakeFd) override
    {
        std::lock_guard<std::mutex> Guard(FScript->Lock);
        FScript->WakeFd = WakeFd;
    }
    void StopWatching() override
    {
        std::lock_guard<std::mutex> Guard(FScript->Lock);
        FScript->WakeFd = -1;
    }
    bool ModemLines(int& Lines) const override
    {
        std::lock_guard<std::mutex> Guard(FScript->Lock);
        Lines = FScript->Lines;
        return FScript->HasLines;
    }
    void SetModemLines(int Raise, int Lower) override
    {
        std::lock_guard<std::mutex> Guard(FScript->Lock);
        auto Note = [this](const char* Move, int Lines) {
            if (Lines & TIOCM_DTR)
                FScript->Moves.append(QStringLiteral("%1 DTR").arg(QLatin1String(Move)));
            if (Lines & TIOCM_RTS)
                FScript->Moves.append(QStringLiteral("%1 RTS").arg(QLatin1String(Move)));
        };
        Note("raise", Raise);
        Note("lower", Lower);
        if (FScript->HasLines)
            FScript->Lines = (FScript->Lines | Raise) & ~Lower;
    }

private:
    int FFd;
    std::shared_ptr<TScript> FScript;
};
