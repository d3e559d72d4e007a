// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/OpenFailure.h"

#include "base/InOutError.h"
#include "serial/NetAddress.h"
#include "serial/PortNames.h"
#include "serial/posix/Adapters.h"
#include "serial/posix/DeviceAccess.h"
#include "storage/PortBindings.h"
#include "system/DeviceHolders.h"

#include <QFile>
#include <QStringList>
#include <cerrno>
#include <sys/stat.h>

namespace {

// The device is taken: by whom, where this user can see it; otherwise the exclusive mark (or the
// lock) belongs to a program this user cannot see, or outlived its program on a pty.
QStringList HeldLines(const QString& Path)
{
    const QList<THolder> Holders = DeviceHolders(Path);
    if (!Holders.isEmpty())
        return {QStringLiteral("Port zajęty przez: ") + HolderNames(Holders)};
    return {QStringLiteral("Urządzenie %1 jest zablokowane do wyłącznego użytku, choć nie trzyma go "
                           "żaden program tego użytkownika (może program administratora lub innego "
                           "użytkownika).").arg(Path),
            QStringLiteral("Zamknij program, który go używa, albo sprawdź, kto go trzyma: "
                           "sudo fuser -v %1 lub sudo lsof %1.").arg(Path)};
}

// A path that exists but is no device at all: a plain file or a folder named by mistake.
QString NotADeviceLine(const QString& Path)
{
    struct stat Status {};
    if (Path.isEmpty() || stat(QFile::encodeName(Path).constData(), &Status) != 0 || S_ISCHR(Status.st_mode))
        return QString();
    if (S_ISDIR(Status.st_mode))
        return QStringLiteral("%1 to nie jest urządzenie znakowe, tylko folder.").arg(Path);
    if (S_ISREG(Status.st_mode))
        return QStringLiteral("%1 to nie jest urządzenie znakowe, tylko zwykły plik.").arg(Path);
    return QStringLiteral("%1 to nie jest urządzenie znakowe.").arg(Path);
}

QStringList MissingLines(const QString& Path, const TDeviceRoots& Roots, const TPortBinding& Binding)
{
    QStringList Lines{QStringLiteral("Brak urządzenia %1.").arg(Path)};
    const QList<TAdapter> Adapters = DescribeAdapters(Roots);
    if (Adapters.isEmpty()) {
        Lines << QStringLiteral("Nie znaleziono żadnego portu szeregowego.");
        return Lines;
    }
    // A number the settings bind names its device before any number that only counts the
    // devices present, so an adapter bound to Com3 is not shown as the second one found.
    QStringList Ports;
    QList<bool> Bound;
    for (int N = 1; N <= 8; ++N) {
        Ports << DevicePathFor(QStringLiteral("Com%1").arg(N), Binding, Roots);
        Bound << !Binding(N).isEmpty();
    }
    for (const TAdapter& Adapter : Adapters) {
        QString Name;
        for (bool BoundFirst : {true, false})
            for (int N = 0; N < Ports.size() && Name.isEmpty(); ++N)
                if (Bound[N] == BoundFirst && SameDevice(Ports[N], Adapter.Path))
                    Name = QStringLiteral("Com%1: ").arg(N + 1);
        Lines << Name + Adapter.Line();
    }
    return Lines;
}

// Why a port on another machine did not open, in one line.
QString NetFailureLine(const QString& Address, int ErrorCode)
{
    const std::optional<TNetAddress> Parsed = ParseNetAddress(Address);
    if (!Parsed)
        return QStringLiteral("Nieprawidłowy adres portu sieciowego: %1 (podaj rfc2217://host:port lub tcp://host:port).")
            .arg(Address);
    const QString Where = Parsed->HostPort();
    const QString Cannot = QStringLiteral("Nie można połączyć z %1: ").arg(Where);
    switch (ErrorCode) {
    case ECONNREFUSED: return Cannot + QStringLiteral("połączenie odrzucone (nikt nie nasłuchuje na tym porcie)");
    case ETIMEDOUT: return Cannot + QStringLiteral("przekroczony czas");
    case ENXIO: return Cannot + QStringLiteral("nieznana nazwa hosta");
    case ENETUNREACH:
    case EHOSTUNREACH: return Cannot + QStringLiteral("sieć nieosiągalna");
    case ECONNRESET:
    case EPIPE: return QStringLiteral("Połączenie z %1 zostało zerwane przez serwer.").arg(Where);
    case EBUSY: return QStringLiteral("Port %1 jest zajęty na serwerze przez innego klienta.").arg(Where);
    case EPROTONOSUPPORT: return QStringLiteral("%1: serwer nie obsługuje RFC 2217").arg(Where);
    default: return Cannot + ErrorReason(ErrorCode);
    }
}

} // namespace

QString OpenFailureText(const QString& DeviceName, const QString& Path, int ErrorCode, const TDeviceRoots& Roots,
                        const TPortBinding& Binding)
{
    QStringList Lines{QStringLiteral("Błąd otwarcia portu:") + DeviceName + QLatin1Char('.'),
                      QStringLiteral("Port nie istnieje, jest otwarty przez inną aplikację,"),
                      QStringLiteral("lub zawiera błędną kombinację parametrów.")};
    if (IsNetAddress(Path)) {
        Lines << NetFailureLine(Path, ErrorCode);
        return Lines.join(QStringLiteral("\r\n"));
    }
    // Only the failures a non-device gives: a refused open says nothing of what the path is.
    const QString NotADevice = ErrorCode == -1 || ErrorCode == EISDIR ? NotADeviceLine(Path) : QString();
    if (!NotADevice.isEmpty())
        Lines << NotADevice;
    else if (ErrorCode == EBUSY)
        Lines << HeldLines(Path);
    else if (ErrorCode == ENOENT || ErrorCode == ENODEV || ErrorCode == ENXIO)
        Lines << MissingLines(Path, Roots, Binding);
    const QString Access = AccessDeniedLine(Path, ErrorCode);
    if (!Access.isEmpty())
        Lines << Access;
    return Lines.join(QStringLiteral("\r\n"));
}

QString SharedPortQuestion(const QList<THolder>& Holders)
{
    return QStringLiteral("Port jest też otwarty przez: %1. Otworzyć mimo to?").arg(HolderNames(Holders));
}
