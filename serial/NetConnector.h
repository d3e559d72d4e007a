// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the port reaches a device on another machine: the network backend is handed in, so that
// this layer never depends on it. A connection is made off the main thread and its outcome
// comes back on the main thread.
#include "serial/posix/SerialDevice.h"

#include <QString>
#include <functional>
#include <memory>

// A connected device, or the errno of the failure (ECONNREFUSED, ETIMEDOUT, ENXIO for a name
// that does not resolve, ENETUNREACH, ECONNRESET, EBUSY for a port the server holds for another
// client, EPROTONOSUPPORT for a server without RFC 2217, ECANCELED).
struct TConnectOutcome {
    std::shared_ptr<TSerialDevice> Device;
    int Code = 0;
};

// A connection under way; dropping it cancels it, and its outcome is then never delivered.
class TConnecting {
public:
    virtual ~TConnecting() = default;
};

// Starts connecting to Address ("rfc2217://host:port" or "tcp://host:port"), the line to run with
// Wanted; Done is called once on the main thread, never from within the call itself.
using TNetConnector = std::function<std::unique_ptr<TConnecting>(
    const QString& Address, const TTermSettings& Wanted, std::function<void(TConnectOutcome)> Done)>;
