// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Beep.h"

#include <QApplication>

namespace {
TBeepHook BeepHook;
}

void MessageBeep(unsigned)
{
    // An empty std::function tests false, so a default or cleared hook falls through to the real
    // beep.
    if (BeepHook)
        BeepHook();
    else
        QApplication::beep();
}

void SetBeepHook(TBeepHook Hook)
{
    BeepHook = std::move(Hook);
}
