// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/SendOptions.h"

namespace {
// Indexed by FLineEnd, so the order must match the numbers kept in the settings.
const char* const LineEndBytes[TSendOptions::LineEndCount] = {"", "\r", "\n", "\r\n"};
} // namespace

void TSendOptions::SetLineEnd(int Value)
{
    const int Accepted = Value >= 0 && Value < LineEndCount ? Value : DefaultLineEnd;
    // Compared after the correction: an out-of-range value emits nothing while the default is
    // already set.
    if (Accepted == FLineEnd)
        return;
    FLineEnd = Accepted;
    emit Changed();
}

void TSendOptions::SetCodes(bool Value)
{
    if (Value == FCodes)
        return;
    FCodes = Value;
    emit Changed();
}

void TSendOptions::SetNoHistory(bool Value)
{
    if (Value == FNoHistory)
        return;
    FNoHistory = Value;
    emit Changed();
}

void TSendOptions::SetLinePauseMs(int Value)
{
    // Too long a pause becomes 0, not the maximum.
    const int Accepted = Value >= 0 && Value <= MaxLinePauseMs ? Value : 0;
    if (Accepted == FLinePauseMs)
        return;
    FLinePauseMs = Accepted;
    emit Changed();
}

void TSendOptions::AddEnding(std::vector<TSendStep>& Steps) const
{
    // With no steps, or a pause last, an empty send is added to carry the ending.
    if (Steps.empty() || Steps.back().Kind != TSendStep::Send)
        Steps.push_back(TSendStep{TSendStep::Send, {}, 0});
    Steps.back().Bytes += LineEndBytes[FLineEnd];
}

int TSendOptions::LinePauseTicks() const
{
    // Rounds up: 1 ms gives 1 tick, 51 ms gives 2, and 0 stays 0.
    return (FLinePauseMs + TSendStep::TickMs - 1) / TSendStep::TickMs;
}
