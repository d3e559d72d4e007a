// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Connecting to a port on another machine, off the main thread: the name looked up, the TCP
// connection made with keepalive on, and for RFC 2217 the telnet options and the line settings
// negotiated, each within its time limit.
#include "serial/NetConnector.h"

struct TConnectLimits {
    // Name lookup and connection together; past it the outcome is ETIMEDOUT.
    int ConnectMs = 5000;
    // A server that does not answer COM-PORT-OPTION or the line settings within this is used as
    // it is.
    int OptionsMs = 3000;
};

TNetConnector MakeNetConnector(TConnectLimits Limits = TConnectLimits());

// A server's own text that says the port is taken by another client: ser2net's "Port already in
// use".
bool IsPortBusyText(const QByteArray& Text);
