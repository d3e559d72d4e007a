#pragma once
#include <QString>
#include <QStringList>

// Serial devices present now: /dev/ttyUSB*, then /dev/ttyACM*, then /dev/ttyS* whose driver
// reports a real UART, each in numeric order.
QStringList DetectedSerialDevices();

// "Com1".."Com8" (any letter case) become the path of the "Porty" key of the settings file, or
// else the n-th detected device; a name without a device stays as it is. Any other name is a
// path and is returned unchanged.
QString DevicePathFor(const QString& DeviceName);
