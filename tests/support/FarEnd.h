// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A program at the far end of a pty (a file-transfer peer such as lrzsz's sb or rx): its standard
// input and output are a socket, and a thread of ours relays between that socket and the pty's
// master side, able to drop or flip a chosen byte on the way, as a noisy line would.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <thread>
#include <vector>
#include <sys/types.h>

class TFarEnd {
public:
    struct TFault {
        // Toward the program, or from it to the pty.
        bool ToProgram = true;
        // The offset of the byte in that direction's stream.
        qint64 Offset = 0;
        bool Drop = false;
    };

    // Starts Program with Arguments in Folder. Faults in the order of their offsets.
    TFarEnd(int Master, const QString& Program, const QStringList& Arguments, const QString& Folder,
            std::vector<TFault> Faults = {});
    ~TFarEnd();
    TFarEnd(const TFarEnd&) = delete;
    TFarEnd& operator=(const TFarEnd&) = delete;

    // Runs the event loop until the program has ended or TimeoutMs passed; its exit status, or -1.
    int Wait(int TimeoutMs);
    // What the program wrote to its standard error.
    QByteArray Errors() const;
    // Faults done so far.
    int FaultsDone() const { return FFaultsDone.load(); }

private:
    void Relay(int Master);

    pid_t FPid = -1;
    int FSocket = -1;
    int FExit = -1;
    QString FErrorFile;
    std::vector<TFault> FFaults;
    std::atomic<bool> FStop{false};
    std::atomic<int> FFaultsDone{0};
    int FWake[2] = {-1, -1};
    std::thread FThread;
};

// The path of an installed program, or empty.
QString FindProgram(const QString& Name);
