// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text handed in at once but sent over time (lines pasted, a long paste): steps played in order
// as a macro's are, where a send that does not fit the room left in the port's output queue goes
// out in parts as the queue drains, a tick of the transmitter's timer apart, so nothing of it is
// refused or lost however long it is.
#include "session/SendJob.h"

#include <functional>
#include <vector>

class TTextJob : public TSendJob {
public:
    // Room gives the bytes the port's output queue takes now.
    TTextJob(std::vector<TSendStep> Steps, std::function<int()> Room);

    TSendStep Next() override;

private:
    std::vector<TSendStep> FSteps;
    std::function<int()> FRoom;
    std::size_t FNext = 0;
    // Bytes of the current send step already sent.
    qsizetype FDone = 0;
};
