// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a session and its window are handed instead of finding it for themselves, so that a test
// hands in its own: the time of each read, the device objects of the port, where the devices are
// looked for, the settings file, the boxes, the beep. A member left as it is made stands for the
// system's own (the wall clock, the local backend's devices, /sys and /dev, the program's settings
// file, ui/'s boxes), the beep for silence; the program hands in the system's beep.
#include "base/Boxes.h"
#include "serial/posix/Adapters.h"
#include "serial/posix/SerialDevice.h"
#include "storage/SettingsPath.h"

#include <QtGlobal>
#include <functional>

struct TServices {
    // The time of each read, in ms since the epoch; called on the port's event thread.
    std::function<qint64()> Clock;
    // Makes the device object over each local device the port opens.
    TSerialDeviceFactory DeviceFactory;
    // Where the serial devices present are found and described.
    TDeviceRoots Roots;
    // The settings file the window and its macro editor read and write.
    QString SettingsFile = SettingsFileName();
    // The boxes of the window, its dialogs and its macro editor, and the default error box of a
    // handler's exception.
    TBoxes Boxes;
    // The window's beep for a command it refuses (a second macro, a line on a closed port).
    std::function<void()> Beep;
};
