// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The system's default beep. The window beeps through the services it is handed, so a test
// counts its beeps there instead of hearing them.

void MessageBeep(unsigned Type = 0);
