// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A device that stands in for the driver where a pty cannot show what a real adapter does: line
// counters (errors, breaks, modem-line changes) and the DTR and RTS lines. Bytes still travel
// through the pty whose descriptor it is given.
#include "serial/posix/SerialDevice.h"

#include <QStringList>
#include <cerrno>
#include <functional>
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
    // A driver without TIOCGICOUNT, and one whose TIOCMIWAIT fails (it has none): the watch
    // signals the wake and ends.
    bool HasCounters = true;
    bool CanWait = true;
    int Lines = TIOCM_DTR | TIOCM_RTS;
    QStringList Moves;
    // Called on the event thread at each look at what the device holds back, a step it takes
    // after it has counted the line's errors and before it hands their event on.
    std::function<void()> OnFlush;

    void Bump(uint32_t TLineCounters::*Field, bool Wake)
    {
        std::lock_guard<std::mutex> Guard(Lock);
        ++(Counters.*Field);
        if (Wake && WakeFd >= 0) {
            const uint64_t One = 1;
            [[maybe_unused]] ssize_t Done = write(WakeFd, &One, sizeof One);
        }
    }

    // The lines change as a driver without counters shows it: only TIOCMGET tells.
    void SetLines(int Value)
    {
        std::lock_guard<std::mutex> Guard(Lock);
        Lines = Value;
    }
};

class TScriptedDevice : public TSerialDevice {
public:
    TScriptedDevice(int Fd, std::shared_ptr<TScript> Script) : FFd(Fd), FScript(std::move(Script)) {}
    int Fd() const override { return FFd; }
    TSysResult<int> InQueue() const override
    {
        int Count = 0;
        if (ioctl(FFd, FIONREAD, &Count) != 0)
            return LastSysError("FIONREAD");
        return Count;
    }
    TSysResult<int> OutQueue() const override { return 0; }
    bool Flush() override
    {
        std::function<void()> Step;
        {
            std::lock_guard<std::mutex> Guard(FScript->Lock);
            Step = FScript->OnFlush;
        }
        if (Step)
            Step();
        return false;
    }
    TSysResult<TLineCounters> Counters() const override
    {
        std::lock_guard<std::mutex> Guard(FScript->Lock);
        if (!FScript->HasCounters)
            return TSysError{EINVAL, "TIOCGICOUNT"};
        return FScript->Counters;
    }
    TSysResult<void> WatchModemLines(int WakeFd) override
    {
        std::lock_guard<std::mutex> Guard(FScript->Lock);
        FScript->WakeFd = WakeFd;
        if (!FScript->CanWait) {
            const uint64_t One = 1;
            [[maybe_unused]] ssize_t Done = write(WakeFd, &One, sizeof One);
        }
        return {};
    }
    bool WatchingModemLines() const override
    {
        std::lock_guard<std::mutex> Guard(FScript->Lock);
        return FScript->CanWait;
    }
    void StopWatching() override
    {
        std::lock_guard<std::mutex> Guard(FScript->Lock);
        FScript->WakeFd = -1;
    }
    TSysResult<int> ModemLines() const override
    {
        std::lock_guard<std::mutex> Guard(FScript->Lock);
        if (!FScript->HasLines)
            return TSysError{ENOTTY, "TIOCMGET"};
        return FScript->Lines;
    }
    TSysResult<void> SetModemLines(int Raise, int Lower) override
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
        return {};
    }
    TSysResult<void> SetBreak(bool On) override
    {
        std::lock_guard<std::mutex> Guard(FScript->Lock);
        FScript->Moves.append(On ? QStringLiteral("break on") : QStringLiteral("break off"));
        return {};
    }

private:
    int FFd;
    std::shared_ptr<TScript> FScript;
};
