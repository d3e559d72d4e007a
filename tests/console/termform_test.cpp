// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The console window: its start-up state, size, port control with its messages, the status bar,
// the mode and echo commands, clearing, shortcuts and closing.
#include "console/main.h"
#include "dialogs/PlacesOpenDialog.h"
#include "ipc/IPCThrd.h"
#include "ui/MessageBoxes.h"
#include "screen/ScreenText.h"
#include "session/MacroJob.h"
#include "session/Transmitter.h"
#include "support/FakeDevices.h"
#include "support/Modal.h"
#include "support/TestSupport.h"
#include "support/WindowGlobals.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <grp.h>
#include <memory>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// ExpectClosedControls compares sbOpen's tool tip with OpenHint, and the pty test compares it with
// CloseHint. Both name Alt+O because the same command opens and closes the port.
const QString OpenHint = QStringLiteral("Otwórz port (Alt+O)");
const QString CloseHint = QStringLiteral("Zamknij port (Alt+O)");

// Each test calls Create itself rather than SetUp doing it, because a test may first have to map
// Com1 in the folder's settings, swap the services or change the environment. The window finds all
// that in place when it is built.
class TermFormTest : public testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs without its folder.
    void SetUp() override
    {
        ASSERT_TRUE(Folder.isValid());
    }
    // Form is null if the test deleted the window, the window went by itself or its constructor
    // threw, and deleting null does nothing. Otherwise the window goes here, while Boxes and
    // Answer, which its message handler uses, still exist.
    void TearDown() override { delete Form; }
    // The window's message boxes are noted in Boxes and get Answer.
    void Create(const TServices& Services = TServices())
    {
        // The test's own services go in first and the message handler is replaced afterwards, so a
        // handler passed in Services would not be used.
        TServices Noted = ServicesIn(Folder, Services);
        // The handler reads Answer when a box appears, so a test may set it after Create. For a
        // question, true means yes.
        Noted.Boxes.Message = [this](const TShownBox& Box) {
            Boxes.append(Box);
            return Answer;
        };
        // If the constructor throws, this assignment does not happen and Form stays null.
        Form = new TTermForm(Noted);
    }
    // Qt matches a window's shortcuts while that window is active, so tests that send Alt+O, F5 or
    // Alt+F1 call this first.
    void ShowActive()
    {
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form));
    }
    // Panel 0 holds the port's settings, 1 whether it is open, 2 the echo state and 3 the display
    // mode. Panel 5 is empty at the first start.
    QString Panel(int N) const { return Form->StatusPanels[N]->text(); }
    // Every control that follows the port's state must agree, whether the port was never opened,
    // failed to open, was closed or lost its device. Panel 0 is left out because its text depends
    // on the settings of each test.
    void ExpectClosedControls()
    {
        EXPECT_FALSE(Form->Comm1->IsOpen());
        EXPECT_FALSE(Form->mnuStart->isChecked());
        EXPECT_FALSE(Form->sbOpen->isChecked());
        EXPECT_EQ(Form->sbOpen->toolTip(), OpenHint);
        EXPECT_EQ(Panel(1), QStringLiteral("Zamknięty"));
        EXPECT_TRUE(Form->Port1->isEnabled());
        EXPECT_TRUE(Form->SpeedButton2->isEnabled());
    }

    QTemporaryDir Folder;
    // A QPointer turns null when the window is destroyed, which lets a test wait for the window to
    // go and keeps TearDown from deleting it twice.
    QPointer<TTermForm> Form;
    // Boxes are kept in the order shown, so an empty list proves that the window asked and
    // reported nothing.
    QList<TShownBox> Boxes;
    // The default refuses, so a question that a test did not expect cannot switch anything on.
    bool Answer = false;
};

TEST_F(TermFormTest, FirstStartShowsAsciiAndAClosedPort)
{
    Create();
    EXPECT_TRUE(Form->mnuAscii->isChecked());
    EXPECT_TRUE(Form->sbASCII->isChecked());
    EXPECT_FALSE(Form->sbHEX->isChecked());
    EXPECT_FALSE(Form->sbFAST->isChecked());
    EXPECT_EQ(Panel(0), QStringLiteral("Com1:2400:8:n:1"));
    EXPECT_EQ(Panel(2), QStringLiteral("Echo wyłączone"));
    EXPECT_EQ(Panel(3), QStringLiteral("ASCII"));
    EXPECT_EQ(Panel(5), QString());
    ExpectClosedControls();
    // Setting the start mode adds no line, unlike a mode command given later, which adds a blank
    // one.
    EXPECT_EQ(Form->Memo1->Model().LineCount(), 0);
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Varkolen"));
    // The global TermForm must point at the window while it lives; the closing test checks that it
    // is null again afterwards.
    EXPECT_EQ(TermForm, Form.data());
}

TEST_F(TermFormTest, WindowMarksItsCopyRunningUntilItIsDestroyed)
{
    EXPECT_EQ(ProbeOtherInstance(), 0);
    Create();
    // The probe sees the marker even though the window belongs to this same process.
    EXPECT_EQ(ProbeOtherInstance(), 1);
    delete Form;
    EXPECT_EQ(ProbeOtherInstance(), 0);
}

TEST_F(TermFormTest, WindowWithoutItsMarkerIsNotMade)
{
    // No folder can take the marker: no runtime folder, a cache folder that is a plain file, and a
    // temporary folder that is missing.
    const QByteArray Runtime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray Cache = qgetenv("XDG_CACHE_HOME");
    const QByteArray Temp = qgetenv("TMPDIR");
    // qgetenv returns an empty array both for an unset variable and for an empty one, so this flag
    // decides whether TMPDIR is put back or removed.
    const bool TempSet = qEnvironmentVariableIsSet("TMPDIR");
    const QString Plain = Folder.filePath(QStringLiteral("plain"));
    // The temporary QFile creates an empty file and closes it at the end of the statement. No
    // folder can be made beneath a plain file, so the cache path fails.
    QFile(Plain).open(QIODevice::WriteOnly);
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(Plain));
    qputenv("TMPDIR", QFile::encodeName(Folder.filePath(QStringLiteral("missing"))));
    try {
        Create();
        ADD_FAILURE() << "the window was made";
    } catch (const Exception& E) {
        // Just the start is compared, because what follows the bracket depends on the failure.
        EXPECT_TRUE(E.Message().startsWith(QStringLiteral("Error creating shared memory CLIENT_DIRECTORY (")));
    }
    qputenv("XDG_RUNTIME_DIR", Runtime);
    qputenv("XDG_CACHE_HOME", Cache);
    if (TempSet)
        qputenv("TMPDIR", Temp);
    else
        qunsetenv("TMPDIR");
    // A constructor that throws must not leave the global pointing at a window that was never
    // finished.
    EXPECT_EQ(TermForm, nullptr);
}

TEST_F(TermFormTest, MacroArraysHoldTheCommandsOfEachMacroNumber)
{
    Create();
    // Index, label and shortcut count from 0 but Tag counts from 1: for N = 3 the tag is 4, the
    // button reads 3 and the shortcut is Alt+3.
    for (int N = 0; N < 10; ++N) {
        EXPECT_EQ(Form->MacroMenuItems[N]->property("Tag").toInt(), N + 1);
        EXPECT_EQ(Form->MacroButtons[N]->property("Tag").toInt(), N + 1);
        EXPECT_EQ(Form->MacroButtons[N]->text(), QString::number(N));
        // Qt's codes for the digit keys are consecutive, so adding N to Key_0 gives the key for
        // digit N.
        EXPECT_EQ(Form->MacroMenuItems[N]->shortcut(),
                  QKeySequence(Qt::ALT | Qt::Key(Qt::Key_0 + N)));
    }
    EXPECT_EQ(Form->sMakro11->toolTip(), QStringLiteral("Makro 1  (Alt+1)"));
}

TEST_F(TermFormTest, WindowIsAsWideAsTheScreenResolutionSaysAndNoNarrower)
{
    Create();
    // The width is 6.25 inches in whole pixels. Multiplying first matters: 96 * 25 / 4 is 600,
    // while 25 / 4 taken first would round to 6 and give 576.
    const int Expected = Form->logicalDpiX() * 25 / 4;
    if (Form->logicalDpiX() == 96)
        EXPECT_EQ(Expected, 600);
    EXPECT_EQ(Form->width(), Expected);
    EXPECT_EQ(Form->MinTrackWidth, Expected);
    // Half the width is asked for, and the minimum must hold it at the full width.
    Form->resize(Expected / 2, 200);
    EXPECT_EQ(Form->width(), Expected);
}

struct TLeftCase {
    int ScreenWidth, Left, Width, Expected;
};

// gtest finds this by the argument's type and prints the case readably in a failure instead of as
// raw bytes.
void PrintTo(const TLeftCase& C, std::ostream* Out)
{
    *Out << "screen " << C.ScreenWidth << ", left " << C.Left << ", width " << C.Width;
}

class LeftTest : public testing::TestWithParam<TLeftCase> {};

TEST_P(LeftTest, RightEdgeStaysInsideTheScreen)
{
    const TLeftCase& C = GetParam();
    EXPECT_EQ(LeftInsideScreen(C.ScreenWidth, C.Left, C.Width), C.Expected);
}

// A window that fits keeps its place: 424 + 600 just touches 1024. One pixel more and it moves to
// 1024 - 600 - 10 = 414, ten pixels clear of the edge. On a screen narrower than the window the
// result goes negative, 500 - 600 - 10 = -110, and is not raised to 0.
INSTANTIATE_TEST_SUITE_P(Cases, LeftTest,
                         testing::Values(TLeftCase{1024, 500, 600, 414},
                                         TLeftCase{1024, 424, 600, 424},
                                         TLeftCase{1024, 425, 600, 414},
                                         TLeftCase{500, 0, 600, -110}));

TEST_F(TermFormTest, OpeningAMissingPortShowsTheBoxAndLeavesEverythingClosed)
{
    // No serial device present: the box says so after its three lines.
    TFakeDevices NoDevices;
    // The mapped path lies in the test's own folder and is never created, so the open is sure to
    // fail.
    ASSERT_TRUE(MapCom1(SettingsIn(Folder), Folder.filePath(QStringLiteral("no-such-tty"))));
    TServices Services;
    // The port search looks in the fake roots, so serial ports of the machine running the test
    // cannot change the last line of the box.
    Services.Roots = NoDevices.Roots();
    Create(Services);
    ShowActive();
    Form->sbOpen->click();
    ASSERT_EQ(Boxes.size(), 1);
    const TShownBox& Box = Boxes[0];
    EXPECT_EQ(Box.Kind, TBoxKind::Error);
    EXPECT_EQ(Box.Caption, QStringLiteral("Błąd"));
    EXPECT_EQ(Box.Text, QStringLiteral("Błąd otwarcia portu:Com1.\n"
                                       "Port nie istnieje, jest otwarty przez inną aplikację,\n"
                                       "lub zawiera błędną kombinację parametrów.\n"
                                       "Brak urządzenia ") + Folder.filePath(QStringLiteral("no-such-tty"))
                            + QStringLiteral(".\nNie znaleziono żadnego portu szeregowego."));
    // Reading an empty optional is undefined, so the test stops here if the box has no position.
    ASSERT_TRUE(Box.At.has_value());
    EXPECT_EQ(*Box.At, AnchorPoint(Form));
    // The click itself toggles the checkable button, so a failed open has to release it again.
    ExpectClosedControls();
}

// A device node the kernel refuses to open for an unprivileged user (root stands in as nobody):
// the open-failure box gains a line after its three that names the device, and its group where
// that group may read and write it.
struct TRefusedCase {
    const char* Name;
    mode_t Mode;
    // Whether the box is expected to name the node's group, which helps the user just where the
    // mode gives that group read and write.
    bool NamesGroup;
};

void PrintTo(const TRefusedCase& C, std::ostream* Out)
{
    *Out << C.Name;
}

// WithParamInterface adds the parameter without a second testing::Test base, so the case can share
// TermFormTest's fixture.
class RefusedDeviceTest : public TermFormTest, public testing::WithParamInterface<TRefusedCase> {};

TEST_P(RefusedDeviceTest, TheBoxAddsTheAccessLine)
{
    const TRefusedCase& C = GetParam();
    const QString Device = Folder.filePath(QStringLiteral("ttyUSB0"));
    QFile Node(Device);
    // A plain file can stand in for the device node, because the permission check refuses the open
    // before the kind of file matters.
    ASSERT_TRUE(Node.open(QIODevice::WriteOnly));
    Node.close();
    ASSERT_EQ(chmod(QFile::encodeName(Device).constData(), C.Mode), 0);
    // Nobody keeps root's groups when root stands in as nobody: the node goes to a group that
    // neither has (nogroup).
    if (geteuid() == 0)
        ASSERT_EQ(chown(QFile::encodeName(Device).constData(), 0, 65534), 0);
    // QTemporaryDir makes its folder for the owner alone. Other users must be able to pass through
    // it, or the refusal would come from the folder and not from the node's mode.
    ASSERT_EQ(chmod(QFile::encodeName(Folder.path()).constData(), 0755), 0);
    ASSERT_TRUE(MapCom1(SettingsIn(Folder), Device));
    ASSERT_EQ(chmod(QFile::encodeName(SettingsIn(Folder)).constData(), 0644), 0);
    struct stat Info;
    // The group is read after the chown, so the expected text names the group the node ends up
    // with.
    ASSERT_EQ(stat(QFile::encodeName(Device).constData(), &Info), 0);
    const group* Owner = getgrgid(Info.st_gid);
    ASSERT_NE(Owner, nullptr);
    Create();
    ShowActive();
    {
        TUnprivileged Nobody;
        ASSERT_TRUE(Nobody.Ok());
        Form->sbOpen->click();
    }
    const QString Access =
        C.NamesGroup ? QStringLiteral("Brak dostępu do %1: dodaj użytkownika do grupy %2 i zaloguj się ponownie.")
                           .arg(Device, QString::fromLocal8Bit(Owner->gr_name))
                     : QStringLiteral("Brak dostępu do %1.").arg(Device);
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Boxes[0].Text.toStdString(),
              (QStringLiteral("Błąd otwarcia portu:Com1.\n"
                              "Port nie istnieje, jest otwarty przez inną aplikację,\n"
                              "lub zawiera błędną kombinację parametrów.\n") +
               Access)
                  .toStdString());
    ExpectClosedControls();
}

// The owner's bits refuse the owner whatever the group may do, so both modes refuse every
// unprivileged user.
INSTANTIATE_TEST_SUITE_P(Cases, RefusedDeviceTest,
                         testing::Values(TRefusedCase{"group may read and write", 0060, true},
                                         TRefusedCase{"no one may", 0000, false}));

TEST_F(TermFormTest, OpeningAPtyShowsItOpenWithSettingsReadFromTheDevice)
{
    TPty Pty;
    ASSERT_TRUE(MapCom1(SettingsIn(Folder), Pty.SlavePath()));
    Create();
    // A pty keeps 8 data bits and no parity whatever is asked: panel 0 must say what it runs.
    Form->Comm1->SetDatabits(da7);
    // 7 data bits and even parity are asked for so that the settings asked for differ from those
    // the pty runs.
    Form->Comm1->SetParity(paEven);
    Form->sbOpen->click();
    EXPECT_TRUE(Boxes.isEmpty());
    EXPECT_TRUE(Form->Comm1->IsOpen());
    EXPECT_TRUE(Form->mnuStart->isChecked());
    EXPECT_TRUE(Form->sbOpen->isChecked());
    EXPECT_EQ(Form->sbOpen->toolTip(), CloseHint);
    EXPECT_EQ(Panel(1), QStringLiteral("Otwarty"));
    EXPECT_FALSE(Form->Port1->isEnabled());
    EXPECT_FALSE(Form->SpeedButton2->isEnabled());
    EXPECT_EQ(Panel(0), QStringLiteral("Com1:2400:8:n:1"));

    Form->sbOpen->click();
    ExpectClosedControls();
    // Once closed, the panel shows the requested 7:e again, so reading the device's settings back
    // must not overwrite the ones the user chose.
    EXPECT_EQ(Panel(0), QStringLiteral("Com1:2400:7:e:1"));
}

TEST_F(TermFormTest, AltOOpensAndClosesThePortThroughTheMenu)
{
    TPty Pty;
    ASSERT_TRUE(MapCom1(SettingsIn(Folder), Pty.SlavePath()));
    Create();
    ShowActive();
    QTest::keyClick(Form, Qt::Key_O, Qt::AltModifier);
    EXPECT_TRUE(Form->Comm1->IsOpen());
    EXPECT_TRUE(Form->mnuStart->isChecked());
    EXPECT_TRUE(Form->sbOpen->isChecked());
    // The same key closes the port, and it must be closed here because Pty goes at the end of the
    // body, before TearDown deletes the window.
    QTest::keyClick(Form, Qt::Key_O, Qt::AltModifier);
    ExpectClosedControls();
}

TEST_F(TermFormTest, LostDeviceClosesThePortAndSaysSoInTheTitleWithoutABox)
{
    TPty Pty;
    ASSERT_TRUE(MapCom1(SettingsIn(Folder), Pty.SlavePath()));
    Create();
    Form->sbOpen->click();
    ASSERT_TRUE(Form->Comm1->IsOpen());
    // Closing the master hangs up the slave side, as when an adapter is pulled out. The window
    // learns of it through its event loop, hence the wait.
    Pty.CloseMaster();
    ASSERT_TRUE(WaitUntil([&] { return !Form->Comm1->IsOpen(); }));
    ExpectClosedControls();
    EXPECT_TRUE(Form->windowTitle().startsWith(QStringLiteral("Varkolen – Com1: utracono urządzenie o ")))
        << Form->windowTitle().toStdString();
    EXPECT_TRUE(Boxes.isEmpty());
}

TEST_F(TermFormTest, EchoCommandTogglesMenuButtonAndPanelTogether)
{
    Create();
    Form->mnuEcho->trigger();
    EXPECT_TRUE(Form->mnuEcho->isChecked());
    EXPECT_TRUE(Form->sbEcho->isChecked());
    EXPECT_EQ(Panel(2), QStringLiteral("Echo włączone"));
    // Echo goes on through the menu and off through the button, so each control is seen to update
    // the other.
    Form->sbEcho->click();
    EXPECT_FALSE(Form->mnuEcho->isChecked());
    EXPECT_FALSE(Form->sbEcho->isChecked());
    EXPECT_EQ(Panel(2), QStringLiteral("Echo wyłączone"));
}

// StartMode 'H' makes the test press HEX first; any other value leaves the ASCII mode the window
// starts in.
struct TFastCase {
    const char* Name;
    bool ThroughMenu;
    char StartMode;
};

void PrintTo(const TFastCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class FastRefusedTest : public TermFormTest, public testing::WithParamInterface<TFastCase> {};

TEST_P(FastRefusedTest, RefusedFastKeepsTheModeInForce)
{
    Create();
    if (GetParam().StartMode == 'H')
        Form->sbHEX->click();
    // Counted after the switch to HEX, since that command adds a blank line of its own and would
    // spoil the comparison at the end.
    const int Lines = Form->Memo1->Model().LineCount();
    Answer = false;
    if (GetParam().ThroughMenu)
        Form->mnuFast->trigger();
    else
        Form->sbFAST->click();
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Boxes[0].Kind, TBoxKind::Question);
    EXPECT_EQ(Boxes[0].Caption, QStringLiteral("Ostrzeżenie"));
    EXPECT_EQ(Boxes[0].Text.split(QLatin1Char('\n')),
              QStringList({QStringLiteral("Opcja zapisu do pliku log nie została wybrana!"),
                           QStringLiteral("Przychodzące znaki będą gubione."),
                           QStringLiteral("Czy na pewno chcesz ustawić tę opcję?")}));
    EXPECT_EQ(*Boxes[0].At, AnchorPoint(Form));
    const bool Hex = GetParam().StartMode == 'H';
    EXPECT_EQ(Form->mnuAscii->isChecked(), !Hex);
    EXPECT_EQ(Form->mnuHex->isChecked(), Hex);
    EXPECT_FALSE(Form->mnuFast->isChecked());
    EXPECT_EQ(Form->sbASCII->isChecked(), !Hex);
    EXPECT_EQ(Form->sbHEX->isChecked(), Hex);
    // The click has already pressed the FAST button, so a refusal must release it and press the
    // button of the mode in force again.
    EXPECT_FALSE(Form->sbFAST->isChecked());
    EXPECT_EQ(Panel(3), Hex ? QStringLiteral("HEX") : QStringLiteral("ASCII"));
    EXPECT_EQ(Form->Memo1->Model().LineCount(), Lines);
}

INSTANTIATE_TEST_SUITE_P(Cases, FastRefusedTest,
                         testing::Values(TFastCase{"ButtonFromAscii", false, 'A'},
                                         TFastCase{"MenuFromAscii", true, 'A'},
                                         TFastCase{"ButtonFromHex", false, 'H'},
                                         TFastCase{"MenuFromHex", true, 'H'}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(TermFormTest, AcceptedFastSetsTheModeWithoutANewLine)
{
    Create();
    Form->DisplayBlock("abc");
    Answer = true;
    Form->sbFAST->click();
    EXPECT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Form->mnuFast->isChecked());
    EXPECT_TRUE(Form->sbFAST->isChecked());
    EXPECT_FALSE(Form->sbASCII->isChecked());
    EXPECT_EQ(Panel(3), QStringLiteral("FAST"));
    // The one line is the one holding abc; accepting FAST does not start a new line as the ASCII
    // and HEX commands do.
    EXPECT_EQ(Form->Memo1->Model().LineCount(), 1);
}

TEST_F(TermFormTest, FastWithALogFileAsksNothing)
{
    Create();
    // With a log file named, incoming characters are not lost in FAST mode, so there is nothing to
    // warn about.
    Form->Session->SetLogFileName(Folder.filePath(QStringLiteral("fast.log")));
    Form->mnuFast->trigger();
    EXPECT_TRUE(Boxes.isEmpty());
    EXPECT_TRUE(Form->mnuFast->isChecked());
    EXPECT_TRUE(Form->sbFAST->isChecked());
}

// A window asks through the boxes it was handed, not through a box of the process: two windows
// side by side, each answered by its own recorder.
TEST_F(TermFormTest, EachWindowAsksThroughTheBoxesItWasHanded)
{
    Create();
    QTemporaryDir OtherFolder;
    ASSERT_TRUE(OtherFolder.isValid());
    QStringList OtherQuestions;
    TBoxes Other;
    Other.Message = [&OtherQuestions](const TShownBox& Box) {
        OtherQuestions << Box.Text;
        return true;
    };
    // Declared after Other and OtherQuestions, the second window is destroyed before them, so its
    // handler never refers to a list that is gone.
    const auto Second = std::make_unique<TTermForm>(ServicesIn(OtherFolder, Other));
    Second->sbFAST->click();
    EXPECT_TRUE(Second->mnuFast->isChecked());
    EXPECT_EQ(OtherQuestions.size(), 1);
    EXPECT_TRUE(Boxes.isEmpty());
    Form->sbFAST->click();
    // Answer is still false, so this window stays out of FAST although the other one was told yes.
    EXPECT_FALSE(Form->mnuFast->isChecked());
    EXPECT_EQ(Boxes.size(), 1);
    EXPECT_EQ(OtherQuestions.size(), 1);
}

TEST_F(TermFormTest, ModeCommandInForceStillAddsOneBlankLine)
{
    Create();
    Form->DisplayBlock("abc");
    Form->sbASCII->click();
    ASSERT_EQ(Form->Memo1->Model().LineCount(), 2);
    // A blank line is stored as LineWidth spaces and not as an empty array, because the model pads
    // its lines to full width.
    EXPECT_EQ(Form->Memo1->Model().Line(1), QByteArray(LineWidth, ' '));
    EXPECT_TRUE(Form->mnuAscii->isChecked());
    EXPECT_TRUE(Form->sbASCII->isChecked());
    Form->mnuAscii->trigger();
    EXPECT_EQ(Form->Memo1->Model().LineCount(), 3);
    EXPECT_TRUE(Form->mnuAscii->isChecked());
}

TEST_F(TermFormTest, HexCommandChecksHexAndPressesItsButton)
{
    Create();
    Form->mnuHex->trigger();
    EXPECT_TRUE(Form->mnuHex->isChecked());
    EXPECT_FALSE(Form->mnuAscii->isChecked());
    EXPECT_TRUE(Form->sbHEX->isChecked());
    EXPECT_FALSE(Form->sbASCII->isChecked());
    EXPECT_EQ(Panel(3), QStringLiteral("HEX"));
    // The blank line is added even to an empty screen, which takes the count from 0 to 1.
    EXPECT_EQ(Form->Memo1->Model().LineCount(), 1);
}

TEST_F(TermFormTest, F5EmptiesTheScreen)
{
    Create();
    ShowActive();
    Form->DisplayBlock("first\r\nsecond");
    ASSERT_EQ(Form->Memo1->Model().LineCount(), 2);
    QTest::keyClick(Form->Memo1, Qt::Key_F5);
    EXPECT_EQ(Form->Memo1->Model().LineCount(), 0);
    Form->DisplayBlock("x");
    EXPECT_EQ(Form->Memo1->Model().Line(0), QByteArray("x") + QByteArray(LineWidth - 1, ' '));
}

TEST_F(TermFormTest, F1DoesNothing)
{
    Create();
    ShowActive();
    Form->DisplayBlock("keep");
    QSignalSpy Help(Form->Help1, &QAction::triggered);
    // F1 must neither trigger the help action nor count as a typed key, which would pass it on to
    // the key handler.
    QSignalSpy Typed(Form->Memo1, &TScreenText::KeyPressed);
    QTest::keyClick(Form->Memo1, Qt::Key_F1);
    EXPECT_EQ(Help.count(), 0);
    EXPECT_EQ(Typed.count(), 0);
    EXPECT_EQ(Form->Memo1->Model().LineCount(), 1);
    EXPECT_FALSE(Form->Help1->isVisible());
    EXPECT_FALSE(Form->Help1->isEnabled());
}

TEST_F(TermFormTest, AltF1RunsTheLogCommand)
{
    Create();
    ShowActive();
    QSignalSpy Log(Form->mnuLog, &QAction::triggered);
    bool Shown = false;
    // This has to be armed before the key is sent: a modal dialog runs its own event loop, so
    // keyClick does not return until something closes it.
    WhenModal<TPlacesOpenDialog>([&](TPlacesOpenDialog* Dialog) {
        Shown = true;
        Dialog->reject();
    });
    QTest::keyClick(Form->Memo1, Qt::Key_F1, Qt::AltModifier);
    EXPECT_EQ(Log.count(), 1);
    EXPECT_TRUE(Shown);
}

TEST_F(TermFormTest, ClosingTheWindowWithThePortOpenClosesThePort)
{
    TPty Pty;
    ASSERT_TRUE(MapCom1(SettingsIn(Folder), Pty.SlavePath()));
    Create();
    ShowActive();
    Form->sbOpen->click();
    ASSERT_TRUE(Form->Comm1->IsOpen());
    Form->SpeedButton1->click();
    // The window is not gone when click returns, so the test lets events run until the QPointer
    // turns null.
    ASSERT_TRUE(WaitUntil([&] { return Form.isNull(); }));
    EXPECT_TRUE(Boxes.isEmpty());
    EXPECT_EQ(TermForm, nullptr);
    // The device is free again: another component may open it.
    TComm Other;
    Other.SetDeviceName(Pty.SlavePath());
    EXPECT_NO_THROW(Other.Open());
    EXPECT_TRUE(Other.IsOpen());
    Other.Close();
}

TEST_F(TermFormTest, TimerCountsAMacroPauseDown)
{
    Create();
    // The timer runs only while a pause counts: the macro player starts it, and it stops itself
    // when the pause is over, so the idle window never wakes for it.
    const QTimer* Timer = Form->Transmitter->PauseTimer();
    EXPECT_FALSE(Timer->isActive());
    // One step that pauses for 3 ticks and carries no data, so the macro needs no open port.
    const std::vector<TSendStep> Steps{{TSendStep::Pause, {}, 3}};
    ASSERT_TRUE(Form->Transmitter->Submit(std::make_unique<TMacroJob>(Steps)));
    EXPECT_TRUE(Timer->isActive());
    EXPECT_TRUE(WaitUntil([this] { return Form->Transmitter->PauseTicks() == 0; }));
    // Checked with no further wait, so the timer must stop on the very tick that brings the count
    // to 0.
    EXPECT_FALSE(Timer->isActive());
}

TEST_F(TermFormTest, TypedKeyGoesToTheKeyPressHandlerNotToTheScreen)
{
    Create();
    ShowActive();
    QSignalSpy Typed(Form->Memo1, &TScreenText::KeyPressed);
    QTest::keyClicks(Form->Memo1, QStringLiteral("ab"));
    EXPECT_EQ(Typed.count(), 2);
    // Two keys give two signals and no text: the screen shows what DisplayBlock is given, and
    // typing does not write to it directly.
    EXPECT_EQ(Form->Memo1->Model().LineCount(), 0);
}

} // namespace
