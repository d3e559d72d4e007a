// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The system's default beep. Tests count beeps through a hook instead of hearing them.
#include <functional>

void MessageBeep(unsigned Type = 0);

// An empty hook restores the beep.
using TBeepHook = std::function<void()>;
void SetBeepHook(TBeepHook Hook);
