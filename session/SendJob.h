// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A job of the transmitter: something sent over time (a macro, later a file or a protocol's
// packets), asked for its next step whenever the one before is done.
#include <QByteArray>

struct TSendStep {
    enum TKind { Send, Pause, End };
    TKind Kind = End;
    // Send: bytes that go out in one write.
    QByteArray Bytes;
    // Pause: ticks of TickMs that pass before the next step.
    int Ticks = 0;

    static constexpr int TickMs = 50;
};

class TSendJob {
public:
    virtual ~TSendJob() = default;
    virtual TSendStep Next() = 0;
};
