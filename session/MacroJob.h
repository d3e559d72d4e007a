// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A macro as a job: its sends and pauses, worked out when it was started, played in order.
#include "session/SendJob.h"

#include <cstddef>
#include <vector>

class TMacroJob : public TSendJob {
public:
    explicit TMacroJob(std::vector<TSendStep> Steps) : FSteps(std::move(Steps)) {}

    TSendStep Next() override { return FNext < FSteps.size() ? FSteps[FNext++] : TSendStep{}; }

private:
    std::vector<TSendStep> FSteps;
    std::size_t FNext = 0;
};
