// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A port on another machine, named as "rfc2217://host:port" or "tcp://host:port": the host an
// IPv4 address, an IPv6 address in brackets, or a name.
#include <QString>
#include <optional>

struct TNetAddress {
    enum TKind { Rfc2217, Tcp };
    TKind Kind = Rfc2217;
    // Without the brackets of an IPv6 address.
    QString Host;
    quint16 Port = 0;

    // "host:port", an IPv6 host in brackets: how a message names the far end.
    QString HostPort() const;
    // The address as the user writes it.
    QString Text() const;
};

// True for a text that names a network port by its scheme, valid or not: such a text is never a
// device path.
bool IsNetAddress(const QString& Text);
// The address, or none where Text is not a whole and valid one (unknown scheme, no port, a port
// out of 1..65535, an empty or malformed host). Blanks around it are ignored; the scheme's case
// is not.
std::optional<TNetAddress> ParseNetAddress(const QString& Text);
