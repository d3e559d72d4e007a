// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared test helpers of the window's tests: a settings file that points Com1 at a pty, a line
// that keeps sending, and those of CoreSupport.h.
#include "support/CoreSupport.h"

#include <QByteArray>
#include <QString>
#include <QList>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <thread>
#include <unistd.h>

// The whole content of a file; empty where it cannot be read.
QByteArray FileBytes(const QString& Path);
// Every row of a screen, one after the other.
class TScreenText;
QByteArray ScreenBytes(const TScreenText& Screen);


// Writes the settings file (SettingsFileName) anew with Com1 standing for Device; true when done.
bool MapCom1(const QString& Device);

// A line that keeps sending: from a thread of its own, ChunkBytes bytes every millisecond or so
// (about ChunkBytes KB/s) to the master side of a pty, until it is destroyed. Byte N of the
// stream is 'a' + N % 26.
class TSteadySender {
public:
    explicit TSteadySender(int Master, int ChunkBytes = 32);
    ~TSteadySender();
    TSteadySender(const TSteadySender&) = delete;
    TSteadySender& operator=(const TSteadySender&) = delete;

    qint64 Sent() const { return FSent.load(); }

private:
    std::atomic<bool> FStop{false};
    std::atomic<qint64> FSent{0};
    std::thread FThread;
};

// True when Data is a piece of the steady sender's stream: every byte follows the one before it.
bool StreamPiece(const QByteArray& Data);

// Thread ids of this process's comm event threads.
QList<int> CommThreadIds();
// True while a comm event thread waits for the main thread to take its hand-over, rather than on
// the line: it is blocked on a futex (the hand-over's condition variable).
bool CommThreadWaitsForMainThread();
// For a box that is about to open: waits, without running the event loop (which would take a
// hand-over still waiting), until no comm event thread waits for the main thread; false when one
// still does after TimeoutMs.
bool CommThreadGoesOn(int TimeoutMs = 10000);

// Root ignores file permissions: a test of a refused write runs its write as nobody.
class TUnprivileged {
public:
    TUnprivileged() : FWasRoot(geteuid() == 0)
    {
        if (FWasRoot)
            FOk = seteuid(65534) == 0;
    }
    ~TUnprivileged()
    {
        // A test process that stays unprivileged would fail every later test for a wrong reason.
        if (FWasRoot && seteuid(0) != 0)
            std::abort();
    }

    bool Ok() const { return FOk; }

private:
    bool FWasRoot;
    bool FOk = true;
};

