// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/posix/Adapters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A USB device sits a few levels above its tty: port, interface, device.
constexpr int MaxLevels = 8;
// sysfs attributes are short; anything longer is not one.
constexpr int MaxAttribute = 256;

// Path with every link resolved, where that stays inside Root (itself resolved); else empty.
QString Inside(const QString& Root, const QString& Path)
{
    const QString Real = QFileInfo(Path).canonicalFilePath();
    if (Real.isEmpty() || Root.isEmpty() || !(Real == Root || Real.startsWith(Root + QLatin1Char('/'))))
        return QString();
    return Real;
}

// One sysfs attribute of the folder Folder (links resolved already): a regular file, opened
// without following a link and without waiting, read up to a bound. Empty where there is none.
QString Attribute(const QString& Folder, const char* Name)
{
    const QByteArray Path = QFile::encodeName(Folder + QLatin1Char('/') + QLatin1String(Name));
    const int Fd = open(Path.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (Fd < 0)
        return QString();
    struct stat Info;
    char Buffer[MaxAttribute];
    ssize_t Got = -1;
    if (fstat(Fd, &Info) == 0 && S_ISREG(Info.st_mode)) {
        do
            Got = read(Fd, Buffer, sizeof Buffer);
        while (Got < 0 && errno == EINTR);
    }
    close(Fd);
    if (Got <= 0)
        return QString();
    QString Text = QString::fromUtf8(Buffer, int(Got)).trimmed();
    // A line of its own: control characters would break the box or the list it is shown in.
    for (QChar& C : Text)
        if (C.unicode() < 0x20 || C.unicode() == 0x7f)
            C = QLatin1Char(' ');
    return Text;
}

// "ttyUSB10" after "ttyUSB9": by the number that ends the name.
QStringList InNumericOrder(const QString& Dev, const QString& Prefix)
{
    const QStringList Names = QDir(Dev).entryList({Prefix + QLatin1Char('*')}, QDir::System | QDir::Files);
    const QRegularExpression Numbered(QLatin1Char('^') + Prefix + QStringLiteral("(\\d+)$"));
    QList<QPair<qulonglong, QString>> Found;
    for (const QString& Name : Names) {
        const auto Match = Numbered.match(Name);
        if (Match.hasMatch())
            Found.append({Match.captured(1).toULongLong(), Name});
    }
    std::sort(Found.begin(), Found.end());
    QStringList Result;
    for (const auto& Entry : Found)
        Result.append(Entry.second);
    return Result;
}

// The kernel makes ttyS devices for UARTs that may not exist; their type is 0 (unknown).
bool IsRealUart(const QString& Sys, const QString& Name)
{
    const QString Tty = Inside(Sys, Sys + QStringLiteral("/class/tty/") + Name);
    return !Tty.isEmpty() && Attribute(Tty, "type").toInt() != 0;
}

QStringList DeviceNames(const QString& Sys, const QString& Dev)
{
    QStringList Names = InNumericOrder(Dev, QStringLiteral("ttyUSB"));
    Names += InNumericOrder(Dev, QStringLiteral("ttyACM"));
    for (const QString& Name : InNumericOrder(Dev, QStringLiteral("ttyS")))
        if (IsRealUart(Sys, Name))
            Names.append(Name);
    return Names;
}

// Fills in what sysfs holds for the tty Adapter.Name.
void ReadSysfs(const QString& Sys, TAdapter& Adapter)
{
    const QString Device = Inside(Sys, Sys + QStringLiteral("/class/tty/") + Adapter.Name + QStringLiteral("/device"));
    if (Device.isEmpty())
        return;
    QString Folder = Device;
    for (int Level = 0; Level < MaxLevels && Folder.startsWith(Sys + QLatin1Char('/')); ++Level) {
        const QString Vendor = Attribute(Folder, "idVendor");
        if (!Vendor.isEmpty()) {
            Adapter.VendorId = Vendor;
            Adapter.ProductId = Attribute(Folder, "idProduct");
            Adapter.Manufacturer = Attribute(Folder, "manufacturer");
            Adapter.Product = Attribute(Folder, "product");
            Adapter.Serial = Attribute(Folder, "serial");
            Adapter.UsbPath = Folder.mid(Sys.size());
            return;
        }
        Folder = QFileInfo(Folder).absolutePath();
    }
    // Only the name of the driver's folder is wanted: the link is read, not followed.
    const QString Driver = QFileInfo(Device + QStringLiteral("/driver")).symLinkTarget();
    if (!Driver.isEmpty())
        Adapter.Driver = QFileInfo(Driver).fileName();
}

// The links of /dev/serial/by-id by the node each stands for.
QHash<QString, QString> StableNames(const QString& Dev)
{
    QHash<QString, QString> Names;
    const QString Folder = Dev + QStringLiteral("/serial/by-id");
    for (const QString& Name : QDir(Folder).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString Link = Folder + QLatin1Char('/') + Name;
        const QString Node = QFileInfo(Link).canonicalFilePath();
        if (!Node.isEmpty() && !Names.contains(Node))
            Names.insert(Node, Link);
    }
    return Names;
}

} // namespace

QString TAdapter::Description() const
{
    if (IsUsb()) {
        QString Text = Product;
        if (!Manufacturer.isEmpty() && !Product.startsWith(Manufacturer))
            Text = Text.isEmpty() ? Manufacturer : Manufacturer + QLatin1Char(' ') + Text;
        if (Text.isEmpty())
            Text = QStringLiteral("USB %1:%2").arg(VendorId, ProductId);
        return Serial.isEmpty() ? Text : Text + QStringLiteral(", nr ") + Serial;
    }
    return Driver.isEmpty() ? QString() : QStringLiteral("UART (%1)").arg(Driver);
}

QString TAdapter::Line() const
{
    const QString Text = Description();
    return Text.isEmpty() ? Path : Path + QStringLiteral(" — ") + Text;
}

QString TAdapter::Identity() const
{
    if (!IsUsb())
        return QString();
    if (Serial.isEmpty())
        return VendorId + QLatin1Char(':') + ProductId + QLatin1Char('@') + UsbPath;
    return VendorId + QLatin1Char(':') + ProductId + QLatin1Char(':') + Serial;
}

QString TAdapter::Ids() const
{
    if (!IsUsb())
        return QString();
    const QString Kind = VendorId + QLatin1Char(':') + ProductId;
    if (Serial.isEmpty())
        return Kind + QStringLiteral(", USB ") + QFileInfo(UsbPath).fileName();
    return Kind + QStringLiteral(", nr ") + Serial;
}

QList<TAdapter> DescribeAdapters(const TDeviceRoots& Roots)
{
    const QString Sys = QFileInfo(Roots.Sys).canonicalFilePath();
    const QString& Dev = Roots.Dev;
    const QHash<QString, QString> ById = StableNames(Dev);
    QList<TAdapter> Adapters;
    for (const QString& Name : DeviceNames(Sys, Dev)) {
        TAdapter Adapter;
        Adapter.Name = Name;
        Adapter.Path = Dev + QLatin1Char('/') + Name;
        Adapter.ById = ById.value(QFileInfo(Adapter.Path).canonicalFilePath());
        ReadSysfs(Sys, Adapter);
        Adapters.append(Adapter);
    }
    return Adapters;
}

TAdapter DescribeAdapter(const QString& Path, const TDeviceRoots& Roots)
{
    for (const TAdapter& Adapter : DescribeAdapters(Roots))
        if (SameDevice(Adapter.Path, Path))
            return Adapter;
    TAdapter None;
    None.Path = Path;
    return None;
}

bool SameDevice(const QString& A, const QString& B)
{
    const QString RealA = QFileInfo(A).canonicalFilePath();
    return !RealA.isEmpty() && RealA == QFileInfo(B).canonicalFilePath();
}

QStringList SerialDeviceNames(const TDeviceRoots& Roots)
{
    return DeviceNames(QFileInfo(Roots.Sys).canonicalFilePath(), Roots.Dev);
}
