// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Adapters as the window meets them, on fake sysfs and /dev trees whose nodes are ptys: the
// dialog's device line and binding, the port panel's tooltip, the open-failure box that says who
// holds a port or what is present instead, and a lost adapter opened again wherever it comes back
// and only it, with or without a serial number.
#include "console/main.h"
#include "dialogs/CommParams.h"
#include "screen/ScreenText.h"
#include "storage/IniFile.h"
#include "system/PathWatch.h"
#include "ui/ErrorBox.h"
#include "ui/MessageBoxes.h"
#include "support/FakeDevices.h"
#include "support/Modal.h"
#include "support/TestSupport.h"
#include "support/WindowGlobals.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Runs the real main window over an invented device tree. The fixture writes the settings file,
// builds the window with that tree as its roots, and collects error messages and boxes in lists
// instead of showing them. Tests write the settings and plug in the first devices before they
// create the window, then work its own buttons and look at the port, title, tooltips, log and
// settings. Loss and return are told by the path watches of the session, so those tests run the
// event loop until something has happened or a short pause has passed.
const TUsbIds Ftdi{"0403", "6001", "FTDI", "FT232R USB UART", "A9XYZ"};
// The same ids and texts as Ftdi: only the serial number tells the two apart.
const TUsbIds OtherFtdi{"0403", "6001", "FTDI", "FT232R USB UART", "B00K7"};
const TUsbIds Arduino{"2341", "0043", "Arduino (www.arduino.cc)", "Arduino Uno", "7573530323"};
const QString FtdiById = QStringLiteral("usb-FTDI_FT232R_USB_UART_A9XYZ-if00-port0");
const QString OtherById = QStringLiteral("usb-FTDI_FT232R_USB_UART_B00K7-if00-port0");
const QString ArduinoById = QStringLiteral("usb-Arduino__www.arduino.cc__Arduino_Uno_7573530323-if00");
// Two kinds of adapter that tell no serial number: only their ids and the USB port tell them apart.
const TUsbIds Ch340{"1a86", "7523", nullptr, "USB Serial", nullptr};
const TUsbIds Pl2303{"067b", "2303", "Prolific Technology Inc.", "USB-Serial Controller", nullptr};
// The part that the open-failure boxes checked here begin with. It ends with a newline, so a test
// appends its expected diagnosis directly.
const QString ThreeLines = QStringLiteral("Błąd otwarcia portu:Com1.\n"
                                          "Port nie istnieje, jest otwarty przez inną aplikację,\n"
                                          "lub zawiera błędną kombinację parametrów.\n");

// SetUp does not create the window, so each test can first prepare its devices and bindings. The
// parameterised fixtures further down derive from this one.
class AdapterWindow : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Fake.Folder.isValid());
        LogPath = Fake.Folder.filePath(QStringLiteral("bench.log"));
        // No Com name is bound unless the test writes the settings again before Create.
        WriteSettings(QByteArray());
        // Exceptions and boxes go to separate lists, so a test can demand that neither kind came
        // up.
        Recorder.Exception = [this](const QString& Message) { Errors.append(Message); };
        Recorder.Message = [this](const TShownBox& Box) {
            Boxes.append(Box.Text);
            return false;
        };
    }
    // Form is null here when a test deleted the window itself or never made one, and deleting null
    // does nothing. The window goes before the members do, so its recorders never write to lists
    // that are already destroyed.
    void TearDown() override { delete Form; }

    // Porty is the body of the section. Unless empty it must end with a newline, because the next
    // section header is written straight after it. Each call replaces the whole file.
    void WriteSettings(const QByteArray& Porty)
    {
        QFile Ini(SettingsIn(Fake.Folder));
        ASSERT_TRUE(Ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        Ini.write("[Porty]\n" + Porty + "[Opcje]\nLog=" + QFile::encodeName(LogPath) + "\n");
    }
    void Create()
    {
        TServices Services;
        // These roots send the window to the fake sysfs and /dev trees instead of the machine's
        // own.
        Services.Roots = Fake.Roots();
        Services.Boxes = Recorder;
        // Nothing else deletes the window, so a test that calls Create twice has to delete the
        // first one in between.
        Form = new TTermForm(ServicesIn(Fake.Folder, Services));
    }
    // Builds the text by which the window names a device: the path of its node, a dash, and the
    // description, such as "UART (serial8250)". The dialog, the tooltip and the box are all
    // compared with it.
    QString Line(const QString& Node, const char* Description) const
    {
        return Fake.NodePath(Node) + QStringLiteral(" — ") + QString::fromUtf8(Description);
    }
    // Reads the file anew at each call, so it can be asked again and again inside WaitUntil.
    QByteArray Log() const { return FileBytes(LogPath); }
    QByteArray Screen() const { return ScreenBytes(*Form->Memo1); }
    // Opens Com1, then takes the device away as an unplug does: links first, then the pty.
    void OpenThenUnplug(TPty& Pty, const QString& Node, const QString& ById = QString())
    {
        Create();
        Form->sbOpen->click();
        // A failed ASSERT leaves only this method, so callers wrap it in ASSERT_NO_FATAL_FAILURE
        // to stop the test as well.
        ASSERT_TRUE(Form->Comm1->IsOpen()) << Boxes.join(QLatin1Char('|')).toStdString();
        Fake.Unplug(Node, ById);
        // Closing the master hangs up the slave that the window holds open. The node is gone by
        // then, so the window cannot find the old one still in place.
        Pty.CloseMaster();
        // The wait ends once the path watch exists. From then on a test can put a spy on it, and a
        // device plugged in next is not missed.
        ASSERT_TRUE(WaitUntil([&] { return Form->Session->PortWatch()->PathWatch() != nullptr; }));
    }
    // Runs the event loop until Watch has told of a change and the window has looked at it.
    static void AfterChange(QSignalSpy& Spy)
    {
        // The spy must be made before the change it is to see, or the signal may already have
        // passed.
        ASSERT_TRUE(WaitUntil([&] { return Spy.count() > 0; }));
        // The pause gives the window time to act on the change, so a port that is still closed
        // afterwards was left closed, not just not looked at yet.
        QTest::qWait(50);
    }

    // Declared first and so destroyed after the other members; the settings and the log lie in its
    // folder.
    TFakeDevices Fake;
    QString LogPath;
    TBoxes Recorder;
    QPointer<TTermForm> Form;
    QStringList Errors;
    QStringList Boxes;
};

// Binds Com3 to the Arduino in the dialog, then starts a second window from the same settings file
// and lets it open the port.
TEST_F(AdapterWindow, DialogNamesTheAdapterAndABindingOutlastsTheWindow)
{
    TPty First;
    TPty Second;
    Fake.AddUsbSerial(QStringLiteral("ttyUSB0"), QStringLiteral("1-1"), Ftdi);
    Fake.AddAcm(QStringLiteral("ttyACM0"), QStringLiteral("1-2"), Arduino);
    Fake.Plug(QStringLiteral("ttyUSB0"), First.SlavePath(), FtdiById);
    Fake.Plug(QStringLiteral("ttyACM0"), Second.SlavePath(), ArduinoById);
    Create();
    QStringList Shown;
    QStringList Items;
    // The dialog is modal, so trigger() below returns only when it has closed. The callback must
    // be in place before that, and fills both lists while the dialog is open.
    WhenModal<TdlgParams>([&](TdlgParams* D) {
        // Items 0 and 2 are Com1 and Com3. With two devices present, Com1 stands for the first and
        // Com3 for none, hence "brak urządzenia".
        for (int Item : {0, 2}) {
            D->cbPort->setCurrentIndex(Item);
            Shown << D->lblDevicePath->toolTip();
        }
        for (int I = 0; I < D->cbAdapter->count(); ++I)
            Items << D->cbAdapter->itemText(I);
        // Entry 0 means no change and entry 1 is the FTDI, so 2 is the Arduino. Com3 is still the
        // chosen port, and its device line must follow the new binding before OK is pressed.
        D->cbAdapter->setCurrentIndex(2);
        Shown << D->lblDevicePath->toolTip();
        D->OKBtn->click();
    });
    Form->Port1->trigger();
    const QString UsbLine = Line(QStringLiteral("ttyUSB0"), "FTDI FT232R USB UART, nr A9XYZ");
    const QString AcmLine = Line(QStringLiteral("ttyACM0"), "Arduino (www.arduino.cc) Arduino Uno, nr 7573530323");
    EXPECT_EQ(Shown, (QStringList{UsbLine, QStringLiteral("brak urządzenia"), AcmLine}));
    EXPECT_EQ(Items, (QStringList{QStringLiteral("bez zmian"),
                                  QStringLiteral("FTDI FT232R USB UART, nr A9XYZ (%1)").arg(Fake.NodePath(QStringLiteral("ttyUSB0"))),
                                  QStringLiteral("Arduino (www.arduino.cc) Arduino Uno, nr 7573530323 (%1)")
                                      .arg(Fake.NodePath(QStringLiteral("ttyACM0")))}));
    // The link by id is stored, not the node ttyACM0, because the link keeps naming the same
    // adapter when the node gets another number.
    EXPECT_EQ(TIniFile(SettingsIn(Fake.Folder)).ReadString(QStringLiteral("Porty"), QStringLiteral("Com3"), QByteArray()),
              QFile::encodeName(Fake.ByIdPath(ArduinoById)));
    EXPECT_TRUE(Errors.isEmpty());
    // With the first window gone, the second can know the binding only from the settings file.
    delete Form;

    // The next start opens Com3 on the bound adapter, whatever order the nodes now have.
    Create();
    // The port chosen in the dialog was kept as well, not only its binding.
    EXPECT_EQ(Form->Comm1->DeviceName(), QStringLiteral("Com3"));
    Form->sbOpen->click();
    ASSERT_TRUE(Form->Comm1->IsOpen()) << Boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Form->Comm1->DevicePath(), Fake.ByIdPath(ArduinoById));
    EXPECT_EQ(Form->Comm1->Write("3", 1), 1);
    // The byte arriving at this master proves which pty was opened, beyond the path that the port
    // reports.
    EXPECT_EQ(Second.Receive(1), QByteArray("3"));
}

TEST_F(AdapterWindow, PortPanelTellsTheOpenAdapterInItsTooltip)
{
    TPty Pty;
    Fake.AddUsbSerial(QStringLiteral("ttyUSB0"), QStringLiteral("1-1"), Ftdi);
    Fake.Plug(QStringLiteral("ttyUSB0"), Pty.SlavePath(), FtdiById);
    Create();
    // The text of the panel must not change on opening; the adapter shows only in the tooltip.
    const QString Before = Form->StatusPanels[0]->text();
    EXPECT_EQ(Form->StatusPanels[0]->toolTip(), QString());
    Form->sbOpen->click();
    ASSERT_TRUE(Form->Comm1->IsOpen());
    EXPECT_EQ(Form->StatusPanels[0]->toolTip(), Line(QStringLiteral("ttyUSB0"), "FTDI FT232R USB UART, nr A9XYZ"));
    EXPECT_EQ(Form->StatusPanels[0]->text(), Before);
    // The button works both ways: this second click closes the port, and the tooltip has to go
    // with it.
    Form->sbOpen->click();
    EXPECT_EQ(Form->StatusPanels[0]->toolTip(), QString());
}

TEST_F(AdapterWindow, BusyPortNamesTheProgramThatHoldsIt)
{
    TPty Pty;
    Fake.AddUsbSerial(QStringLiteral("ttyUSB0"), QStringLiteral("1-1"), Ftdi);
    Fake.Plug(QStringLiteral("ttyUSB0"), Pty.SlavePath(), FtdiById);
    QProcess Holder;
    Holder.start(QStringLiteral(PORT_HOLDER), {QStringLiteral("lock"), Pty.SlavePath()});
    // The helper reports that it is ready; opening the port earlier could find it still free.
    ASSERT_TRUE(Holder.waitForReadyRead(10000));
    ASSERT_EQ(Holder.readAll(), QByteArray("ready\n"));
    // Taken while the helper runs, because QProcess gives 0 once it has ended.
    const qint64 Pid = Holder.processId();
    Create();
    Form->sbOpen->click();
    // The helper is ended before the checks, so a failed one cannot leave the test with it still
    // running.
    Holder.closeWriteChannel();
    Holder.waitForFinished(10000);
    EXPECT_FALSE(Form->Comm1->IsOpen());
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Boxes[0].toStdString(),
              (ThreeLines + QStringLiteral("Port zajęty przez: port_holder (PID %1)").arg(Pid)).toStdString());
}

struct TMissingCase {
    const char* Name;
    bool Adapters;
};

// gtest finds this overload by its name and prints the case's name instead of the raw bytes of the
// struct.
void PrintTo(const TMissingCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// beside the one AdapterWindow already has.
class MissingPort : public AdapterWindow, public testing::WithParamInterface<TMissingCase> {};

TEST_P(MissingPort, BoxListsWhatIsPresentWithItsComName)
{
    TPty First;
    TPty Second;
    // Nothing is ever made at this path, so the binding of Com1 leads nowhere in both cases.
    const QString Missing = Fake.Folder.filePath(QStringLiteral("usb-gone"));
    QString Present = QStringLiteral("Nie znaleziono żadnego portu szeregowego.");
    if (GetParam().Adapters) {
        Fake.AddUsbSerial(QStringLiteral("ttyUSB0"), QStringLiteral("1-1"), Ftdi);
        Fake.AddAcm(QStringLiteral("ttyACM0"), QStringLiteral("1-2"), Arduino);
        Fake.AddUart(QStringLiteral("ttyS0"), QStringLiteral("serial8250"), 4);
        Fake.Plug(QStringLiteral("ttyUSB0"), First.SlavePath(), FtdiById);
        Fake.Plug(QStringLiteral("ttyACM0"), Second.SlavePath(), ArduinoById);
        // Any character device will do here, since this port is only listed and not opened.
        Fake.Plug(QStringLiteral("ttyS0"), QStringLiteral("/dev/null"));
        // Com1 bound to what is gone, Com4 to the FTDI; Com2 and Com3 take the second and third
        // device present, Com5 the fourth, which is not there.
        Present = Line(QStringLiteral("ttyUSB0"), "FTDI FT232R USB UART, nr A9XYZ").prepend(QStringLiteral("Com4: "))
                  + QStringLiteral("\nCom2: ") + Line(QStringLiteral("ttyACM0"), "Arduino (www.arduino.cc) Arduino Uno, nr 7573530323")
                  + QStringLiteral("\nCom3: ") + Line(QStringLiteral("ttyS0"), "UART (serial8250)");
    }
    // Com4 is bound in both cases. Without adapters its link does not exist either, and the box
    // must then say that no port was found instead of listing it.
    WriteSettings("Com1=" + QFile::encodeName(Missing) + "\nCom4=" + QFile::encodeName(Fake.ByIdPath(FtdiById)) + "\n");
    Create();
    Form->sbOpen->click();
    EXPECT_FALSE(Form->Comm1->IsOpen());
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Boxes[0].toStdString(),
              (ThreeLines + QStringLiteral("Brak urządzenia %1.\n").arg(Missing) + Present).toStdString());
}

// The empty first argument leaves out the prefix, so the names end in /AdaptersPresent and
// /NonePresent.
INSTANTIATE_TEST_SUITE_P(, MissingPort,
                         testing::Values(TMissingCase{"AdaptersPresent", true}, TMissingCase{"NonePresent", false}),
                         [](const testing::TestParamInfo<TMissingCase>& I) { return std::string(I.param.Name); });

// What the box finds out about a port that would not open, after its three lines.
enum class TDiagnosis { BoundComName, PlainFile, Folder, StaleExclusiveMark };

struct TDiagnosisCase {
    const char* Name;
    TDiagnosis Kind;
};

void PrintTo(const TDiagnosisCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class Diagnosis : public AdapterWindow, public testing::WithParamInterface<TDiagnosisCase> {};

// Each case prepares what Com1 is bound to and puts the lines expected after the three fixed ones
// in Found. The common end opens Com1 and compares the whole box.
TEST_P(Diagnosis, BoxSaysWhatItFound)
{
    TPty First;
    TPty Second;
    QString Port;
    QStringList Found;
    switch (GetParam().Kind) {
    case TDiagnosis::BoundComName: {
        // Com3 is bound to the Arduino, which Com2 would also reach by counting the devices present.
        Fake.AddUsbSerial(QStringLiteral("ttyUSB0"), QStringLiteral("1-1"), Ftdi);
        Fake.AddAcm(QStringLiteral("ttyACM0"), QStringLiteral("1-2"), Arduino);
        Fake.Plug(QStringLiteral("ttyUSB0"), First.SlavePath(), FtdiById);
        Fake.Plug(QStringLiteral("ttyACM0"), Second.SlavePath(), ArduinoById);
        Port = Fake.Folder.filePath(QStringLiteral("usb-gone"));
        WriteSettings("Com1=" + QFile::encodeName(Port) + "\nCom3=" + QFile::encodeName(Fake.ByIdPath(ArduinoById)) + "\n");
        // The FTDI stands without a Com name, because Com1, which would reach it by counting, is
        // bound elsewhere. The Arduino is listed under Com3, its binding, and not under Com2 as
        // well.
        Found << QStringLiteral("Brak urządzenia %1.").arg(Port)
              << Line(QStringLiteral("ttyUSB0"), "FTDI FT232R USB UART, nr A9XYZ")
              << QStringLiteral("Com3: ") + Line(QStringLiteral("ttyACM0"), "Arduino (www.arduino.cc) Arduino Uno, nr 7573530323");
        break;
    }
    case TDiagnosis::PlainFile: {
        Port = Fake.Folder.filePath(QStringLiteral("notes.txt"));
        QFile File(Port);
        // Opening creates the file. It has to exist, or the box would report a missing device
        // instead.
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        Found << QStringLiteral("%1 to nie jest urządzenie znakowe, tylko zwykły plik.").arg(Port);
        break;
    }
    case TDiagnosis::Folder:
        Port = Fake.Folder.path();
        Found << QStringLiteral("%1 to nie jest urządzenie znakowe, tylko folder.").arg(Port);
        break;
    case TDiagnosis::StaleExclusiveMark: {
        // A program marked the pty exclusive and ended: the mark outlives it, and nobody holds it.
        Port = First.SlavePath();
        const int Fd = open(QFile::encodeName(Port).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(Fd, 0);
        // After TIOCEXCL further opens fail with EBUSY, except for a process with CAP_SYS_ADMIN.
        // The mark belongs to the terminal, which the master in First keeps alive after the
        // descriptor is closed.
        ASSERT_EQ(ioctl(Fd, TIOCEXCL), 0);
        close(Fd);
        // The text speaks only of this user's programs, because the descriptors of other users'
        // processes cannot be read from /proc without privileges.
        Found << QStringLiteral("Urządzenie %1 jest zablokowane do wyłącznego użytku, choć nie trzyma go żaden "
                                "program tego użytkownika (może program administratora lub innego użytkownika).")
                     .arg(Port)
              << QStringLiteral("Zamknij program, który go używa, albo sprawdź, kto go trzyma: sudo fuser -v %1 "
                                "lub sudo lsof %1.")
                     .arg(Port);
        break;
    }
    }
    // BoundComName has already written its settings with a second binding, which this call would
    // wipe out.
    if (GetParam().Kind != TDiagnosis::BoundComName)
        WriteSettings("Com1=" + QFile::encodeName(Port) + "\n");
    Create();
    Form->sbOpen->click();
    EXPECT_FALSE(Form->Comm1->IsOpen());
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Boxes[0].toStdString(), (ThreeLines + Found.join(QLatin1Char('\n'))).toStdString());
}

INSTANTIATE_TEST_SUITE_P(, Diagnosis,
                         testing::Values(TDiagnosisCase{"BoundComName", TDiagnosis::BoundComName},
                                         TDiagnosisCase{"PlainFile", TDiagnosis::PlainFile},
                                         TDiagnosisCase{"Folder", TDiagnosis::Folder},
                                         TDiagnosisCase{"StaleExclusiveMark", TDiagnosis::StaleExclusiveMark}),
                         [](const testing::TestParamInfo<TDiagnosisCase>& I) { return std::string(I.param.Name); });

// The adapter comes back under another number: the port opens there by itself, says so, and the
// bytes of the new node reach the screen and the log. Another adapter under the old name first
// is not opened.
TEST_F(AdapterWindow, LostAdapterIsOpenedAgainUnderAnotherNameAndOnlyIt)
{
    auto First = std::make_unique<TPty>();
    Fake.AddUsbSerial(QStringLiteral("ttyUSB0"), QStringLiteral("1-1"), Ftdi);
    Fake.Plug(QStringLiteral("ttyUSB0"), First->SlavePath(), FtdiById);
    ASSERT_NO_FATAL_FAILURE(OpenThenUnplug(*First, QStringLiteral("ttyUSB0"), FtdiById));
    // This watch exists where sysfs told enough to know the adapter again; without sysfs it stays
    // null, as the next test checks.
    ASSERT_NE(Form->Session->PortWatch()->AdapterWatch(), nullptr);

    // Waiting costs nothing while nothing changes.
    const double Start = CpuSeconds();
    QTest::qWait(300);
    // This counts processor time, not elapsed time: a busy loop would use up about 0.3 s during
    // the wait.
    EXPECT_LT(CpuSeconds() - Start, 0.1);

    TPty Other;
    QSignalSpy OtherSeen(Form->Session->PortWatch()->AdapterWatch(), &TPathWatch::Changed);
    // The node name, ids and product are those of the lost adapter; the serial number and the USB
    // port differ.
    Fake.AddUsbSerial(QStringLiteral("ttyUSB0"), QStringLiteral("1-3"), OtherFtdi);
    Fake.Plug(QStringLiteral("ttyUSB0"), Other.SlavePath(), OtherById);
    ASSERT_NO_FATAL_FAILURE(AfterChange(OtherSeen));
    EXPECT_FALSE(Form->Comm1->IsOpen());

    TPty Back;
    // The lost adapter returns to its USB port, but ttyUSB0 is taken by now, so it becomes
    // ttyUSB1. Its link by id has the same name as before.
    Fake.AddUsbSerial(QStringLiteral("ttyUSB1"), QStringLiteral("1-1"), Ftdi);
    Fake.Plug(QStringLiteral("ttyUSB1"), Back.SlavePath(), FtdiById);
    ASSERT_TRUE(WaitUntil([&] { return Form->Comm1->IsOpen(); }));
    // The port keeps the name it was opened under, although its node is now another one.
    EXPECT_EQ(Form->Comm1->DeviceName(), QStringLiteral("Com1"));
    EXPECT_TRUE(Form->mnuStart->isChecked());
    // The time cannot be known beforehand and is matched by its digits. The path is escaped, so
    // that dots and other signs in it stand for themselves.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Varkolen – Com1: port otwarty ponownie o \\d\\d:\\d\\d:\\d\\d jako ")
                                   + QRegularExpression::escape(Fake.NodePath(QStringLiteral("ttyUSB1"))) + QLatin1Char('$'))
                    .match(Form->windowTitle())
                    .hasMatch())
        << Form->windowTitle().toStdString();
    EXPECT_EQ(Form->StatusPanels[0]->toolTip(), Line(QStringLiteral("ttyUSB1"), "FTDI FT232R USB UART, nr A9XYZ"));
    Back.Send("z powrotem\r\n");
    // The exact comparison also shows that losing the device and opening it again put nothing of
    // their own into the log.
    ASSERT_TRUE(WaitUntil([&] { return Log() == "z powrotem\r\n"; })) << Log().toStdString();
    EXPECT_TRUE(Screen().contains("z powrotem"));
    EXPECT_TRUE(Errors.isEmpty());
    EXPECT_TRUE(Boxes.isEmpty());
    // Com1 still means what it meant: the first device present, here the other adapter.
    Form->sbOpen->click();
    // The click before this one closed the port on ttyUSB1. This one opens Com1 afresh, which
    // counts the devices present again and so arrives at ttyUSB0.
    Form->sbOpen->click();
    ASSERT_TRUE(Form->Comm1->IsOpen());
    EXPECT_EQ(Form->Comm1->DevicePath(), Fake.NodePath(QStringLiteral("ttyUSB0")));
}

// Without sysfs (no serial number known), the port waits for its own path. A link that stays while
// the node behind it goes and comes back opens the port again.
TEST_F(AdapterWindow, LinkThatStaysWhileItsNodeComesBackReopens)
{
    TPty First;
    Fake.Plug(QStringLiteral("ttyUSB0"), First.SlavePath(), FtdiById);
    WriteSettings("Com1=" + QFile::encodeName(Fake.ByIdPath(FtdiById)) + "\n");
    // No link name is passed, so only the node goes and the link by id stays behind, leading
    // nowhere.
    ASSERT_NO_FATAL_FAILURE(OpenThenUnplug(First, QStringLiteral("ttyUSB0")));
    EXPECT_EQ(Form->Session->PortWatch()->AdapterWatch(), nullptr);
    TPty Second;
    // The link is not made again: the old one now leads to the second pty.
    Fake.Plug(QStringLiteral("ttyUSB0"), Second.SlavePath());
    ASSERT_TRUE(WaitUntil([&] { return Form->Comm1->IsOpen(); }));
    // The port is opened through its bound link, not through the node behind it.
    EXPECT_EQ(Form->Comm1->DevicePath(), Fake.ByIdPath(FtdiById));
    Second.Send("ten sam link");
    ASSERT_TRUE(WaitUntil([&] { return Log() == "ten sam link"; })) << Log().toStdString();
}

// Com1 without a binding stands for the first device present: another device in its place is
// not the one the port lost.
TEST_F(AdapterWindow, ComNameThatNowStandsForAnotherDeviceIsNotOpened)
{
    TPty First;
    Fake.Plug(QStringLiteral("ttyUSB0"), First.SlavePath());
    ASSERT_NO_FATAL_FAILURE(OpenThenUnplug(First, QStringLiteral("ttyUSB0")));
    QSignalSpy Seen(Form->Session->PortWatch()->PathWatch(), &TPathWatch::Changed);
    TPty Other;
    // With ttyUSB0 gone this is the only device present, so Com1 taken by counting would now mean
    // this one.
    Fake.Plug(QStringLiteral("ttyACM0"), Other.SlavePath());
    ASSERT_NO_FATAL_FAILURE(AfterChange(Seen));
    EXPECT_FALSE(Form->Comm1->IsOpen());
    TPty Back;
    // With both nodes present the port must go back to the path it lost.
    Fake.Plug(QStringLiteral("ttyUSB0"), Back.SlavePath());
    ASSERT_TRUE(WaitUntil([&] { return Form->Comm1->IsOpen(); }));
    EXPECT_EQ(Form->Comm1->DevicePath(), Fake.NodePath(QStringLiteral("ttyUSB0")));
}

// An adapter without a serial number (a CH340 in USB port 1-2) is lost; what comes next is opened
// only where it is the same kind in the same USB port, under whatever name. Anything else is
// left alone and named in the title, and the lost one, when it comes after, is opened.
struct TArrivalCase {
    const char* Name;
    TUsbIds Ids;
    // Place in the USB tree, such as 1-2. Together with the ids it stands in for the missing
    // serial number.
    const char* UsbPort;
    const char* Node;
    // True where ids and USB port both equal those of the lost adapter; the node name plays no
    // part in it.
    bool Reopened;
    const char* Came; // the title's words for what came, where it is not opened
};

void PrintTo(const TArrivalCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class AdapterArrival : public AdapterWindow, public testing::WithParamInterface<TArrivalCase> {};

// Loses a CH340 on port 1-2, then lets the adapter of the case arrive. The test either ends with
// the port open on it, or checks that it was left alone and brings the lost one back.
TEST_P(AdapterArrival, AdapterWithoutASerialNumberIsKnownByItsIdsAndUsbPort)
{
    const TArrivalCase& Case = GetParam();
    const QString Node = QLatin1String(Case.Node);
    TPty First;
    Fake.AddUsbSerial(QStringLiteral("ttyUSB0"), QStringLiteral("1-2"), Ch340);
    Fake.Plug(QStringLiteral("ttyUSB0"), First.SlavePath());
    ASSERT_NO_FATAL_FAILURE(OpenThenUnplug(First, QStringLiteral("ttyUSB0")));
    ASSERT_NE(Form->Session->PortWatch()->AdapterWatch(), nullptr);

    // This pty keeps the terminal settings the kernel gives it, with echo on, which the ECHO check
    // below depends on.
    TPty Came(TPty::KernelDefaults);
    QSignalSpy Seen(Form->Session->PortWatch()->PathWatch(), &TPathWatch::Changed);
    Fake.AddUsbSerial(Node, QLatin1String(Case.UsbPort), Case.Ids);
    Fake.Plug(Node, Came.SlavePath());
    if (Case.Reopened) {
        ASSERT_TRUE(WaitUntil([&] { return Form->Comm1->IsOpen(); })) << Form->windowTitle().toStdString();
        // The title names the node only when it is a new one: nothing follows the time for
        // ttyUSB0, while " jako " and the path follow it for ttyUSB1.
        const QString As = Node == QLatin1String("ttyUSB0") ? QString() : QStringLiteral(" jako ") + Fake.NodePath(Node);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^Varkolen – Com1: port otwarty ponownie o \\d\\d:\\d\\d:\\d\\d")
                                       + QRegularExpression::escape(As) + QLatin1Char('$'))
                        .match(Form->windowTitle())
                        .hasMatch())
            << Form->windowTitle().toStdString();
        Came.Send("ten sam");
        ASSERT_TRUE(WaitUntil([&] { return Log() == "ten sam"; })) << Log().toStdString();
        // The lost adapter is back; what follows concerns only arrivals that must be left alone.
        return;
    }
    ASSERT_NO_FATAL_FAILURE(AfterChange(Seen));
    EXPECT_FALSE(Form->Comm1->IsOpen());
    termios Settings{};
    // On Linux the master reports the settings of its slave side, so the line can be examined
    // without opening the slave.
    ASSERT_EQ(tcgetattr(Came.Master(), &Settings), 0);
    EXPECT_TRUE(Settings.c_lflag & ECHO) << "the window made the other adapter's line raw";
    // The parts are escaped because their brackets would otherwise form groups. The title gives
    // both identities: for the same kind in another USB port they differ only in 1-3 against 1-2.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Varkolen – Com1: utracono urządzenie o \\d\\d:\\d\\d:\\d\\d; pod ")
                                   + QRegularExpression::escape(Fake.NodePath(QStringLiteral("ttyUSB0")))
                                   + QRegularExpression::escape(QStringLiteral(" jest teraz inny adapter (%1), więc nie "
                                                                               "jest otwierany: port czeka na swój "
                                                                               "(1a86:7523, USB 1-2)")
                                                                    .arg(QLatin1String(Case.Came)))
                                   + QLatin1Char('$'))
                    .match(Form->windowTitle())
                    .hasMatch())
        << Form->windowTitle().toStdString();

    // The lost one comes after, under the next name.
    TPty Back;
    // The refused adapter still holds ttyUSB0, so the lost one comes back as ttyUSB1, with its old
    // ids and USB port 1-2.
    Fake.AddUsbSerial(QStringLiteral("ttyUSB1"), QStringLiteral("1-2"), Ch340);
    Fake.Plug(QStringLiteral("ttyUSB1"), Back.SlavePath());
    ASSERT_TRUE(WaitUntil([&] { return Form->Comm1->IsOpen(); })) << Form->windowTitle().toStdString();
    // One path lies in the fake tree and the other is the pty itself, so they are compared as
    // devices and not as text.
    EXPECT_TRUE(SameDevice(Form->Comm1->DevicePath(), Back.SlavePath()));
    Back.Send("wreszcie");
    ASSERT_TRUE(WaitUntil([&] { return Log() == "wreszcie"; })) << Log().toStdString();
    EXPECT_TRUE(Errors.isEmpty());
    EXPECT_TRUE(Boxes.isEmpty());
}

// The second case needs the USB port to be checked, as the ids alone would match. The last one
// shows that a new node name does not hinder the reopening.
INSTANTIATE_TEST_SUITE_P(
    , AdapterArrival,
    testing::Values(TArrivalCase{"AnotherKindAtTheOldName", Pl2303, "1-3", "ttyUSB0", false, "067b:2303, USB 1-3"},
                    TArrivalCase{"SameKindInAnotherUsbPort", Ch340, "1-3", "ttyUSB0", false, "1a86:7523, USB 1-3"},
                    TArrivalCase{"SameOneBack", Ch340, "1-2", "ttyUSB0", true, ""},
                    TArrivalCase{"SameOneBackUnderAnotherName", Ch340, "1-2", "ttyUSB1", true, ""}),
    [](const testing::TestParamInfo<TArrivalCase>& I) { return std::string(I.param.Name); });

} // namespace
