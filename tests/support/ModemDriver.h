// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The driver of a port with DTR and RTS, at the system call, for the object's lifetime: a pty has
// no modem lines, so the modem-line and break requests are noted and answered as such a driver
// would answer them; every other request goes to the pty, the termios ones counted on the way.
#include <QString>
#include <QStringList>

class TModemDriver {
public:
    // DTR and RTS raised, as Linux leaves them at an open.
    TModemDriver();
    ~TModemDriver();
    TModemDriver(const TModemDriver&) = delete;
    TModemDriver& operator=(const TModemDriver&) = delete;

    // The lines as the driver holds them (TIOCM_ bits).
    int Held() const;
    void SetHeld(int Lines);
    // The requests noted since the last take ("TIOCMBIS DTR", "TIOCMBIC DTR+RTS", "TIOCSBRK"…).
    QStringList Take();
    bool Called(const QString& Call) const;
    // The termios requests since the last take.
    int TakeTermios();
};
