// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Ports on other machines named by address: what is taken, what is refused, and that a "ComN"
// bound to an address in the settings file stands for it.
#include "serial/NetAddress.h"
#include "serial/PortNames.h"
#include "storage/PortBindings.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Checks how a network address given as text is parsed, printed back and used in place of a local
// device. The table feeds one text per row to the parser and compares the parts and the printed
// form, or just the refusal. The other tests cover the looser check that looks at the scheme
// alone, and the path from a settings file through the binding lookup to the address. That last
// test needs its file written and closed before the first lookup.
struct TAddressCase {
    const char* Text;
    bool Valid;
    TNetAddress::TKind Kind;
    const char* Host;
    int Port;
    const char* Shown; // Text() of the parsed address
};

class NetAddressParse : public testing::TestWithParam<TAddressCase> {};

TEST_P(NetAddressParse, TakesWholeValidAddressesOnly)
{
    const TAddressCase& Case = GetParam();
    const std::optional<TNetAddress> Address = ParseNetAddress(QString::fromUtf8(Case.Text));
    // Stops the test on a mismatch, because the lines below dereference the optional. For a
    // refused text the remaining columns of the row are never read, so their values there are mere
    // filler.
    ASSERT_EQ(Address.has_value(), Case.Valid) << Case.Text;
    if (!Case.Valid)
        return;
    EXPECT_EQ(Address->Kind, Case.Kind);
    EXPECT_EQ(Address->Host, QString::fromUtf8(Case.Host));
    EXPECT_EQ(Address->Port, Case.Port);
    EXPECT_EQ(Address->Text(), QString::fromUtf8(Case.Shown));
}

constexpr auto R = TNetAddress::Rfc2217;
constexpr auto T = TNetAddress::Tcp;

// Ports run from 1 to 65535, and an IPv6 host needs brackets, which Host drops and Text() puts
// back. Printing normalises: outer spaces and a final slash go and the scheme becomes lower case,
// while the host keeps its case, as in "Rack.Lab.example". A zone such as %eth0 is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, NetAddressParse,
    testing::Values(TAddressCase{"rfc2217://lab-pi:4001", true, R, "lab-pi", 4001, "rfc2217://lab-pi:4001"},
                    TAddressCase{"tcp://192.168.1.20:23", true, T, "192.168.1.20", 23, "tcp://192.168.1.20:23"},
                    TAddressCase{"rfc2217://[::1]:7000", true, R, "::1", 7000, "rfc2217://[::1]:7000"},
                    TAddressCase{"tcp://[fe80::1%eth0]:1", false, T, "", 0, ""},
                    TAddressCase{"RFC2217://Rack.Lab.example:65535/", true, R, "Rack.Lab.example", 65535,
                                 "rfc2217://Rack.Lab.example:65535"},
                    TAddressCase{"  tcp://esp-link:2323  ", true, T, "esp-link", 2323, "tcp://esp-link:2323"},
                    TAddressCase{"rfc2217://lab-pi", false, R, "", 0, ""},
                    TAddressCase{"rfc2217://lab-pi:", false, R, "", 0, ""},
                    TAddressCase{"rfc2217://:4001", false, R, "", 0, ""},
                    TAddressCase{"rfc2217://lab-pi:0", false, R, "", 0, ""},
                    TAddressCase{"rfc2217://lab-pi:65536", false, R, "", 0, ""},
                    TAddressCase{"rfc2217://lab-pi:40x1", false, R, "", 0, ""},
                    TAddressCase{"tcp://::1:7000", false, T, "", 0, ""},
                    TAddressCase{"tcp://[::1:7000", false, T, "", 0, ""},
                    TAddressCase{"tcp://[not-v6]:7000", false, T, "", 0, ""},
                    TAddressCase{"tcp://lab pi:7000", false, T, "", 0, ""},
                    TAddressCase{"telnet://lab-pi:23", false, T, "", 0, ""},
                    TAddressCase{"/dev/ttyUSB0", false, T, "", 0, ""}));

TEST(NetAddress, SchemeAloneMarksAnAddressEvenWhenItIsBroken)
{
    // The parser refuses this same text for want of a port, yet it still counts as an address
    // here, so a mistyped address is not mistaken for a device path.
    EXPECT_TRUE(IsNetAddress(QStringLiteral("rfc2217://lab-pi")));
    EXPECT_TRUE(IsNetAddress(QStringLiteral("TCP://x:1")));
    EXPECT_FALSE(IsNetAddress(QStringLiteral("/dev/ttyS0")));
    EXPECT_FALSE(IsNetAddress(QStringLiteral("Com3")));
}

TEST(NetAddress, BoundComNameStandsForTheAddress)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Settings = Dir.filePath(QStringLiteral("varkolen.ini"));
    // Holds Settings by reference, so it must not outlive that string. The number it receives is
    // the N of "ComN".
    const TPortBinding Bound = [&Settings](int N) { return BoundPortPath(Settings, N); };
    QFile F(Settings);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write("[Porty]\nCom3=rfc2217://lab-pi:4001\n");
    // Closing flushes QFile's buffer; without it the lookup below could read a file that is still
    // empty.
    F.close();
    EXPECT_EQ(DevicePathFor(QStringLiteral("Com3"), Bound, TDeviceRoots()), QStringLiteral("rfc2217://lab-pi:4001"));
    // Adds a binding through the storage code instead of by hand; the same Bound must see it, so
    // the file's new content has to reach a lookup made afterwards.
    BindPort(Settings, 4, QStringLiteral("tcp://[::1]:2323"));
    EXPECT_EQ(DevicePathFor(QStringLiteral("Com4"), Bound, TDeviceRoots()), QStringLiteral("tcp://[::1]:2323"));
}

} // namespace
