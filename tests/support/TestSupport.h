// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared test helpers of the window's tests: the screen's bytes, the settings file of a test's
// folder and the services that hand it to a window, a settings file that points Com1 at a pty,
// and those of CoreSupport.h.
#include "session/Services.h"
#include "support/CoreSupport.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// Every row of a screen, one after the other.
class TScreenText;
QByteArray ScreenBytes(const TScreenText& Screen);

// The settings file "varkolen.ini" in a test's folder (a QTemporaryDir or a QDir).
template <typename TFolder>
QString SettingsIn(const TFolder& Folder)
{
    return Folder.filePath(QStringLiteral("varkolen.ini"));
}
// Services, Base's otherwise, whose settings file is the one in Folder.
template <typename TFolder>
TServices ServicesIn(const TFolder& Folder, TServices Base = TServices())
{
    Base.SettingsFile = SettingsIn(Folder);
    return Base;
}
// Services whose settings file is the one in Folder and whose boxes are Boxes (a test's recorder).
template <typename TFolder>
TServices ServicesIn(const TFolder& Folder, const TBoxes& Boxes)
{
    TServices Services;
    Services.Boxes = Boxes;
    return ServicesIn(Folder, Services);
}

// Writes the settings file SettingsFile anew with Com1 standing for Device; true when done.
bool MapCom1(const QString& SettingsFile, const QString& Device);
