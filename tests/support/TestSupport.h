// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared test helpers of the window's tests: the screen's bytes, a settings file that points Com1
// at a pty, and those of CoreSupport.h.
#include "support/CoreSupport.h"

#include <QByteArray>
#include <QString>

// Every row of a screen, one after the other.
class TScreenText;
QByteArray ScreenBytes(const TScreenText& Screen);

// Writes the settings file (SettingsFileName) anew with Com1 standing for Device; true when done.
bool MapCom1(const QString& Device);
