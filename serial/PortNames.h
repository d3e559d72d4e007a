// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QStringList>
#include <functional>

// Serial devices present now: /dev/ttyUSB*, then /dev/ttyACM*, then /dev/ttyS* whose driver
// reports a real UART, each in numeric order (/dev being DevRoot, see Adapters.h).
QStringList DetectedSerialDevices();

// The device the user bound to "ComN" (N from 1 to 8), or an empty text where there is none.
using TPortBinding = std::function<QString(int Number)>;

// "Com1".."Com8" (any letter case) become the path Binding gives, or else the n-th detected
// device; a name without a device stays as it is. Any other name is a path and is returned
// unchanged.
QString DevicePathFor(const QString& DeviceName, const TPortBinding& Binding);
