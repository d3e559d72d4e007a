// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A job of the transmitter: something sent over time (a macro, a file, a protocol's packets),
// asked for its next step whenever the one before is done.
#include <QByteArray>

struct TSendStep {
    // Wait: nothing to send now; asked again when the port reports progress or the job's owner
    // calls the transmitter's Resume. Sleep: Ms milliseconds pass first (a paced file).
    enum TKind { Send, Pause, End, Wait, Sleep };
    TKind Kind = End;
    // Send: bytes that go out in one write.
    QByteArray Bytes;
    // Pause: ticks of TickMs that pass before the next step.
    int Ticks = 0;
    int Ms = 0;

    static constexpr int TickMs = 50;
};

class TSendJob {
public:
    virtual ~TSendJob() = default;
    virtual TSendStep Next() = 0;
    // Whether its bytes are shown as sent when echo is on (a macro's are; a file's are not).
    virtual bool Echoed() const { return true; }
};
