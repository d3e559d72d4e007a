// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/main.h"
#include "dialogs/AboutBox.h"

void TTermForm::OProgramie1Click(QObject*)
{
    AboutBox->ShowAbout();
}
