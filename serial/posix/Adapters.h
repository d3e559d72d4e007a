// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the kernel knows of the serial devices present: for a USB adapter its maker, product,
// serial number and ids (from sysfs) and its stable name under /dev/serial/by-id/; for a built-in
// UART its driver. Every look is made under the roots it is handed.
#include <QList>
#include <QString>
#include <QStringList>

// Where sysfs and the device nodes are: the system's own, or a test's trees of the kernel's shape.
struct TDeviceRoots {
    QString Sys = QStringLiteral("/sys");
    QString Dev = QStringLiteral("/dev");
};

struct TAdapter {
    QString Name;      // "ttyUSB0"
    QString Path;      // "/dev/ttyUSB0"
    QString ById;      // "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9XYZ-if00-port0", or empty
    QString Driver;    // the driver of a device that is not on USB ("serial8250")
    QString Manufacturer;
    QString Product;
    QString Serial;
    QString VendorId;  // "0403"
    QString ProductId; // "6001"
    // The USB device's sysfs path below the root ("/devices/pci0000:00/0000:00:14.0/usb1/1-2"):
    // where on the bus it is plugged in; its last part is the kernel's USB port path ("1-2").
    QString UsbPath;

    bool IsUsb() const { return !VendorId.isEmpty(); }
    // "FTDI FT232R USB UART, nr A9XYZ"; "USB 0403:6001" where maker and product are unknown;
    // "UART (serial8250)" for a built-in port; empty where nothing is known.
    QString Description() const;
    // "/dev/ttyUSB0 — FTDI FT232R USB UART, nr A9XYZ", or the path alone.
    QString Line() const;
    // "0403:6001:A9XYZ": the same adapter under any name. Without a serial number two adapters of
    // one kind differ only by where they are plugged in: "1a86:7523@" and the USB path. Empty
    // for a device that is not on USB.
    QString Identity() const;
    // What tells this adapter from others, for a person: "0403:6001, nr A9XYZ" or
    // "1a86:7523, USB 1-2"; empty for a device that is not on USB.
    QString Ids() const;
};

// The names (in Roots.Dev) of the serial devices present, in the order "Com1".."Com8" take them:
// ttyUSB*, then ttyACM*, then ttyS* whose driver reports a real UART, each in numeric order.
QStringList SerialDeviceNames(const TDeviceRoots& Roots);
// The serial devices present, described, in the same order.
QList<TAdapter> DescribeAdapters(const TDeviceRoots& Roots);
// The adapter that Path (a device node, or a link to one) stands for; only Path filled in where
// it is none of those present.
TAdapter DescribeAdapter(const QString& Path, const TDeviceRoots& Roots);
// True when A and B are the same node, through any links.
bool SameDevice(const QString& A, const QString& B);
