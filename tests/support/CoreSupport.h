// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Test helpers that need no more than Qt Core, for the tests of the lower layers too: a
// pseudo-terminal that stands in for a serial device, waiting for a condition with a deadline
// while the event loop runs, a line that keeps sending, the event threads' state, private folders.
#include <QByteArray>
#include <QString>
#include <QList>
#include <QTemporaryDir>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <unistd.h>

// An openpty pair: the program opens SlavePath() like a serial device; the test talks through
// the master side, which is raw. The slave is made raw too, or left as the kernel makes a fresh
// terminal (echo, CR to LF, canonical input, XON/XOFF), as a freshly plugged adapter comes.
class TPty {
public:
    enum TSlave { RawSlave, KernelDefaults };
    explicit TPty(TSlave Slave = RawSlave);
    ~TPty();
    TPty(const TPty&) = delete;
    TPty& operator=(const TPty&) = delete;

    const QString& SlavePath() const { return FSlavePath; }
    // N of /dev/pts/N.
    int Number() const { return FSlavePath.mid(FSlavePath.lastIndexOf(QLatin1Char('/')) + 1).toInt(); }
    int Master() const { return FMaster; }
    // Writes all of Data to the master side.
    void Send(const QByteArray& Data);
    // Reads what the program wrote, waiting up to TimeoutMs for at least Count bytes in all.
    QByteArray Receive(int Count, int TimeoutMs = 5000);
    // Closes the master: the program sees a hang-up.
    void CloseMaster();

private:
    int FMaster = -1;
    QString FSlavePath;
};

// A new pty that the kernel gives the number Number, free by now: it gives the lowest free
// number, so lower ones are taken (and let go) on the way. Null where another program got it.
std::unique_ptr<TPty> PtyNumbered(int Number, TPty::TSlave Slave = TPty::RawSlave);

// Moves the calling thread, and the threads and children it makes afterwards, into a mount
// namespace of its own with a devpts of its own, so that the ptys it makes are numbered apart from
// every other process's: a test that frees a pty's number and wants it back is not raced by
// parallel tests. Call it before any thread is made (a static initialiser). Not root, it takes a
// user namespace that keeps its ids. False where neither is allowed: the ptys are then the
// system's, numbers shared.
bool PrivatePtyNumbers();

// Runs the event loop until Condition holds or TimeoutMs passes; true when it held.
bool WaitUntil(const std::function<bool()>& Condition, int TimeoutMs = 5000);

// CPU time the whole process has used so far, in seconds.
double CpuSeconds();

// The whole content of a file; empty where it cannot be read.
QByteArray FileBytes(const QString& Path);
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

// A test program's own runtime, config and cache folders (XDG_RUNTIME_DIR, XDG_CONFIG_HOME,
// XDG_CACHE_HOME) while the object lives, so that the instance marker and the settings of one
// test never meet another's.
class TPrivateFolders {
public:
    TPrivateFolders();
    TPrivateFolders(const TPrivateFolders&) = delete;
    TPrivateFolders& operator=(const TPrivateFolders&) = delete;

private:
    QTemporaryDir FFolder;
};
