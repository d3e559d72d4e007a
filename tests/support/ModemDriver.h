// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The driver of a port with DTR and RTS, at the system call: a pty has no modem lines, so the
// devices this driver makes (the real backend's, over the pty) have their modem-line and break
// requests noted and answered as such a driver would answer them; every other request goes to the
// pty, the termios ones counted on the way. The port is handed Devices() as its device factory.
#include "serial/posix/SerialDevice.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>

class TModemDriver {
public:
    // DTR and RTS raised, as Linux leaves them at an open.
    TModemDriver();
    TModemDriver(const TModemDriver&) = delete;
    TModemDriver& operator=(const TModemDriver&) = delete;

    // Makes the real backend's device on a descriptor, its requests going through this driver,
    // which must outlive the devices.
    TSerialDeviceFactory Devices();

    // The lines as the driver holds them (TIOCM_ bits).
    int Held() const;
    void SetHeld(int Lines);
    // The requests noted since the last take ("TIOCMBIS DTR", "TIOCMBIC DTR+RTS", "TIOCSBRK"…).
    QStringList Take();
    bool Called(const QString& Call) const;
    // The termios requests since the last take.
    int TakeTermios();

private:
    int Request(int Fd, unsigned long Request, void* Argument);

    mutable std::mutex FLock;
    int FLines;
    QStringList FCalls;
    int FTermiosCalls = 0;
};
