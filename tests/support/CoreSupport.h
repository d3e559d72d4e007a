// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Test helpers that need no more than Qt Core, for the tests of the lower layers too: a
// pseudo-terminal that stands in for a serial device, and waiting for a condition with a deadline
// while the event loop runs.
#include <QByteArray>
#include <QString>
#include <functional>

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

// Runs the event loop until Condition holds or TimeoutMs passes; true when it held.
bool WaitUntil(const std::function<bool()>& Condition, int TimeoutMs = 5000);

// CPU time the whole process has used so far, in seconds.
double CpuSeconds();
