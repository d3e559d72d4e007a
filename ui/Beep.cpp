// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Beep.h"

#include <QApplication>

void MessageBeep(unsigned)
{
    QApplication::beep();
}
