// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Adapters described from sysfs trees of the kernel's shape: what each kind of device says of
// itself, its stable name, and trees that are broken or lead out of the root.
#include "serial/PortNames.h"
#include "serial/posix/Adapters.h"
#include "support/FakeDevices.h"
#include "support/CoreSupport.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Builds fake sysfs and /dev trees with TFakeDevices and checks what the adapter functions make of
// them. A TDescribeCase pairs a tree builder with the expected texts; the Describe test runs the
// builder, lists the adapters, compares the one it finds, then looks the same device up again
// through its link or path. The plain tests that follow cover trees leading out of the root and
// the order behind COM numbers. Each test has its own TFakeDevices, and the tree must be complete
// before the adapters are asked for.
struct TDescribeCase {
    const char* Name;
    // Must plug exactly one node, since the test asserts a list of one adapter before it reads the
    // first.
    std::function<void(TFakeDevices&)> Build; // makes the one device "Node" behind /dev/<Node>
    const char* Node;
    const char* ById;        // expected by-id link name, "" for none
    const char* Description; // expected
    // Vendor, product and serial number joined by colons, as in 0403:6001:A9XYZ; without a serial
    // number the sysfs path of the USB device follows an @ instead.
    const char* Identity;
};

// GoogleTest finds this by argument-dependent lookup and names the case in a failure instead of
// dumping the bytes of the struct.
void PrintTo(const TDescribeCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

// Vendor id, product id, maker, product and serial number, in that order; a nullptr in other cases
// leaves that attribute out of the tree.
const TUsbIds Ftdi{"0403", "6001", "FTDI", "FT232R USB UART", "A9XYZ"};

class Describe : public testing::TestWithParam<TDescribeCase> {};

TEST_P(Describe, TreeGivesTheDescriptionAndStableName)
{
    const TDescribeCase& Case = GetParam();
    TFakeDevices Fake;
    Case.Build(Fake);
    const QList<TAdapter> Adapters = DescribeAdapters(Fake.Roots());
    // Stops the test on a wrong count, because indexing an empty list below would be invalid.
    ASSERT_EQ(Adapters.size(), 1);
    const TAdapter& Adapter = Adapters[0];
    EXPECT_EQ(Adapter.Name, QLatin1String(Case.Node));
    EXPECT_EQ(Adapter.Path, Fake.NodePath(QLatin1String(Case.Node)));
    // Looks at the first character, so a case without a link expects a null path and not the bare
    // by-id directory.
    EXPECT_EQ(Adapter.ById, *Case.ById ? Fake.ByIdPath(QLatin1String(Case.ById)) : QString());
    EXPECT_EQ(Adapter.Description().toStdString(), Case.Description);
    EXPECT_EQ(Adapter.Identity().toStdString(), Case.Identity);
    // Through its stable name, or any link, it is the same adapter.
    const QString Through = *Case.ById ? Fake.ByIdPath(QLatin1String(Case.ById)) : Adapter.Path;
    // DescribeAdapter must agree with the listing; where a case has no link, this looks the device
    // up by its node path.
    EXPECT_EQ(DescribeAdapter(Through, Fake.Roots()).Description(), Adapter.Description());
}

// The pty stands in for every node: the description comes from sysfs alone.
#define PLUG(Node, ById) Fake.Plug(QStringLiteral(Node), QStringLiteral("/dev/null"), QStringLiteral(ById))

// The lambda at the end makes Name part of the test name, so names must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    , Describe,
    testing::Values(
        TDescribeCase{"FtdiBehindAUsbSerialPort",
                      [](TFakeDevices& Fake) {
                          Fake.AddUsbSerial(QStringLiteral("ttyUSB0"), QStringLiteral("1-2"), Ftdi);
                          PLUG("ttyUSB0", "usb-FTDI_FT232R_USB_UART_A9XYZ-if00-port0");
                      },
                      "ttyUSB0", "usb-FTDI_FT232R_USB_UART_A9XYZ-if00-port0", "FTDI FT232R USB UART, nr A9XYZ",
                      "0403:6001:A9XYZ"},
        TDescribeCase{"CdcAcmOnAnInterface",
                      [](TFakeDevices& Fake) {
                          Fake.AddAcm(QStringLiteral("ttyACM0"), QStringLiteral("3-1"),
                                      {"2341", "0043", "Arduino (www.arduino.cc)", "Arduino Uno", "7573530323"});
                          PLUG("ttyACM0", "usb-Arduino__www.arduino.cc__Arduino_Uno_7573530323-if00");
                      },
                      "ttyACM0", "usb-Arduino__www.arduino.cc__Arduino_Uno_7573530323-if00",
                      "Arduino (www.arduino.cc) Arduino Uno, nr 7573530323", "2341:0043:7573530323"},
        TDescribeCase{"ProductNamingItsMakerSaysItOnce",
                      [](TFakeDevices& Fake) {
                          // The product text already starts with the maker, so the maker is not
                          // put in front a second time.
                          Fake.AddUsbSerial(QStringLiteral("ttyUSB0"), QStringLiteral("1-1"),
                                            {"10c4", "ea60", "Silicon Labs", "Silicon Labs CP2102 USB to UART", "0001"});
                          PLUG("ttyUSB0", "");
                      },
                      "ttyUSB0", "", "Silicon Labs CP2102 USB to UART, nr 0001", "10c4:ea60:0001"},
        TDescribeCase{"BuiltInUart",
                      [](TFakeDevices& Fake) {
                          // A built-in port has no USB ids, so its driver name makes the
                          // description and the identity stays empty.
                          Fake.AddUart(QStringLiteral("ttyS0"), QStringLiteral("serial8250"), 4);
                          PLUG("ttyS0", "");
                      },
                      "ttyS0", "", "UART (serial8250)", ""},
        TDescribeCase{"AdapterWithoutASerialNumber",
                      [](TFakeDevices& Fake) {
                          // Two such adapters share vendor and product, so the identity takes the
                          // place they are plugged into, here 1-4. Moved to another socket, the
                          // adapter gets another identity.
                          Fake.AddUsbSerial(QStringLiteral("ttyUSB3"), QStringLiteral("1-4"),
                                            {"067b", "2303", "Prolific Technology Inc.", "USB-Serial Controller", nullptr});
                          PLUG("ttyUSB3", "usb-Prolific_Technology_Inc._USB-Serial_Controller-if00-port0");
                      },
                      "ttyUSB3", "usb-Prolific_Technology_Inc._USB-Serial_Controller-if00-port0",
                      "Prolific Technology Inc. USB-Serial Controller",
                      "067b:2303@/devices/pci0000:00/0000:00:14.0/usb1/1-4"},
        TDescribeCase{"MissingTextsLeaveTheIds",
                      [](TFakeDevices& Fake) {
                          // With neither maker nor product to show, the description falls back to
                          // the two ids.
                          Fake.AddUsbSerial(QStringLiteral("ttyUSB0"), QStringLiteral("1-2"),
                                            {"1a86", "7523", nullptr, nullptr, nullptr});
                          PLUG("ttyUSB0", "");
                      },
                      "ttyUSB0", "", "USB 1a86:7523", "1a86:7523@/devices/pci0000:00/0000:00:14.0/usb1/1-2"},
        TDescribeCase{"NoSysfsEntryLeavesThePathAlone",
                      [](TFakeDevices& Fake) { PLUG("ttyUSB0", ""); }, "ttyUSB0", "", "", ""},
        TDescribeCase{"DeviceLinkMissing",
                      [](TFakeDevices& Fake) {
                          Fake.AddUsbSerial(QStringLiteral("ttyUSB0"), QStringLiteral("1-2"), Ftdi);
                          // The ids are still in the tree, but nothing leads from the tty entry to
                          // them any more.
                          QFile::remove(Fake.Sys + QStringLiteral("/class/tty/ttyUSB0/device"));
                          PLUG("ttyUSB0", "");
                      },
                      "ttyUSB0", "", "", ""}),
    [](const testing::TestParamInfo<TDescribeCase>& I) { return std::string(I.param.Name); });

#undef PLUG

// A tree whose links lead out of the root, or whose attributes are not plain files, gives nothing
// of what lies outside and never waits on a FIFO.
TEST(DescribeOutside, NothingOutsideTheRootIsReadAndNothingBlocks)
{
    TFakeDevices Fake;
    QTemporaryDir Outside;
    ASSERT_TRUE(Outside.isValid());
    // An interface and a USB device outside the root, reached through the device link.
    const QString Foreign = Outside.filePath(QStringLiteral("1-9"));
    // Readable, plausible values, so that following the link would show up in the description.
    TFakeDevices::Write(Foreign + QStringLiteral("/idVendor"), "dead");
    TFakeDevices::Write(Foreign + QStringLiteral("/product"), "Obcy");
    // The tty directory lies below an interface, which lies below the USB device, so walking up
    // from it would reach idVendor.
    QDir().mkpath(Foreign + QStringLiteral("/1-9:1.0/ttyUSB0"));
    QDir().mkpath(Fake.Sys + QStringLiteral("/class/tty/ttyUSB0"));
    TFakeDevices::Link(Foreign + QStringLiteral("/1-9:1.0/ttyUSB0"), Fake.Sys + QStringLiteral("/class/tty/ttyUSB0/device"));
    // A USB device inside whose texts are a FIFO and a link out of the root.
    Fake.AddUsbSerial(QStringLiteral("ttyUSB1"), QStringLiteral("1-2"), {"0403", "6001", nullptr, nullptr, nullptr});
    const QString Device = Fake.Sys + QStringLiteral("/devices/pci0000:00/0000:00:14.0/usb1/1-2");
    // The name must be free, hence the null texts above. Opening a FIFO for plain reading blocks
    // until a writer comes, so a careless read would hang here.
    ASSERT_EQ(mkfifo(QFile::encodeName(Device + QStringLiteral("/product")).constData(), 0600), 0);
    TFakeDevices::Link(Foreign + QStringLiteral("/product"), Device + QStringLiteral("/manufacturer"));
    Fake.Plug(QStringLiteral("ttyUSB0"), QStringLiteral("/dev/null"));
    Fake.Plug(QStringLiteral("ttyUSB1"), QStringLiteral("/dev/null"));

    const QList<TAdapter> Adapters = DescribeAdapters(Fake.Roots());
    ASSERT_EQ(Adapters.size(), 2);
    EXPECT_EQ(Adapters[0].Description(), QString());
    // The ids are plain files inside the root and still count; the FIFO and the outward link are
    // passed over.
    EXPECT_EQ(Adapters[1].Description(), QStringLiteral("USB 0403:6001"));
}

TEST(DescribeOrder, ComNamesTakeTheDevicesInTheirOrderAndPhantomUartsAreLeftOut)
{
    TFakeDevices Fake;
    Fake.AddUart(QStringLiteral("ttyS0"), QStringLiteral("serial8250"), 4);
    Fake.AddUart(QStringLiteral("ttyS1"), QStringLiteral("serial8250"), 0);
    // Plugged in another order than expected, so the result cannot simply echo it.
    for (const char* Node : {"ttyS1", "ttyS0", "ttyACM0", "ttyUSB10", "ttyUSB9"})
        Fake.Plug(QLatin1String(Node), QStringLiteral("/dev/null"));
    // Numbers compare as numbers: as text, ttyUSB10 would come before ttyUSB9. ttyS1, with type 0,
    // is missing.
    const QStringList Expected{Fake.NodePath(QStringLiteral("ttyUSB9")), Fake.NodePath(QStringLiteral("ttyUSB10")),
                               Fake.NodePath(QStringLiteral("ttyACM0")), Fake.NodePath(QStringLiteral("ttyS0"))};
    EXPECT_EQ(DetectedSerialDevices(Fake.Roots()), Expected);
    // COM numbers count from 1, so Com3 is the third device, at index 2.
    EXPECT_EQ(DevicePathFor(QStringLiteral("Com3"), nullptr, Fake.Roots()), Expected[2]);
    // Four devices are listed, so a fifth does not exist and the name comes back unchanged.
    EXPECT_EQ(DevicePathFor(QStringLiteral("Com5"), nullptr, Fake.Roots()), QStringLiteral("Com5"));
}

} // namespace
