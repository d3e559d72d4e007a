// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The modem lines in the window: DTR, RTS, the reset pulses and BREAK from the menu and the panel
// reach the driver, the lamps follow the lines, the flow control keeps its line from the hand, and
// a pty, which has no lines, shows grey lamps and beeps at the commands.
#include "console/main.h"
#include "session/Transmitter.h"
#include "support/Answers.h"
#include "support/ModemDriver.h"
#include "support/ScriptedDevice.h"
#include "support/TestSupport.h"
#include "support/WindowGlobals.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/ioctl.h>

namespace {

// The shared base of the window tests: COM1 is mapped to the slave end of a pty in a temporary
// settings folder, and each test then calls Start and, where it needs a port, Open. Options only
// has a use before Start, since the form is built there with that folder's services. Derived
// fixtures choose the device by filling Devices in their SetUp.
class ModemLinesWindow : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Folder.isValid());
        ASSERT_TRUE(MapCom1(SettingsIn(Folder), Pty.SlavePath()));
    }
    void TearDown() override
    {
        // The form goes here, before the fixture's members are destroyed, because it was built on
        // Said, Folder and the device factory. If Start never ran, the pointer is null and the
        // delete does nothing.
        delete Form;
    }
    void Options(const QByteArray& Lines)
    {
        // Append keeps the COM1 mapping that SetUp wrote. The text reaches the disk when Ini goes
        // out of scope, so it is complete by the time Start builds the form.
        QFile Ini(SettingsIn(Folder));
        ASSERT_TRUE(Ini.open(QIODevice::Append));
        Ini.write("[Opcje]\n" + Lines);
    }
    void Start(TFlowControl Flow = fcNone)
    {
        TServices Services = Said.Services();
        Services.DeviceFactory = Devices;
        Form = new TTermForm(ServicesIn(Folder, Services));
        // The flow control is set while the port is still closed, so that opening it already
        // applies the chosen mode to the lines.
        Form->Comm1->SetFlowControl(Flow);
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form));
    }
    void Open()
    {
        // The same button closes an open port, so this helper expects a closed one. The check
        // follows the click directly: opening does not wait for the event loop.
        Form->sbOpen->click();
        ASSERT_TRUE(Form->Comm1->IsOpen());
    }
    // The lamp of CTS, DSR, DCD or RI by its text.
    QLabel* Lamp(const char* Name) const
    {
        for (QLabel* Lamp : Form->InputLamps)
            if (Lamp->text() == QLatin1String(Name))
                return Lamp;
        // The callers use the result without a check, so a name must be the exact text of a lamp.
        return nullptr;
    }

    TPty Pty;
    QTemporaryDir Folder;
    QPointer<TTermForm> Form;
    TAnswers Said;
    // The device factory the window hands its session (the real backend's when empty).
    TSerialDeviceFactory Devices;
};

// Replaces the device with one that records the line calls as text, such as "TIOCMBIS DTR". Take
// returns the record and empties it, so each expectation covers just the calls since the previous
// Take; Called looks for an entry and leaves it there.
class ModemCommands : public ModemLinesWindow {
protected:
    void SetUp() override
    {
        ModemLinesWindow::SetUp();
        Devices = Driver.Devices();
    }

    TModemDriver Driver;
};

TEST_F(ModemCommands, TogglesFromTheMenuAndThePanelMoveTheLineAndShowIt)
{
    Start();
    Open();
    // With fcNone, opening lowers both lines in a single call, which gives the tests that use it a
    // known low start.
    EXPECT_EQ(Driver.Take(), QStringList{QStringLiteral("TIOCMBIC DTR+RTS")});
    EXPECT_FALSE(Form->mnuDtr->isChecked());
    EXPECT_FALSE(Form->DtrLamp->isChecked());

    Form->mnuDtr->trigger();
    EXPECT_EQ(Driver.Take(), QStringList{QStringLiteral("TIOCMBIS DTR")});
    EXPECT_TRUE(Form->mnuDtr->isChecked());
    EXPECT_TRUE(Form->DtrLamp->isChecked());
    EXPECT_EQ(Form->DtrLamp->accessibleDescription(), QStringLiteral("włączona"));

    // RTS is raised from the panel and lowered from the menu, to show that both controls work on
    // one state and neither keeps its own.
    Form->RtsLamp->click();
    EXPECT_EQ(Driver.Take(), QStringList{QStringLiteral("TIOCMBIS RTS")});
    EXPECT_TRUE(Form->mnuRts->isChecked());
    Form->mnuRts->trigger();
    EXPECT_EQ(Driver.Take(), QStringList{QStringLiteral("TIOCMBIC RTS")});
    EXPECT_FALSE(Form->mnuRts->isChecked());
    EXPECT_FALSE(Form->RtsLamp->isChecked());
    EXPECT_EQ(Said.Beeps, 0);
    EXPECT_TRUE(Said.Errors.isEmpty());
}

TEST_F(ModemCommands, APulseLowersTheLineForItsTimeThenPutsItBack)
{
    Options("ImpulsMs=40\n");
    Start(fcDefault);
    Open();
    // Drops the calls made by opening, so that the next Take holds the pulse alone.
    Driver.Take();
    Form->mnuPulseDtr->trigger();
    EXPECT_EQ(Driver.Take(), QStringList{QStringLiteral("TIOCMBIC DTR")});
    // A second pulse while the first runs would take the low line for where it stood.
    Form->mnuPulseDtr->trigger();
    EXPECT_EQ(Said.Beeps, 1);
    EXPECT_TRUE(WaitUntil([this] { return Driver.Called(QStringLiteral("TIOCMBIS DTR")); }));
    // The list must have exactly one entry: it also proves that the refused second pulse made no
    // call of its own, neither lowering the line again nor raising it twice.
    EXPECT_EQ(Driver.Take(), QStringList{QStringLiteral("TIOCMBIS DTR")});
    EXPECT_TRUE(Form->mnuDtr->isChecked());

    Form->mnuPulseRts->trigger();
    EXPECT_EQ(Driver.Take(), QStringList{QStringLiteral("TIOCMBIC RTS")});
    EXPECT_TRUE(WaitUntil([this] { return Driver.Called(QStringLiteral("TIOCMBIS RTS")); }));
}

// The break ends after the pulse (timers of one thread fire in the order of their ends): by then
// the pulse has put its line back.
TEST_F(ModemCommands, APulseOfALowLineLeavesItLow)
{
    // The pulse ends about 20 ms after its start and the break 200 ms after its own, later start.
    // That leaves some 180 ms in which a wrong raise of RTS would be recorded before the check.
    Options("ImpulsMs=20\nBreakMs=200\n");
    Start();
    Open();
    Driver.Take();
    Form->mnuPulseRts->trigger();
    // The line is already low under fcNone, yet the pulse still sends the lowering call; only the
    // end of the pulse depends on where the line stood.
    EXPECT_EQ(Driver.Take(), QStringList{QStringLiteral("TIOCMBIC RTS")});
    Form->mnuBreak->trigger();
    EXPECT_TRUE(WaitUntil([this] { return Driver.Called(QStringLiteral("TIOCCBRK")); }));
    EXPECT_FALSE(Driver.Take().contains(QStringLiteral("TIOCMBIS RTS")));
}

TEST_F(ModemCommands, BreakLastsBreakMs)
{
    Options("BreakMs=30\n");
    Start();
    Open();
    Driver.Take();
    Form->mnuBreak->trigger();
    EXPECT_EQ(Driver.Take(), QStringList{QStringLiteral("TIOCSBRK")});
    // The end of the break comes from a timer, so the event loop has to run before TIOCCBRK can
    // appear.
    EXPECT_TRUE(WaitUntil([this] { return Driver.Called(QStringLiteral("TIOCCBRK")); }));
}

// The panel's lamps follow the lines the device reports, at its events.
class ScriptedLines : public ModemLinesWindow {
protected:
    void SetUp() override
    {
        ModemLinesWindow::SetUp();
        // The lambda holds its own shared pointer to the script, so the test and every device made
        // by the factory see the same state, and the script outlives whichever of them goes first.
        Devices = [S = Script](int Fd) { return std::make_unique<TScriptedDevice>(Fd, S); };
    }
    // Lines is the full new set and not a difference: a line left out goes low. The set is stored
    // before the counter moves, so whoever wakes at the event reads the new lines. The inner block
    // frees the lock before Bump is called, as std::mutex cannot be locked twice by one thread.
    void Change(int Lines, uint32_t TLineCounters::*Counter)
    {
        {
            std::lock_guard<std::mutex> Guard(Script->Lock);
            Script->Lines = Lines;
        }
        Script->Bump(Counter, true);
    }
    std::shared_ptr<TScript> Script = std::make_shared<TScript>();
};

TEST_F(ScriptedLines, LampsFollowAScriptedChange)
{
    Start(fcDefault);
    Open();
    for (const char* Name : {"CTS", "DSR", "DCD", "RI"})
        EXPECT_EQ(Lamp(Name)->accessibleDescription(), QStringLiteral("wyłączona")) << Name;

    Change(TIOCM_DTR | TIOCM_RTS | TIOCM_CTS, &TLineCounters::Cts);
    EXPECT_TRUE(WaitUntil([this] { return Lamp("CTS")->accessibleDescription() == QStringLiteral("włączona"); }));
    // Only the DCD counter moves, yet RI is expected to light as well: an event makes the window
    // read all the lines, whichever counter announced it.
    Change(TIOCM_DTR | TIOCM_RTS | TIOCM_CTS | TIOCM_CAR | TIOCM_RNG, &TLineCounters::Dcd);
    EXPECT_TRUE(WaitUntil([this] { return Lamp("DCD")->accessibleDescription() == QStringLiteral("włączona"); }));
    EXPECT_EQ(Lamp("RI")->accessibleDescription(), QStringLiteral("włączona"));
    EXPECT_EQ(Lamp("DSR")->accessibleDescription(), QStringLiteral("wyłączona"));
    // CTS, DCD and RI are missing from this set, so they drop while DSR rises. Waiting for the DSR
    // lamp is enough, because the lamps are updated together.
    Change(TIOCM_DTR | TIOCM_RTS | TIOCM_DSR, &TLineCounters::Dsr);
    EXPECT_TRUE(WaitUntil([this] { return Lamp("DSR")->accessibleDescription() == QStringLiteral("włączona"); }));
    EXPECT_EQ(Lamp("CTS")->accessibleDescription(), QStringLiteral("wyłączona"));
    EXPECT_EQ(Lamp("DCD")->accessibleDescription(), QStringLiteral("wyłączona"));

    // This click closes the port. A closed port gives "nieznana" (unknown), which is kept apart
    // from "wyłączona" (off).
    Form->sbOpen->click();
    for (const char* Name : {"CTS", "DSR", "DCD", "RI"})
        EXPECT_EQ(Lamp(Name)->accessibleDescription(), QStringLiteral("nieznana")) << Name;
}

// Under Dtr/Dsr the program holds what is sent while DSR is low, and the status bar says so.
TEST_F(ScriptedLines, DtrDsrHoldsTheOutputWhileDsrIsLowAndSaysSo)
{
    Start(fcDTR);
    Open();
    EXPECT_TRUE(Form->DsrHeldPanel->isVisibleTo(Form));
    EXPECT_EQ(Form->DsrHeldPanel->text(), QStringLiteral("Nadawanie wstrzymane (DSR)"));
    EXPECT_EQ(Form->Transmitter->SendText("AT\r"), TTransmitter::Sent);
    EXPECT_EQ(Form->Transmitter->SendChar('x'), TTransmitter::Sent);
    // Sent means accepted, not written: the three bytes of "AT\r" and the single 'x' make the four
    // that wait in the queue.
    EXPECT_EQ(Form->Comm1->OutputQueued(), 4);

    Change(TIOCM_DTR | TIOCM_RTS | TIOCM_DSR, &TLineCounters::Dsr);
    // Raising DSR alone lets the queue go, with the text and the character in the order they were
    // sent.
    EXPECT_EQ(Pty.Receive(4), QByteArray("AT\rx"));
    EXPECT_TRUE(WaitUntil([this] { return !Form->DsrHeldPanel->isVisibleTo(Form); }));
    EXPECT_EQ(Lamp("DSR")->accessibleDescription(), QStringLiteral("włączona"));
}

// A driver that tells of no change: the lamps follow all the same, read on a timer, and say so.
TEST_F(ScriptedLines, LampsOfADriverWithoutChangeEventsAreReadAndSaySo)
{
    Script->HasCounters = false;
    Start(fcDefault);
    Open();
    EXPECT_TRUE(Form->Comm1->ModemLinesPolled());
    EXPECT_EQ(Lamp("CTS")->toolTip(), QStringLiteral("Sterownik nie powiadamia o zmianach linii: odczyt co 250 ms"));
    // The lines change here with no counter moved, so only the timed reading can find it, up to
    // one 250 ms period later.
    Script->SetLines(TIOCM_DTR | TIOCM_RTS | TIOCM_CTS);
    EXPECT_TRUE(WaitUntil([this] { return Lamp("CTS")->accessibleDescription() == QStringLiteral("włączona"); }));
    Form->sbOpen->click();
    EXPECT_FALSE(Form->Comm1->ModemLinesPolled());
}

TEST_F(ModemLinesWindow, TheCommandsComeAfterTheLinesCommands)
{
    Start();
    // Six actions are taken from just after mnuLinePause: N9 and the five commands. The texts
    // below start one further on, so N9 is checked by its place alone.
    const QList<QAction*> Line = Form->Poczenie1->actions();
    // Other commands may follow them: the order is what counts.
    EXPECT_EQ(Line.mid(Line.indexOf(Form->mnuLinePause) + 1, 6),
              (QList<QAction*>{Form->N9, Form->mnuDtr, Form->mnuRts, Form->mnuPulseDtr, Form->mnuPulseRts,
                               Form->mnuBreak}));
    QStringList Texts;
    for (QAction* Item : Line.mid(Line.indexOf(Form->N9) + 1, 5))
        Texts << Item->text();
    // The ampersand marks the access key in Qt, so these texts also fix which commands have one: R
    // for the DTR pulse and B for BREAK.
    EXPECT_EQ(Texts, (QStringList{QStringLiteral("DTR"), QStringLiteral("RTS"), QStringLiteral("&Reset: impuls DTR"),
                                  QStringLiteral("Reset: impuls RTS"), QStringLiteral("&BREAK")}));
    EXPECT_TRUE(Form->mnuDtr->isCheckable());
    EXPECT_TRUE(Form->mnuRts->isCheckable());
}

TEST_F(ScriptedLines, EveryLampHasAPolishName)
{
    Start();
    QStringList Names;
    for (QWidget* Lamp : {static_cast<QWidget*>(Form->DtrLamp), static_cast<QWidget*>(Form->RtsLamp)})
        Names << Lamp->accessibleName();
    for (QLabel* Lamp : Form->InputLamps)
        Names << Lamp->accessibleName();
    // The names are compared as one list, which also fixes the order of InputLamps: CTS, DSR, DCD,
    // RI.
    EXPECT_EQ(Names, (QStringList{QStringLiteral("Linia DTR (gotowość terminala)"),
                                  QStringLiteral("Linia RTS (żądanie nadawania)"),
                                  QStringLiteral("Linia CTS (gotowość do nadawania)"),
                                  QStringLiteral("Linia DSR (gotowość urządzenia)"),
                                  QStringLiteral("Linia DCD (wykryta fala nośna)"),
                                  QStringLiteral("Linia RI (sygnał dzwonienia)")}));
}

// One flow control mode and what it leaves to the user: a false DtrFree or RtsFree means that the
// controls of that line must be disabled while the port is open.
struct TDrivenCase {
    const char* Name;
    TFlowControl Flow;
    bool DtrFree;
    bool RtsFree;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in messages;
// without it the struct would show as raw bytes.
void PrintTo(const TDrivenCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// beside the one ScriptedLines already has.
class DrivenLine : public ScriptedLines, public testing::WithParamInterface<TDrivenCase> {};

TEST_P(DrivenLine, TheFlowControlKeepsItsLineFromTheHand)
{
    const TDrivenCase& Case = GetParam();
    Start(Case.Flow);
    Open();
    // Actions and widgets share no base class with isEnabled, so the state is read through the
    // "enabled" property that both have. A misspelt property name would read as false.
    for (QObject* Control : {static_cast<QObject*>(Form->mnuDtr), static_cast<QObject*>(Form->mnuPulseDtr),
                             static_cast<QObject*>(Form->DtrLamp)})
        EXPECT_EQ(Control->property("enabled").toBool(), Case.DtrFree) << Control->metaObject()->className();
    for (QObject* Control : {static_cast<QObject*>(Form->mnuRts), static_cast<QObject*>(Form->mnuPulseRts),
                             static_cast<QObject*>(Form->RtsLamp)})
        EXPECT_EQ(Control->property("enabled").toBool(), Case.RtsFree) << Control->metaObject()->className();
    // BREAK is sent on the data line and no handshake owns it, so it stays available in all the
    // modes.
    EXPECT_TRUE(Form->mnuBreak->isEnabled());

    Form->sbOpen->click();
    for (QAction* Item : {Form->mnuDtr, Form->mnuRts, Form->mnuPulseDtr, Form->mnuPulseRts, Form->mnuBreak})
        EXPECT_FALSE(Item->isEnabled()) << Item->text().toStdString();
}

// The generator puts Name at the end of the test's name, as in "/RtsCts", so the names must be
// unique and made of letters, digits or underscores. In that case fcCTS owns RTS and leaves DTR
// free; fcDTR does the reverse.
INSTANTIATE_TEST_SUITE_P(, DrivenLine,
                         testing::Values(TDrivenCase{"None", fcNone, true, true},
                                         TDrivenCase{"RtsCts", fcCTS, true, false},
                                         TDrivenCase{"DtrDsr", fcDTR, false, true},
                                         TDrivenCase{"XonXoff", fcSoftware, true, true},
                                         TDrivenCase{"Default", fcDefault, true, true}),
                         [](const testing::TestParamInfo<TDrivenCase>& I) { return std::string(I.param.Name); });

// A pty has no modem lines: grey lamps that say so, and every command beeps and sends nothing.
TEST_F(ModemLinesWindow, OnAPtyTheLampsAreGreyAndTheCommandsBeep)
{
    Start(fcDefault);
    Open();
    for (QLabel* Lamp : Form->InputLamps) {
        EXPECT_EQ(Lamp->accessibleDescription(), QStringLiteral("nieznana"));
        EXPECT_EQ(Lamp->toolTip(), QStringLiteral("Sterownik tego portu nie ma linii modemowych"));
    }
    EXPECT_EQ(Form->DtrLamp->accessibleDescription(), QStringLiteral("nieznana"));
    for (QAction* Item : {Form->mnuDtr, Form->mnuRts, Form->mnuPulseDtr, Form->mnuPulseRts, Form->mnuBreak})
        Item->trigger();
    Form->DtrLamp->click();
    // Five menu commands and one click on the lamp make six beeps. A disabled action ignores
    // trigger, so the count also shows that the commands stay enabled on a pty.
    EXPECT_EQ(Said.Beeps, 6);
    EXPECT_TRUE(Said.Errors.isEmpty());
    // Triggering a checkable action flips its mark before the window can answer, so an unchecked
    // state here means that the window put it back after the refusal.
    EXPECT_FALSE(Form->mnuDtr->isChecked());
    EXPECT_FALSE(Form->DtrLamp->isChecked());
    EXPECT_TRUE(Form->Comm1->IsOpen());
}

} // namespace
