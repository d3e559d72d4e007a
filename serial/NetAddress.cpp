// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/NetAddress.h"

#include <QRegularExpression>
#include <arpa/inet.h>

namespace {

// Recognises, parses and writes back addresses of network ports. Parsing strips the scheme, splits
// host from port at the last colon and checks each part, giving up at the first that fails. The
// host is kept without brackets, and they are put back when the address is written.
const QString Rfc2217Scheme = QStringLiteral("rfc2217://");
const QString TcpScheme = QStringLiteral("tcp://");

// A host name as the resolver takes it: labels of letters, digits, '-' and '_', dot-separated.
bool IsHostName(const QString& Host)
{
    // A label has at most 63 characters and cannot begin with a hyphen; one final dot is allowed.
    // IPv4 addresses pass here too, as labels may be all digits.
    static const QRegularExpression Name(QStringLiteral("^[A-Za-z0-9_]([A-Za-z0-9_-]{0,62})(\\.[A-Za-z0-9_]([A-Za-z0-9_-]{0,62}))*\\.?$"));
    return Host.size() <= 253 && Name.match(Host).hasMatch();
}

} // namespace

QString TNetAddress::HostPort() const
{
    // Only an IPv6 host contains a colon; unbracketed, ::1 with port 23 would read ::1:23.
    const QString Shown = Host.contains(QLatin1Char(':')) ? QLatin1Char('[') + Host + QLatin1Char(']') : Host;
    return Shown + QLatin1Char(':') + QString::number(Port);
}

QString TNetAddress::Text() const
{
    return (Kind == Rfc2217 ? Rfc2217Scheme : TcpScheme) + HostPort();
}

bool IsNetAddress(const QString& Text)
{
    const QString Trimmed = Text.trimmed();
    return Trimmed.startsWith(Rfc2217Scheme, Qt::CaseInsensitive) || Trimmed.startsWith(TcpScheme, Qt::CaseInsensitive);
}

std::optional<TNetAddress> ParseNetAddress(const QString& Text)
{
    const QString Trimmed = Text.trimmed();
    TNetAddress Address;
    QString Rest;
    if (Trimmed.startsWith(Rfc2217Scheme, Qt::CaseInsensitive)) {
        Address.Kind = TNetAddress::Rfc2217;
        Rest = Trimmed.mid(Rfc2217Scheme.size());
    } else if (Trimmed.startsWith(TcpScheme, Qt::CaseInsensitive)) {
        Address.Kind = TNetAddress::Tcp;
        Rest = Trimmed.mid(TcpScheme.size());
    } else {
        return std::nullopt;
    }
    // A trailing slash is what a pasted URL often has.
    if (Rest.endsWith(QLatin1Char('/')))
        Rest.chop(1);
    // In [::1]:4000 the last colon is at 5, leaving [::1] and 4000. Position 0 means an empty
    // host, -1 no colon at all.
    const int Colon = Rest.lastIndexOf(QLatin1Char(':'));
    if (Colon <= 0)
        return std::nullopt;
    QString Host = Rest.left(Colon);
    const QString PortText = Rest.mid(Colon + 1);
    // Digits alone rule out signs and blanks, and five of them cannot overflow the int.
    static const QRegularExpression Digits(QStringLiteral("^[0-9]{1,5}$"));
    if (!Digits.match(PortText).hasMatch())
        return std::nullopt;
    const int Port = PortText.toInt();
    if (Port < 1 || Port > 65535)
        return std::nullopt;
    if (Host.startsWith(QLatin1Char('['))) {
        if (!Host.endsWith(QLatin1Char(']')))
            return std::nullopt;
        Host = Host.mid(1, Host.size() - 2);
        in6_addr Six{};
        if (inet_pton(AF_INET6, Host.toLatin1().constData(), &Six) != 1)
            return std::nullopt;
    } else if (Host.contains(QLatin1Char(':')) || !IsHostName(Host)) {
        // An IPv6 address needs its brackets, or its last group would pass for the port.
        return std::nullopt;
    }
    Address.Host = Host;
    Address.Port = quint16(Port);
    return Address;
}
