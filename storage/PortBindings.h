// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

// The device path that section "Porty" of the settings file SettingsFile binds "ComN" to (key
// "ComN"), or an empty text where it binds none.
QString BoundPortPath(const QString& SettingsFile, int Number);
// Binds "ComN" to the device Path: key "ComN" of section "Porty". Throws EIniFileError where the
// file cannot be written.
void BindPort(const QString& SettingsFile, int Number, const QString& Path);
