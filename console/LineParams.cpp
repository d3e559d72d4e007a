// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/main.h"
#include "dialogs/CommParams.h"

void TTermForm::Port1Click(QObject*)
{
    // A port command of the user's: the port no longer waits for its device to come back.
    Session->PortWatch()->End();
    if (EditLineParams(Comm1, this, Session->Services().Roots, Session->Services().SettingsFile, Boxes(),
                       [this] { Beep(); })
        == mrOk)
        SavePortSettings();
    WatchModemLines();
    UpdateStatusBar();
}
