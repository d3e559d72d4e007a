// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/StreamJob.h"

#include <algorithm>

// Hands out pending bytes from the front, no more per step than the room allows: 300 pending with
// room for 100 sends 100 and keeps 200.
TSendStep TStreamJob::Next()
{
    if (FPending.isEmpty())
        return TSendStep{FClosed ? TSendStep::End : TSendStep::Wait, {}, 0};
    const int Part = int(std::min<qsizetype>(FPending.size(), std::max(FRoom(), 0)));
    if (Part == 0)
        return TSendStep{TSendStep::Wait, {}, 0};
    TSendStep Send{TSendStep::Send, FPending.left(Part), 0};
    FPending.remove(0, Part);
    return Send;
}
