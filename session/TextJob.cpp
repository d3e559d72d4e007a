// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/TextJob.h"

#include <algorithm>

// Plays a fixed list of steps, passing pauses on as they are and splitting sends to fit the room;
// FNext and FDone keep the place between calls.
TTextJob::TTextJob(std::vector<TSendStep> Steps, std::function<int()> Room)
    : FSteps(std::move(Steps)), FRoom(std::move(Room))
{
}

TSendStep TTextJob::Next()
{
    while (FNext < FSteps.size()) {
        const TSendStep& Step = FSteps[FNext];
        if (Step.Kind != TSendStep::Send) {
            ++FNext;
            return Step;
        }
        const qsizetype Left = Step.Bytes.size() - FDone;
        if (Left <= 0) {
            ++FNext;
            FDone = 0;
            continue;
        }
        // Of 10 bytes with 4 done and room for 3, three go out and FDone becomes 7.
        const qsizetype Part = std::min<qsizetype>(Left, std::max(FRoom(), 0));
        if (Part == 0)
            return TSendStep{TSendStep::Pause, {}, 1};
        TSendStep Send{TSendStep::Send, Step.Bytes.mid(FDone, Part), 0};
        FDone += Part;
        return Send;
    }
    return TSendStep{};
}
