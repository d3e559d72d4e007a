// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Coming back after an unplug, with the port's path a symlink to a pty as /dev/serial/by-id/ holds
// one: the loss closes the port and says so in the title, the window waits without spinning, and
// a link made anew to another device opens the port again by itself. A port command of the
// user's, or closing the window, ends the wait.
#include "console/main.h"
#include "dialogs/CommParams.h"
#include "ui/ErrorBox.h"
#include "ui/MessageBoxes.h"
#include "system/PathWatch.h"
#include "screen/ScreenText.h"
#include "storage/SettingsPath.h"
#include "support/Modal.h"
#include "support/TestSupport.h"
#include "support/WindowGlobals.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace {

class PortReturn : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Folder.isValid());
        ASSERT_TRUE(QDir(Folder.path()).mkpath(QStringLiteral("serial/by-id")));
        Link = Folder.filePath(QStringLiteral("serial/by-id/usb-Adapter_0001-if00-port0"));
        LogPath = Folder.filePath(QStringLiteral("bench.log"));
        SetSettingsFileName(Folder.filePath(QStringLiteral("varkolen.ini")));
        QFile Ini(SettingsFileName());
        ASSERT_TRUE(Ini.open(QIODevice::WriteOnly));
        Ini.write("[Porty]\nCom1=" + QFile::encodeName(Link) + "\n[Opcje]\nLog=" + QFile::encodeName(LogPath) + "\n");
        Ini.close();
        SetErrorBoxHook([this](const QString& Message) { Errors.append(Message); });
        SetMessageBoxHook([this](const TShownBox& Box) {
            Boxes.append(Box.Text);
            return false;
        });
        ResetWindowGlobals();
        PointLinkAt(First->SlavePath());
    }
    void TearDown() override
    {
        delete Form;
        SetErrorBoxHook({});
        SetMessageBoxHook({});
    }

    // As udev does: a link under a temporary name, renamed over the old one.
    void PointLinkAt(const QString& Target)
    {
        const QString Temporary = Link + QStringLiteral(".tmp");
        ASSERT_TRUE(QFile::link(Target, Temporary));
        ASSERT_EQ(rename(QFile::encodeName(Temporary).constData(), QFile::encodeName(Link).constData()), 0);
    }

    // The window with its port open on the first pty, which then goes away as an unplugged
    // adapter does; udev removes its link. The link goes first: the pty's number is free once
    // its master is closed, and a pty that another test opens meanwhile may take it.
    void OpenThenUnplug()
    {
        OpenCountingLosses();
        ASSERT_TRUE(QFile::remove(Link));
        First->CloseMaster();
        ASSERT_TRUE(WaitUntil([&] { return Form->PortWatch != nullptr; }));
    }

    // The window with its port open, counting the losses it is told of.
    void OpenCountingLosses()
    {
        Form = new TTermForm;
        const TNotifyEvent Lost = Form->Comm1->OnDeviceLost;
        Form->Comm1->OnDeviceLost = [this, Lost](QObject* Sender) {
            ++Losses;
            Lost(Sender);
        };
        Form->sbOpen->click();
        ASSERT_TRUE(Form->Comm1->IsOpen());
    }
    QByteArray Log() const { return FileBytes(LogPath); }
    QByteArray Screen() const { return ScreenBytes(*Form->Memo1); }
    QString Panel(int N) const { return Form->StatusPanels[N]->text(); }

    QTemporaryDir Folder;
    QString Link;
    QString LogPath;
    std::unique_ptr<TPty> First = std::make_unique<TPty>();
    QPointer<TTermForm> Form;
    QStringList Errors;
    QStringList Boxes;
    int Losses = 0;
};

// An adapter back within a few milliseconds: its link is there again before the window has
// handled the loss and armed its watch, so the watch never hears of it.
TEST_F(PortReturn, ADeviceBackBeforeTheWatchIsArmedIsReopened)
{
    OpenCountingLosses();
    TPty Second;
    PointLinkAt(Second.SlavePath());
    First->CloseMaster();
    ASSERT_TRUE(WaitUntil([&] { return Losses == 1; }));
    // No change at the path is to come: the window looks again on its own, at once. (Other ptys
    // made on the machine meanwhile would wake the watch too, so it is not waited for.)
    for (int Pass = 0; Pass < 3; ++Pass)
        QCoreApplication::processEvents();
    EXPECT_TRUE(Form->Comm1->IsOpen());
    EXPECT_EQ(Form->PortWatch, nullptr);
    Second.Send("z powrotem");
    ASSERT_TRUE(WaitUntil([&] { return Log() == "z powrotem"; })) << Log().toStdString();
    EXPECT_EQ(Losses, 1);
}

TEST_F(PortReturn, ReturningDeviceReopensThePortWithItsParametersAndBytesFlowAgain)
{
    ASSERT_NO_FATAL_FAILURE(OpenThenUnplug());
    const QString Before = Panel(0);
    EXPECT_FALSE(Form->Comm1->IsOpen());
    EXPECT_FALSE(Form->mnuStart->isChecked());
    EXPECT_FALSE(Form->sbOpen->isChecked());
    EXPECT_EQ(Panel(1), QStringLiteral("Zamknięty"));
    EXPECT_TRUE(Form->Port1->isEnabled());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Varkolen – Com1: utracono urządzenie o \\d\\d:\\d\\d:\\d\\d, "
                                                  "czekam na jego powrót$"))
                    .match(Form->windowTitle())
                    .hasMatch())
        << Form->windowTitle().toStdString();

    // Waiting costs nothing while nothing changes.
    const double Start = CpuSeconds();
    QTest::qWait(300);
    EXPECT_LT(CpuSeconds() - Start, 0.1);
    EXPECT_FALSE(Form->Comm1->IsOpen());
    EXPECT_EQ(Losses, 1);

    TPty Second;
    PointLinkAt(Second.SlavePath());
    ASSERT_TRUE(WaitUntil([&] { return Form->Comm1->IsOpen(); }));
    EXPECT_TRUE(Form->mnuStart->isChecked());
    EXPECT_TRUE(Form->sbOpen->isChecked());
    EXPECT_FALSE(Form->Port1->isEnabled());
    EXPECT_EQ(Panel(1), QStringLiteral("Otwarty"));
    EXPECT_EQ(Panel(0), Before);
    EXPECT_EQ(Form->PortWatch, nullptr);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Varkolen – Com1: port otwarty ponownie o \\d\\d:\\d\\d:\\d\\d$"))
                    .match(Form->windowTitle())
                    .hasMatch())
        << Form->windowTitle().toStdString();

    Second.Send("po powrocie\r\n");
    ASSERT_TRUE(WaitUntil([&] { return Log() == "po powrocie\r\n"; })) << Log().toStdString();
    EXPECT_TRUE(Screen().contains("po powrocie"));
    EXPECT_TRUE(Errors.isEmpty());
    EXPECT_TRUE(Boxes.isEmpty());

    // The next command of the user's takes the note away.
    Form->sbOpen->click();
    EXPECT_FALSE(Form->Comm1->IsOpen());
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Varkolen"));
}

// udev removes /dev/serial/by-id/ and /dev/serial/ with the last link and makes them anew for
// the next: the watch follows from the folder above.
TEST_F(PortReturn, FoldersRemovedWithTheLinkAreWatchedFromAboveUntilTheyAreBack)
{
    ASSERT_NO_FATAL_FAILURE(OpenThenUnplug());
    ASSERT_TRUE(QDir(Folder.filePath(QStringLiteral("serial"))).removeRecursively());
    ASSERT_TRUE(WaitUntil([&] { return Form->PortWatch->Folders().contains(Folder.path()); }));
    TPty Second;
    ASSERT_TRUE(QDir(Folder.path()).mkpath(QStringLiteral("serial/by-id")));
    PointLinkAt(Second.SlavePath());
    ASSERT_TRUE(WaitUntil([&] { return Form->Comm1->IsOpen(); }));
    Second.Send("znowu");
    ASSERT_TRUE(WaitUntil([&] { return Log() == "znowu"; })) << Log().toStdString();
}

struct TCommandCase {
    const char* Name;
    std::function<void(PortReturn&, TTermForm*)> Command;
};

void PrintTo(const TCommandCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class WatchEnd : public PortReturn, public testing::WithParamInterface<TCommandCase> {};

TEST_P(WatchEnd, PortCommandOrClosingEndsTheWatch)
{
    ASSERT_NO_FATAL_FAILURE(OpenThenUnplug());
    GetParam().Command(*this, Form);
    if (Form) {
        EXPECT_EQ(Form->PortWatch, nullptr);
        EXPECT_EQ(Form->windowTitle(), QStringLiteral("Varkolen"));
    }
    TPty Second;
    PointLinkAt(Second.SlavePath());
    QTest::qWait(300);
    if (Form)
        EXPECT_FALSE(Form->Comm1->IsOpen());
    // Nobody holds the device that came back.
    TComm Other;
    Other.SetDeviceName(Link);
    EXPECT_NO_THROW(Other.Open());
    EXPECT_TRUE(Other.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(
    , WatchEnd,
    testing::Values(TCommandCase{"AltO",
                                 [](PortReturn&, TTermForm* Form) {
                                     Form->show();
                                     ASSERT_TRUE(QTest::qWaitForWindowActive(Form));
                                     // The device is not back: the open fails with its box.
                                     QTest::keyClick(Form, Qt::Key_O, Qt::AltModifier);
                                     EXPECT_FALSE(Form->Comm1->IsOpen());
                                 }},
                    TCommandCase{"Linia",
                                 [](PortReturn&, TTermForm* Form) {
                                     WhenModal<TdlgParams>([](TdlgParams* D) { D->reject(); });
                                     Form->Port1->trigger();
                                 }},
                    TCommandCase{"CloseWindow",
                                 [](PortReturn&, TTermForm* Form) {
                                     QPointer<TTermForm> Gone(Form);
                                     Form->close();
                                     ASSERT_TRUE(WaitUntil([&] { return Gone.isNull(); }));
                                 }}),
    [](const testing::TestParamInfo<TCommandCase>& I) { return std::string(I.param.Name); });

} // namespace
