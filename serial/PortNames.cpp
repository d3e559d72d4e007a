#include "serial/PortNames.h"


#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>

namespace {

// "/dev/ttyUSB10" after "/dev/ttyUSB9": by the number that ends the name.
QStringList InNumericOrder(const QString& Prefix)
{
    QStringList Names = QDir(QStringLiteral("/dev")).entryList({Prefix + QLatin1Char('*')}, QDir::System);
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
bool IsRealUart(const QString& Name)
{
    QFile Type(QStringLiteral("/sys/class/tty/") + Name + QStringLiteral("/type"));
    if (!Type.open(QIODevice::ReadOnly))
        return false;
    return Type.readAll().trimmed().toInt() != 0;
}

} // namespace

QStringList DetectedSerialDevices()
{
    QStringList Devices;
    for (const QString& Name : InNumericOrder(QStringLiteral("ttyUSB")))
        Devices.append(QStringLiteral("/dev/") + Name);
    for (const QString& Name : InNumericOrder(QStringLiteral("ttyACM")))
        Devices.append(QStringLiteral("/dev/") + Name);
    for (const QString& Name : InNumericOrder(QStringLiteral("ttyS")))
        if (IsRealUart(Name))
            Devices.append(QStringLiteral("/dev/") + Name);
    return Devices;
}

QString DevicePathFor(const QString& DeviceName, const TPortBinding& Binding)
{
    static const QRegularExpression ComName(QStringLiteral("^com([1-8])$"),
                                             QRegularExpression::CaseInsensitiveOption);
    const auto Match = ComName.match(DeviceName);
    if (!Match.hasMatch())
        return DeviceName;
    const int Number = Match.captured(1).toInt();
    const QString Path = Binding ? Binding(Number) : QString();
    if (!Path.isEmpty())
        return Path;
    const QStringList Detected = DetectedSerialDevices();
    return Number <= Detected.size() ? Detected.at(Number - 1) : DeviceName;
}
