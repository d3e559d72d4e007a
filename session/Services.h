// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a session is handed instead of finding it for itself, so that a test hands in its own:
// the time of each read and the device objects of its port. An empty member stands for the
// system's own (the wall clock, the local backend's devices); the program hands in those.
#include "serial/posix/SerialDevice.h"

#include <QtGlobal>
#include <functional>

struct TServices {
    // The time of each read, in ms since the epoch; called on the port's event thread.
    std::function<qint64()> Clock;
    // Makes the device object over each local device the port opens.
    TSerialDeviceFactory DeviceFactory;
};
