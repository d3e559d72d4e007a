// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A port on another machine in the window: "Łączenie…" while the connection is made and the open
// command cancelling it, the address in the title and the panel's tooltip, the box for a failure,
// the settings the server did not take, the address typed in the line parameters dialog, and a
// connection lost with ser2net stopped and found again when it is back.
#include "console/OpenFailure.h"
#include "console/main.h"
#include "dialogs/CommParams.h"
#include "serial/posix/SerialDevice.h"
#include "storage/PortBindings.h"
#include "support/Answers.h"
#include "support/CannotRun.h"
#include "support/Modal.h"
#include "support/NetServers.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <cerrno>
#include <gtest/gtest.h>

namespace {

// Checks the failure box's text on its own first, one errno at a time, then drives a whole
// terminal window against servers on the loopback. A window test that needs an address writes it
// into the settings file, builds the window after that and clicks sbOpen, which opens, cancels or
// closes depending on the port's state. Connecting goes on in the event loop, so the tests wait
// with WaitUntil before they look at panels and title. Boxes the window would show end up in
// Answers.Questions, where an empty list means the user was not disturbed.
struct TLineCase {
    int Code;
    const char* Line;
};

class NetFailureLine : public testing::TestWithParam<TLineCase> {};

TEST_P(NetFailureLine, FollowsTheThreeLinesOfTheBox)
{
    const QStringList Lines = OpenFailureText(QStringLiteral("Com3"), QStringLiteral("rfc2217://lab-pi:4001"), GetParam().Code, TDeviceRoots(),
                                                  [](int) { return QString(); })
                                  .split(QStringLiteral("\r\n"));
    // Stops the test here on a shorter text, since Lines[3] below would read past the end of the
    // list.
    ASSERT_EQ(Lines.size(), 4);
    EXPECT_EQ(Lines[0], QStringLiteral("Błąd otwarcia portu:Com3."));
    EXPECT_EQ(Lines[3], QString::fromUtf8(GetParam().Line));
}

// Not every code keeps its usual errno meaning: ENXIO stands for a host name that is not known,
// and EBUSY for a port another client holds on the server. The last three lines do not use the
// "Nie można połączyć" wording, because there the server was reached.
INSTANTIATE_TEST_SUITE_P(
    Codes, NetFailureLine,
    testing::Values(TLineCase{ECONNREFUSED, "Nie można połączyć z lab-pi:4001: połączenie odrzucone (nikt nie nasłuchuje na tym porcie)"},
                    TLineCase{ETIMEDOUT, "Nie można połączyć z lab-pi:4001: przekroczony czas"},
                    TLineCase{ENXIO, "Nie można połączyć z lab-pi:4001: nieznana nazwa hosta"},
                    TLineCase{ENETUNREACH, "Nie można połączyć z lab-pi:4001: sieć nieosiągalna"},
                    TLineCase{ECONNRESET, "Połączenie z lab-pi:4001 zostało zerwane przez serwer."},
                    TLineCase{EBUSY, "Port lab-pi:4001 jest zajęty na serwerze przez innego klienta."},
                    TLineCase{EPROTONOSUPPORT, "lab-pi:4001: serwer nie obsługuje RFC 2217"}));

// SetUp makes no window, so that a test can write the settings file with Bind before MakeWindow.
// The dialog tests skip Bind and start without a settings file.
class NetPortWindow : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
    }
    // Form is still null when a test stopped before MakeWindow, and deleting null does nothing.
    // The window goes here, while Dir and Answers, which it was given, still exist.
    void TearDown() override { delete Form; }

    // Replaces the whole settings file with one binding for Com1. The file is closed, and so
    // flushed, when Ini leaves scope. A failed ASSERT ends this helper but not the test that
    // called it.
    void Bind(const QString& Address)
    {
        QFile Ini(SettingsIn(Dir));
        ASSERT_TRUE(Ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        Ini.write("[Porty]\nCom1=" + Address.toUtf8() + "\n");
    }
    void MakeWindow() { Form = new TTermForm(ServicesIn(Dir, Answers.Services())); }
    // Panel 0 starts with the port's name and speed, panel 1 holds its state in words.
    QString Panel(int N) const { return Form->StatusPanels[N]->text(); }

    QTemporaryDir Dir;
    TAnswers Answers;
    TTermForm* Form = nullptr;
};

TEST_F(NetPortWindow, ConnectingShowsInThePanelAndTheOpenCommandCancelsIt)
{
    TScriptedRfc2217Server Server(TScriptedRfc2217Server::Silent);
    Bind(Server.Address());
    MakeWindow();
    Form->sbOpen->click();
    // The click returns before the connection is settled, so the state in between can be read
    // without waiting. Port1 is disabled during that time.
    EXPECT_EQ(Panel(1), QStringLiteral("Łączenie…"));
    EXPECT_FALSE(Form->Port1->isEnabled());
    // Waits for the server to have the client, so the second click cancels a connection that is
    // already under way and not one still to start.
    ASSERT_TRUE(WaitUntil([&] { return Server.HasClient(); }));
    Form->sbOpen->click();
    EXPECT_FALSE(Form->Comm1->Connecting());
    EXPECT_EQ(Panel(1), QStringLiteral("Zamknięty"));
    EXPECT_FALSE(Form->mnuStart->isChecked());
    EXPECT_TRUE(Form->Port1->isEnabled());
    // A cancelled connection is the user's own doing and brings no failure box.
    EXPECT_TRUE(Answers.Questions.isEmpty());
}

TEST_F(NetPortWindow, OpenPortIsNamedWithItsAddressAndRefusedSettingsAreShown)
{
    TScriptedRfc2217Server Server(TScriptedRfc2217Server::RefusingBaud);
    Bind(Server.Address());
    MakeWindow();
    Form->sbOpen->click();
    ASSERT_TRUE(WaitUntil([&] { return Form->Comm1->IsOpen(); }));
    // The tooltip and the title both carry this name, so one string serves for the two checks.
    const QString Name = QStringLiteral("Com1 (%1)").arg(Server.Address());
    EXPECT_EQ(Panel(1), QStringLiteral("Otwarty"));
    EXPECT_TRUE(Form->mnuStart->isChecked());
    EXPECT_EQ(Form->StatusPanels[0]->toolTip(), Name);
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Varkolen – ") + Name);
    // The window asks 2400 of the server, which keeps 9600: the panel says what runs.
    EXPECT_TRUE(Panel(0).startsWith(QStringLiteral("Com1:9600:")));
    // isVisibleTo asks whether the panel would show if Form did. This fixture does not show the
    // window, so isVisible would be false even for a panel that is switched on.
    EXPECT_TRUE(Form->RefusedPanel->isVisibleTo(Form));
    EXPECT_EQ(Form->RefusedPanel->text(), QStringLiteral("Serwer nie przyjął: szybkość"));
    Form->sbOpen->click();
    EXPECT_FALSE(Form->Comm1->IsOpen());
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Varkolen"));
    EXPECT_FALSE(Form->RefusedPanel->isVisibleTo(Form));
}

TEST_F(NetPortWindow, RefusedConnectionGetsTheBoxWithItsLine)
{
    // A port with nobody listening, which makes the loopback refuse the connection at once instead
    // of timing out.
    const quint16 Port = FreeLoopbackPort();
    Bind(LoopbackAddress("rfc2217", Port));
    MakeWindow();
    Form->sbOpen->click();
    ASSERT_TRUE(WaitUntil([&] { return !Answers.Questions.isEmpty(); }));
    // Only the end is compared, because the box starts with the line naming the port.
    EXPECT_TRUE(Answers.Questions[0].endsWith(
        QStringLiteral("Nie można połączyć z 127.0.0.1:%1: połączenie odrzucone (nikt nie nasłuchuje na tym porcie)").arg(Port)));
    EXPECT_EQ(Panel(1), QStringLiteral("Zamknięty"));
    EXPECT_FALSE(Form->mnuStart->isChecked());
}

TEST_F(NetPortWindow, AddressTypedInTheDialogIsBound)
{
    MakeWindow();
    // Has to be set up before EditLineParams, which returns only after the dialog is closed, so
    // the steps run from inside its modal loop.
    WhenModal<TdlgParams>([&](TdlgParams* Dialog) {
        // The list starts at Com1, so index 2 is Com3 and the binding is looked up below under
        // port 3.
        Dialog->cbPort->setCurrentIndex(2);
        Dialog->cbAdapter->setEditText(QStringLiteral("tcp://esp-link:2323"));
        EXPECT_TRUE(Dialog->lblDevicePath->toolTip().startsWith(QStringLiteral("tcp://esp-link:2323 (surowe bajty")));
        // A typed address is no adapter of the list: the choice stays empty, and the binding has
        // to come from the text.
        EXPECT_TRUE(Dialog->ChosenAdapter().Path.isEmpty());
        Dialog->OKBtn->click();
    });
    EXPECT_EQ(EditLineParams(Form->Comm1, Form, Form->Session->Services().Roots,
                             Form->Session->Services().SettingsFile, Form->Boxes(), {}), mrOk);
    EXPECT_EQ(BoundPortPath(SettingsIn(Dir), 3), QStringLiteral("tcp://esp-link:2323"));
}

TEST_F(NetPortWindow, MalformedAddressIsRefusedInTheDialog)
{
    MakeWindow();
    WhenModal<TdlgParams>([&](TdlgParams* Dialog) {
        Dialog->cbPort->setCurrentIndex(0);
        // The port number is left out, which is what makes the address malformed.
        Dialog->cbAdapter->setEditText(QStringLiteral("rfc2217://lab-pi"));
        Dialog->OKBtn->click();
        // OK leaves the dialog open after the refusal, so Cancel has to end it, or EditLineParams
        // would not return.
        EXPECT_TRUE(Dialog->isVisible());
        Dialog->CancelBtn->click();
    });
    EXPECT_EQ(EditLineParams(Form->Comm1, Form, Form->Session->Services().Roots,
                             Form->Session->Services().SettingsFile, Form->Boxes(), {}), mrCancel);
    ASSERT_EQ(Answers.Questions.size(), 1);
    EXPECT_TRUE(Answers.Questions[0].contains(QStringLiteral("rfc2217://host:port")));
    EXPECT_TRUE(BoundPortPath(SettingsIn(Dir), 1).isEmpty());
}

// ser2net stopped: the title says the connection was lost and when; the window tries again with
// growing pauses, and once ser2net is back the port opens with the same settings and every
// byte of the new session arrives.
TEST_F(NetPortWindow, LostConnectionIsFoundAgainWhenTheServerReturns)
{
    // ser2net serves the slave side, while the test keeps the master to see which line settings
    // arrive there.
    TPty Pty;
    TSer2Net Server(Pty.SlavePath());
    if (!Server.Installed())
        CANNOT_RUN("ser2net is not installed (tools/install-deps.sh)");
    ASSERT_TRUE(Server.Start());
    Bind(Server.Address());
    MakeWindow();
    Form->Comm1->SetBaudRate(br38400);
    Form->sbOpen->click();
    ASSERT_TRUE(WaitUntil([&] { return Form->Comm1->IsOpen(); }));
    // Remembered so that the reopened port can be told from the first opening: the count has to be
    // higher afterwards.
    const quint64 Opens = Form->Comm1->Opens();

    Server.Stop();
    ASSERT_TRUE(WaitUntil([&] { return Form->windowTitle().contains(QStringLiteral("utracono połączenie")); }));
    EXPECT_FALSE(Form->Comm1->IsOpen());
    EXPECT_FALSE(Form->mnuStart->isChecked());
    EXPECT_TRUE(Answers.Questions.isEmpty());
    // A try or two fail while the server is away.
    ASSERT_TRUE(WaitUntil([&] { return Form->windowTitle().contains(QStringLiteral("ponowna próba za 2 s")); }, 10000));

    ASSERT_TRUE(Server.Start());
    // The long limit leaves room for the growing pauses: the server may come back just after a try
    // has failed.
    ASSERT_TRUE(WaitUntil([&] { return Form->Comm1->IsOpen(); }, 40000));
    EXPECT_GT(Form->Comm1->Opens(), Opens);
    EXPECT_TRUE(Form->mnuStart->isChecked());
    EXPECT_TRUE(Form->windowTitle().contains(QStringLiteral("port otwarty ponownie")));
    // The speed set before the first opening has to reach the pty again through ser2net, which may
    // take a moment after the port counts as open.
    EXPECT_TRUE(WaitUntil([&] { return ReadTermSettings(Pty.Master()).value().Speed == 38400; }));
    EXPECT_TRUE(Answers.Questions.isEmpty());
}

TEST_F(NetPortWindow, OpenCommandEndsTheWaitForALostConnection)
{
    // Held by pointer so that the server can be destroyed in the middle of the test. Its port
    // number is copied first, as the address is still needed.
    auto Echo = std::make_unique<TTcpEchoServer>();
    const quint16 Port = Echo->Port();
    Bind(LoopbackAddress("tcp", Port));
    MakeWindow();
    Form->sbOpen->click();
    ASSERT_TRUE(WaitUntil([&] { return Form->Comm1->IsOpen(); }));
    // The server goes for good: every try is refused.
    Echo.reset();
    ASSERT_TRUE(WaitUntil([&] { return Form->Session->PortWatch()->Reconnecting(); }));
    // The user's own open ends the tries: it fails with its box, and no try follows.
    Form->sbOpen->click();
    ASSERT_TRUE(WaitUntil([&] { return !Answers.Questions.isEmpty(); }));
    EXPECT_FALSE(Form->Session->PortWatch()->Reconnecting());
    // Reconnecting being false is not enough: a timer still running would start one more try
    // later.
    EXPECT_FALSE(Form->Session->PortWatch()->ReconnectTimer()->isActive());
    EXPECT_FALSE(Form->Comm1->IsOpen());
    EXPECT_FALSE(Form->windowTitle().contains(QStringLiteral("utracono")));
}

} // namespace
