// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A sysfs tree and a /dev folder in the kernel's shape, in a temporary folder that the program is
// handed for /sys and /dev (Roots()) while the object lives. A device node is a link to a pty; a
// USB adapter's tty leads through its port and interface to the USB device that holds its ids and
// texts.
#include "serial/posix/Adapters.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdio>
#include <unistd.h>

struct TUsbIds {
    const char* Vendor;
    const char* Product;
    const char* Manufacturer; // nullptr: the file is missing
    const char* ProductName;
    const char* Serial;
};

class TFakeDevices {
public:
    TFakeDevices()
    {
        Sys = Folder.filePath(QStringLiteral("sys"));
        Dev = Folder.filePath(QStringLiteral("dev"));
        QDir().mkpath(Sys + QStringLiteral("/class/tty"));
        QDir().mkpath(Dev + QStringLiteral("/serial/by-id"));
    }
    TFakeDevices(const TFakeDevices&) = delete;
    TFakeDevices& operator=(const TFakeDevices&) = delete;

    TDeviceRoots Roots() const { return TDeviceRoots{Sys, Dev}; }

    // A usb-serial converter (ftdi_sio, pl2303, cp210x): tty -> port -> interface -> device.
    // UsbPort names the device's place on the bus ("1-2").
    void AddUsbSerial(const QString& Name, const QString& UsbPort, const TUsbIds& Ids)
    {
        const QString Device = UsbDevice(UsbPort, Ids);
        const QString Port = Device + QLatin1Char('/') + UsbPort + QStringLiteral(":1.0/") + Name;
        AddTty(Name, Port, QStringLiteral("../../../") + Name);
    }
    // A CDC ACM device: tty -> interface -> device.
    void AddAcm(const QString& Name, const QString& UsbPort, const TUsbIds& Ids)
    {
        const QString Interface = UsbDevice(UsbPort, Ids) + QLatin1Char('/') + UsbPort + QStringLiteral(":1.0");
        AddTty(Name, Interface, QStringLiteral("../../../") + UsbPort + QStringLiteral(":1.0"));
    }
    // A built-in UART under its platform device, with its driver; Type 0 is a phantom port.
    void AddUart(const QString& Name, const QString& Driver, int Type)
    {
        const QString Platform = Sys + QStringLiteral("/devices/platform/serial8250");
        AddTty(Name, Platform, QStringLiteral("../../../serial8250"));
        QDir().mkpath(Sys + QStringLiteral("/bus/platform/drivers/") + Driver);
        Link(QStringLiteral("../../../bus/platform/drivers/") + Driver, Platform + QStringLiteral("/driver"));
        Write(Platform + QStringLiteral("/tty/") + Name + QStringLiteral("/type"), QByteArray::number(Type));
    }

    // The node /dev/<Name> as a link to Target, and /dev/serial/by-id/<ById> (when given) to it,
    // as udev makes them.
    void Plug(const QString& Name, const QString& Target, const QString& ById = QString())
    {
        Link(Target, Dev + QLatin1Char('/') + Name);
        if (!ById.isEmpty())
            Link(QStringLiteral("../../") + Name, ByIdPath(ById));
    }
    void Unplug(const QString& Name, const QString& ById = QString())
    {
        if (!ById.isEmpty())
            QFile::remove(ByIdPath(ById));
        QFile::remove(Dev + QLatin1Char('/') + Name);
        QFile::remove(Sys + QStringLiteral("/class/tty/") + Name);
    }
    QString ByIdPath(const QString& ById) const { return Dev + QStringLiteral("/serial/by-id/") + ById; }
    QString NodePath(const QString& Name) const { return Dev + QLatin1Char('/') + Name; }

    static void Link(const QString& Target, const QString& Path)
    {
        QFile::remove(Path);
        (void)symlink(QFile::encodeName(Target).constData(), QFile::encodeName(Path).constData());
    }
    static void Write(const QString& Path, const QByteArray& Text)
    {
        QDir().mkpath(Path.left(Path.lastIndexOf(QLatin1Char('/'))));
        QFile File(Path);
        if (File.open(QIODevice::WriteOnly | QIODevice::Truncate))
            File.write(Text + '\n');
    }

    QTemporaryDir Folder;
    QString Sys;
    QString Dev;

private:
    QString UsbDevice(const QString& UsbPort, const TUsbIds& Ids)
    {
        const QString Device = Sys + QStringLiteral("/devices/pci0000:00/0000:00:14.0/usb1/") + UsbPort;
        QDir().mkpath(Device);
        const auto Put = [&](const char* File, const char* Value) {
            if (Value)
                Write(Device + QLatin1Char('/') + QLatin1String(File), Value);
        };
        Put("idVendor", Ids.Vendor);
        Put("idProduct", Ids.Product);
        Put("manufacturer", Ids.Manufacturer);
        Put("product", Ids.ProductName);
        Put("serial", Ids.Serial);
        return Device;
    }
    // The tty's folder under Parent, its class link and its device link (relative to the tty).
    void AddTty(const QString& Name, const QString& Parent, const QString& DeviceLink)
    {
        const QString Tty = Parent + QStringLiteral("/tty/") + Name;
        QDir().mkpath(Tty);
        Link(DeviceLink, Tty + QStringLiteral("/device"));
        Link(QDir(Sys + QStringLiteral("/class/tty")).relativeFilePath(Tty), Sys + QStringLiteral("/class/tty/") + Name);
    }
};
