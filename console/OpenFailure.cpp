// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/OpenFailure.h"

#include "serial/PortNames.h"
#include "serial/posix/Adapters.h"
#include "serial/posix/DeviceAccess.h"
#include "storage/PortBindings.h"
#include "system/DeviceHolders.h"

#include <QStringList>
#include <cerrno>

namespace {

// Named in the box; the rest are counted.
constexpr int NamedHolders = 3;

QString HeldLine(const QString& Path)
{
    const QList<THolder> Holders = DeviceHolders(Path);
    if (Holders.isEmpty())
        return QStringLiteral("Port zajęty przez inny program.");
    QStringList Named;
    for (int I = 0; I < Holders.size() && I < NamedHolders; ++I)
        Named << QStringLiteral("%1 (PID %2)").arg(Holders[I].Program).arg(Holders[I].Pid);
    QString Line = QStringLiteral("Port zajęty przez: ") + Named.join(QStringLiteral(", "));
    if (Holders.size() > NamedHolders)
        Line += QStringLiteral(" i %1 inne").arg(Holders.size() - NamedHolders);
    return Line;
}

QStringList MissingLines(const QString& Path)
{
    QStringList Lines{QStringLiteral("Brak urządzenia %1.").arg(Path)};
    const QList<TAdapter> Adapters = DescribeAdapters();
    if (Adapters.isEmpty()) {
        Lines << QStringLiteral("Nie znaleziono żadnego portu szeregowego.");
        return Lines;
    }
    QStringList Ports;
    for (int N = 1; N <= 8; ++N)
        Ports << DevicePathFor(QStringLiteral("Com%1").arg(N), BoundPortPath);
    for (const TAdapter& Adapter : Adapters) {
        QString Name;
        for (int N = 0; N < Ports.size() && Name.isEmpty(); ++N)
            if (SameDevice(Ports[N], Adapter.Path))
                Name = QStringLiteral("Com%1: ").arg(N + 1);
        Lines << Name + Adapter.Line();
    }
    return Lines;
}

} // namespace

QString OpenFailureText(const QString& DeviceName, const QString& Path, int ErrorCode)
{
    QStringList Lines{QStringLiteral("Błąd otwarcia portu:") + DeviceName + QLatin1Char('.'),
                      QStringLiteral("Port nie istnieje, jest otwarty przez inną aplikację,"),
                      QStringLiteral("lub zawiera błędną kombinację parametrów.")};
    if (ErrorCode == EBUSY)
        Lines << HeldLine(Path);
    else if (ErrorCode == ENOENT || ErrorCode == ENODEV || ErrorCode == ENXIO)
        Lines << MissingLines(Path);
    const QString Access = AccessDeniedLine(Path, ErrorCode);
    if (!Access.isEmpty())
        Lines << Access;
    return Lines.join(QStringLiteral("\r\n"));
}
