// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Device names: "Com1".."Com8" through the settings file's "Porty" section, other names as paths.
#include "serial/CommInt.h"
#include "serial/PortNames.h"
#include "storage/PortBindings.h"
#include "support/CoreSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <glob.h>

namespace {

// Checks how a port name becomes a device path: by a key in the settings file, by the list of
// detected devices, or unchanged. Each test gets its own temporary folder, writes the settings
// text it needs and hands the lookup a function that reads from that file. The detection tests
// work on the real devices of the machine, so their expectations are computed at run time. The
// last test follows a name through a port to two ptys in turn.
class PortNames : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
    }

    // The bindings of the test's settings file.
    TPortBinding Bound() const
    {
        // The path is captured by value, so the returned function does not depend on the fixture's
        // later state.
        return [File = Dir.filePath(QStringLiteral("varkolen.ini"))](int N) { return BoundPortPath(File, N); };
    }

    // Replaces the whole file. QFile's destructor closes it on return, so the text is on hand for
    // the next lookup.
    void WriteSettings(const QByteArray& Text)
    {
        QFile F(Dir.filePath(QStringLiteral("varkolen.ini")));
        ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
        F.write(Text);
    }

    QTemporaryDir Dir;
};

TEST_F(PortNames, ComNamesInAnyCaseComeFromThePortySection)
{
    // The second key is in lower case with spaces around the sign and after the value; "cOm3" must
    // still find it and get the path trimmed.
    WriteSettings("[Porty]\nCom1=/dev/ttyUSB7\ncom3 = /dev/ttyACM2 \n");
    EXPECT_EQ(DevicePathFor(QStringLiteral("Com1"), Bound(), TDeviceRoots()), QStringLiteral("/dev/ttyUSB7"));
    EXPECT_EQ(DevicePathFor(QStringLiteral("COM1"), Bound(), TDeviceRoots()), QStringLiteral("/dev/ttyUSB7"));
    EXPECT_EQ(DevicePathFor(QStringLiteral("cOm3"), Bound(), TDeviceRoots()), QStringLiteral("/dev/ttyACM2"));
}

TEST_F(PortNames, OtherNamesAreUsedUnchanged)
{
    // Com9 and Com10 have keys and are still returned as they are, since bindings apply to numbers
    // 1 to 8 only. "Com1x" must not pass for Com1.
    WriteSettings("[Porty]\nCom9=/dev/ttyUSB0\nCom10=/dev/ttyUSB0\n");
    for (const char* Name : {"Com9", "Com10", "Com0", "/dev/ttyS1", "Com1x", "x; rm -rf /", ""})
        EXPECT_EQ(DevicePathFor(QString::fromUtf8(Name), Bound(), TDeviceRoots()), QString::fromUtf8(Name)) << Name;
}

TEST_F(PortNames, NumberWithoutKeyTakesTheDetectedDeviceOrStaysAsItIs)
{
    const QStringList Detected = DetectedSerialDevices(TDeviceRoots());
    // No settings file exists here, so detection decides. With two devices found, Com1 and Com2
    // give the first and second, and Com3 to Com8 stay names.
    for (int N = 1; N <= 8; ++N) {
        const QString Name = QStringLiteral("Com%1").arg(N);
        EXPECT_EQ(DevicePathFor(Name, Bound(), TDeviceRoots()), N <= Detected.size() ? Detected.at(N - 1) : Name);
    }
}

TEST_F(PortNames, DetectedDevicesExistInTheirOrder)
{
    const QStringList Detected = DetectedSerialDevices(TDeviceRoots());
    int Last = 0;
    for (const QString& Path : Detected) {
        EXPECT_TRUE(QFileInfo::exists(Path)) << Path.toStdString();
        // The ranks must never fall along the list: USB adapters first, then ACM devices, then
        // built-in ttyS ports.
        const int Group = Path.startsWith(QStringLiteral("/dev/ttyUSB")) ? 1
                          : Path.startsWith(QStringLiteral("/dev/ttyACM")) ? 2
                          : Path.startsWith(QStringLiteral("/dev/ttyS"))   ? 3
                                                                            : 0;
        EXPECT_GE(Group, Last) << Path.toStdString();
        Last = Group;
    }
    // A ttyS device with a real UART behind it (a type other than 0) is among them.
    glob_t Found{};
    glob("/dev/ttyS*", 0, nullptr, &Found);
    for (size_t I = 0; I < Found.gl_pathc; ++I) {
        const QString Path = QString::fromLocal8Bit(Found.gl_pathv[I]);
        // mid(5) cuts off "/dev/", so /dev/ttyS0 leads to /sys/class/tty/ttyS0/type. Where that
        // file cannot be opened, nothing is demanded of the device.
        QFile Type(QStringLiteral("/sys/class/tty/") + Path.mid(5) + QStringLiteral("/type"));
        if (Type.open(QIODevice::ReadOnly) && Type.readAll().trimmed().toInt() != 0)
            EXPECT_TRUE(Detected.contains(Path)) << Path.toStdString();
    }
    globfree(&Found);
}

TEST_F(PortNames, OpenResolvesAComNameAtEveryOpen)
{
    TPty First;
    TPty Second;
    WriteSettings("[Porty]\nCom4=" + QFile::encodeName(First.SlavePath()) + "\n");
    TComm Comm;
    // The port keeps the name "Com4" and asks this function for the path, so it must be set before
    // the first Open.
    Comm.DeviceLookup = [this](const QString& Name) { return DevicePathFor(Name, Bound(), TDeviceRoots()); };
    Comm.SetDeviceName(QStringLiteral("Com4"));
    Comm.Open();
    EXPECT_EQ(Comm.Write("1", 1), 1);
    EXPECT_EQ(First.Receive(1), QByteArray("1"));
    Comm.Close();

    // Only the file changes, not the device name. The byte arriving at the second pty proves that
    // the path of the first open was not kept.
    WriteSettings("[Porty]\nCom4=" + QFile::encodeName(Second.SlavePath()) + "\n");
    Comm.Open();
    EXPECT_EQ(Comm.Write("2", 1), 1);
    EXPECT_EQ(Second.Receive(1), QByteArray("2"));
}

} // namespace
