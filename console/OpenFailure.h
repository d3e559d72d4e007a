// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "serial/PortNames.h"
#include "serial/posix/Adapters.h"
#include "system/DeviceHolders.h"

#include <QList>
#include <QString>

// The text of the box for a port that would not open: the three lines every failure gets, then
// what can be found out about this one (who holds the device, what is present instead of a
// missing one, what gives access to a refused one). Lines end in CR LF.
// Binding gives the devices the settings bind "ComN" to; the devices present are found under Roots.
QString OpenFailureText(const QString& DeviceName, const QString& Path, int ErrorCode, const TDeviceRoots& Roots,
                        const TPortBinding& Binding);
// The question asked before a port is opened that other programs have open too, naming them.
QString SharedPortQuestion(const QList<THolder>& Holders);
