// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "serial/posix/Adapters.h"

#include <QString>
#include <QStringList>
#include <functional>

// Serial devices present now: /dev/ttyUSB*, then /dev/ttyACM*, then /dev/ttyS* whose driver
// reports a real UART, each in numeric order (/dev and /sys being those of Roots).
QStringList DetectedSerialDevices(const TDeviceRoots& Roots);

// The device the user bound to "ComN" (N from 1 to 8), or an empty text where there is none.
using TPortBinding = std::function<QString(int Number)>;

// "Com1".."Com8" (any letter case) become the path Binding gives, or else the n-th device
// detected under Roots; a name without a device stays as it is. Any other name is a path and is
// returned unchanged.
QString DevicePathFor(const QString& DeviceName, const TPortBinding& Binding, const TDeviceRoots& Roots);
