// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/PortNames.h"

#include "serial/posix/Adapters.h"

#include <QRegularExpression>

// Turns port names into device paths; the order of this list decides which device an unbound
// "ComN" means.
QStringList DetectedSerialDevices(const TDeviceRoots& Roots)
{
    QStringList Devices;
    for (const QString& Name : SerialDeviceNames(Roots))
        Devices.append(Roots.Dev + QLatin1Char('/') + Name);
    return Devices;
}

QString DevicePathFor(const QString& DeviceName, const TPortBinding& Binding, const TDeviceRoots& Roots)
{
    // Anchored at both ends, so "com10" does not pass as Com1 and is returned as a path.
    static const QRegularExpression ComName(QStringLiteral("^com([1-8])$"),
                                             QRegularExpression::CaseInsensitiveOption);
    const auto Match = ComName.match(DeviceName);
    if (!Match.hasMatch())
        return DeviceName;
    const int Number = Match.captured(1).toInt();
    // Calling an empty std::function would throw, so without a binding the path stays empty and
    // detection decides.
    const QString Path = Binding ? Binding(Number) : QString();
    if (!Path.isEmpty())
        return Path;
    const QStringList Detected = DetectedSerialDevices(Roots);
    // With two devices found, "Com2" takes index 1, while "Com3" comes back as "Com3".
    return Number <= Detected.size() ? Detected.at(Number - 1) : DeviceName;
}
