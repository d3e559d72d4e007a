// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A protocol's bytes as a job of the transmitter: what is handed in goes out in order, as the
// port's output queue has room; with nothing to send the job waits until more is handed in, and
// it ends once closed and empty.
#include "session/SendJob.h"

#include <QByteArray>
#include <functional>

class TStreamJob : public TSendJob {
public:
    // Room gives the bytes the port's output queue takes now.
    explicit TStreamJob(std::function<int()> Room) : FRoom(std::move(Room)) {}

    void Append(const QByteArray& Bytes) { FPending += Bytes; }
    // Drops what has not gone out yet.
    void Clear() { FPending.clear(); }
    void Close() { FClosed = true; }
    bool Empty() const { return FPending.isEmpty(); }

    TSendStep Next() override;
    bool Echoed() const override { return false; }

private:
    std::function<int()> FRoom;
    QByteArray FPending;
    bool FClosed = false;
};
