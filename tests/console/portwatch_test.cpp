// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Coming back after an unplug, with the port's path a symlink to a pty as /dev/serial/by-id/ holds
// one: the loss closes the port and says so in the title, the window waits without spinning, and
// a link made anew to another device opens the port again by itself. A port command of the
// user's, or closing the window, ends the wait. What comes back must be the lost device: a pty
// named by its number, a pty that another program holds, or a number the kernel gave to another
// pty under a link that stayed, is not taken.
#include "console/main.h"
#include "dialogs/CommParams.h"
#include "ui/ErrorBox.h"
#include "ui/MessageBoxes.h"
#include "system/DeviceHolders.h"
#include "system/PathWatch.h"
#include "screen/ScreenText.h"
#include "support/CannotRun.h"
#include "support/Modal.h"
#include "support/TestSupport.h"
#include "support/WindowGlobals.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// These tests free a pty's number and want it back, or want no other pty to take it: their ptys
// are numbered apart from the parallel tests'.
[[maybe_unused]] const bool OwnPtyNumbers = PrivatePtyNumbers();

bool Echoes(const TPty& Pty)
{
    termios Settings{};
    return tcgetattr(Pty.Master(), &Settings) == 0 && (Settings.c_lflag & ECHO);
}

// Another program that holds a pty as a terminal's shell does: cat with the pty as its input,
// without a lock. Waits (without running the event loop, which would let the window look before
// it holds the pty) until it holds it under its own name.
class TCatHolder {
public:
    explicit TCatHolder(const QString& Slave)
    {
        Process.setStandardInputFile(Slave);
        Process.start(QStringLiteral("cat"), QStringList());
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!Holds(Slave) && std::chrono::steady_clock::now() < Deadline)
            usleep(1000);
    }
    ~TCatHolder() { End(); }
    void End()
    {
        Process.kill();
        Process.waitForFinished(10000);
    }
    bool Holds(const QString& Slave) const
    {
        for (const THolder& Holder : DeviceHolders(Slave))
            if (Holder.Pid == Process.processId() && Holder.Program == QLatin1String("cat"))
                return true;
        return false;
    }
    QProcess Process;
};

class PortReturn : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Folder.isValid());
        ASSERT_TRUE(QDir(Folder.path()).mkpath(QStringLiteral("serial/by-id")));
        Link = Folder.filePath(QStringLiteral("serial/by-id/usb-Adapter_0001-if00-port0"));
        LogPath = Folder.filePath(QStringLiteral("bench.log"));
        ASSERT_NO_FATAL_FAILURE(BindCom1(Link));
        Recorder.Exception = [this](const QString& Message) { Errors.append(Message); };
        Recorder.Message = [this](const TShownBox& Box) {
            Boxes.append(Box.Text);
            return false;
        };
        PointLinkAt(First->SlavePath());
    }
    void TearDown() override { delete Form; }

    void BindCom1(const QString& Path)
    {
        QFile Ini(SettingsIn(Folder));
        ASSERT_TRUE(Ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        Ini.write("[Porty]\nCom1=" + QFile::encodeName(Path) + "\n[Opcje]\nLog=" + QFile::encodeName(LogPath) + "\n");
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
        ASSERT_TRUE(WaitUntil([&] { return Form->Session->PortWatch()->PathWatch() != nullptr; }));
    }

    // The window with its port open, counting the losses it is told of.
    void OpenCountingLosses()
    {
        Form = new TTermForm(ServicesIn(Folder, Recorder));
        const TNotifyEvent Lost = Form->Comm1->OnDeviceLost;
        Form->Comm1->OnDeviceLost = [this, Lost](QObject* Sender) {
            ++Losses;
            Lost(Sender);
            if (AfterLoss)
                AfterLoss();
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
    // The window's boxes, noted in Errors and Boxes.
    TBoxes Recorder;
    QPointer<TTermForm> Form;
    QStringList Errors;
    QStringList Boxes;
    int Losses = 0;
    // Runs right after the window has handled the loss, before the event loop runs again: what
    // happens there happens within a millisecond of the port's close.
    std::function<void()> AfterLoss;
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
    EXPECT_EQ(Form->Session->PortWatch()->PathWatch(), nullptr);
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
    EXPECT_EQ(Form->Session->PortWatch()->PathWatch(), nullptr);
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
    ASSERT_TRUE(WaitUntil([&] { return Form->Session->PortWatch()->PathWatch()->Folders().contains(Folder.path()); }));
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
        EXPECT_EQ(Form->Session->PortWatch()->PathWatch(), nullptr);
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

// What comes back after the loss, within a millisecond of the port's close: a pty, given the lost
// one's number or another, under the link made again or behind the link that stayed, held by
// another program or by nobody; or the port named the pty itself.
struct TReturnCase {
    const char* Name;
    bool Direct;        // Com1 names the pty itself, not a link to it
    bool SameNumber;    // the pty that comes is given the lost one's number (devpts: its inode too)
    bool LinkMadeAgain; // the link is removed and made again, pointing at it; else it stays
    bool Held;          // a shell-like program (cat) holds it, without a lock
    bool Reopened;
    const char* Note;   // the title's end, a pattern
};

void PrintTo(const TReturnCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

const char* const Lost = "^Varkolen – Com1: utracono urządzenie o \\d\\d:\\d\\d:\\d\\d";
const char* const Waiting = ", czekam na jego powrót$";
const char* const Reopen = "^Varkolen – Com1: port otwarty ponownie o \\d\\d:\\d\\d:\\d\\d$";

class ReopenDecision : public PortReturn, public testing::WithParamInterface<TReturnCase> {};

TEST_P(ReopenDecision, OnlyTheLostDeviceIsOpenedAgain)
{
    const TReturnCase& Case = GetParam();
    if (Case.Direct)
        ASSERT_NO_FATAL_FAILURE(BindCom1(First->SlavePath()));
    const int Number = First->Number();
    struct stat Gone {};
    ASSERT_EQ(stat(QFile::encodeName(First->SlavePath()).constData(), &Gone), 0);
    std::unique_ptr<TPty> Back;
    std::unique_ptr<TCatHolder> Holder;
    std::unique_ptr<QSignalSpy> Looked;
    AfterLoss = [&] {
        if (Case.LinkMadeAgain)
            QFile::remove(Link);
        // Kernel defaults (echo on), so that a raw mode the window set would show.
        Back = Case.SameNumber ? PtyNumbered(Number, TPty::KernelDefaults) : std::make_unique<TPty>(TPty::KernelDefaults);
        if (!Back)
            return;
        if (Form->Session->PortWatch()->PathWatch())
            Looked = std::make_unique<QSignalSpy>(Form->Session->PortWatch()->PathWatch(), &TPathWatch::Changed);
        if (Case.Held)
            Holder = std::make_unique<TCatHolder>(Back->SlavePath());
        if (Case.LinkMadeAgain)
            PointLinkAt(Back->SlavePath());
    };
    ASSERT_NO_FATAL_FAILURE(OpenCountingLosses());
    First->CloseMaster();
    ASSERT_TRUE(WaitUntil([&] { return Losses == 1; }));
    ASSERT_NE(Back, nullptr) << "another program took pty number " << Number << " first";
    if (Case.SameNumber) {
        struct stat Came {};
        ASSERT_EQ(stat(QFile::encodeName(Back->SlavePath()).constData(), &Came), 0);
        EXPECT_EQ(Came.st_ino, Gone.st_ino);
    }
    if (Holder)
        ASSERT_TRUE(Holder->Holds(Back->SlavePath()));

    if (Case.Reopened) {
        ASSERT_TRUE(WaitUntil([&] { return Form->Comm1->IsOpen(); })) << Form->windowTitle().toStdString();
        EXPECT_EQ(Form->Session->PortWatch()->PathWatch(), nullptr);
        Back->Send("z powrotem");
        ASSERT_TRUE(WaitUntil([&] { return Log() == "z powrotem"; })) << Log().toStdString();
    } else {
        // The look right after the loss, and the watch's news of the new pty, have been taken.
        for (int Pass = 0; Pass < 3; ++Pass)
            QCoreApplication::processEvents();
        if (Looked)
            ASSERT_TRUE(WaitUntil([&] { return Looked->count() > 0; }));
        QTest::qWait(50);
        EXPECT_FALSE(Form->Comm1->IsOpen());
        EXPECT_TRUE(Echoes(*Back)) << "the window made another program's pty raw";
        EXPECT_EQ(Form->Session->PortWatch()->PathWatch() == nullptr, Case.Direct);
    }
    const QString Pattern = QString::fromUtf8(Case.Reopened ? Reopen : Lost) + QString::fromUtf8(Case.Note);
    EXPECT_TRUE(QRegularExpression(Pattern).match(Form->windowTitle()).hasMatch()) << Form->windowTitle().toStdString();
    EXPECT_TRUE(Boxes.isEmpty());

    // The holder of a pty under the link made again lets go: now the port takes it.
    if (Holder && Case.LinkMadeAgain) {
        EXPECT_TRUE(Form->Session->PortWatch()->PathWatch()->WatchingCloses());
        Holder->End();
        ASSERT_TRUE(WaitUntil([&] { return Form->Comm1->IsOpen(); })) << Form->windowTitle().toStdString();
        EXPECT_TRUE(QRegularExpression(QString::fromUtf8(Reopen)).match(Form->windowTitle()).hasMatch())
            << Form->windowTitle().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    , ReopenDecision,
    testing::Values(
        TReturnCase{"PtyNamedDirectly", true, true, false, false, false,
                    "; pty nie jest otwierany ponownie \\(jego numer może dostać inny program\\)$"},
        TReturnCase{"NumberReusedBehindTheLinkThatStayed", false, true, false, false, false, Waiting},
        TReturnCase{"NumberReusedBehindTheLinkThatStayedHeldByAShell", false, true, false, true, false, Waiting},
        TReturnCase{"NumberReusedUnderTheLinkMadeAgainWhileAnotherProgramHoldsIt", false, true, true, true, false,
                    "; wróciło, lecz jest otwarte przez: cat \\(PID \\d+\\), czekam na jego zamknięcie$"},
        TReturnCase{"SameNumberAndInodeBackUnderTheLinkMadeAgain", false, true, true, false, true, ""},
        TReturnCase{"AnotherNumberUnderTheLinkMadeAgain", false, false, true, false, true, ""}),
    [](const testing::TestParamInfo<TReturnCase>& I) { return std::string(I.param.Name); });

// A simulator that exits and starts again makes its link anew the moment the kernel lets its old
// pty number go, which is the window's own close of the lost port: before the watch is armed, or
// just after. Whichever it is, the port follows the link, round after round.
TEST_F(PortReturn, LinkMadeAgainTheMomentTheNumberIsFreeIsFollowedEveryTime)
{
    ASSERT_NO_FATAL_FAILURE(OpenCountingLosses());
    std::unique_ptr<TPty> Current = std::move(First);
    for (int Round = 0; Round < 10; ++Round) {
        SCOPED_TRACE(Round);
        const int Number = Current->Number();
        std::unique_ptr<TPty> Next;
        std::atomic<bool> Made{false};
        std::thread Simulator([&] {
            const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (std::chrono::steady_clock::now() < Deadline) {
                auto Pty = std::make_unique<TPty>();
                if (Pty->Number() != Number)
                    continue;
                const QByteArray Temporary = QFile::encodeName(Link + QStringLiteral(".tmp"));
                unlink(Temporary.constData());
                if (symlink(QFile::encodeName(Pty->SlavePath()).constData(), Temporary.constData()) == 0
                    && rename(Temporary.constData(), QFile::encodeName(Link).constData()) == 0)
                    Made = true;
                Next = std::move(Pty);
                return;
            }
        });
        const quint64 Opens = Form->Comm1->Opens();
        Current->CloseMaster();
        const bool Reopened = WaitUntil([&] { return Form->Comm1->Opens() == Opens + 1 && Form->Comm1->IsOpen(); }, 10000);
        Simulator.join();
        ASSERT_TRUE(Made) << "another program took pty number " << Number << " first";
        ASSERT_TRUE(Reopened) << Form->windowTitle().toStdString();
        Next->Send("r");
        ASSERT_TRUE(WaitUntil([&] { return Log().size() == Round + 1; })) << Log().toStdString();
        Current = std::move(Next);
    }
    EXPECT_EQ(Losses, 10);
}

// socat keeps the slave side of its pty open itself: it made the pty, so it is no other program
// that holds the line. Its link, made again by a new socat, is followed.
TEST_F(PortReturn, SocatLinkMadeAgainIsFollowed)
{
    const QString Socat = QStandardPaths::findExecutable(QStringLiteral("socat"));
    if (Socat.isEmpty())
        CANNOT_RUN("socat is not installed");
    const QString Pty = Folder.filePath(QStringLiteral("simulator"));
    ASSERT_NO_FATAL_FAILURE(BindCom1(Pty));
    const auto Start = [&](QProcess& Process) {
        Process.start(Socat, {QStringLiteral("pty,link=%1,raw,echo=0").arg(Pty), QStringLiteral("STDIO")});
        return Process.waitForStarted(10000) && WaitUntil([&] { return QFileInfo::exists(Pty); }, 10000);
    };
    QProcess One;
    ASSERT_TRUE(Start(One));
    ASSERT_NO_FATAL_FAILURE(OpenCountingLosses());
    One.terminate();
    ASSERT_TRUE(One.waitForFinished(10000));
    ASSERT_TRUE(WaitUntil([&] { return Losses == 1 && Form->Session->PortWatch()->PathWatch() != nullptr; }));
    QProcess Two;
    ASSERT_TRUE(Start(Two));
    ASSERT_TRUE(WaitUntil([&] { return Form->Comm1->IsOpen(); })) << Form->windowTitle().toStdString();
    Two.write("przez socat");
    ASSERT_TRUE(WaitUntil([&] { return Log() == "przez socat"; })) << Log().toStdString();
    // The window lets go before socat goes: no wait outlives the test.
    delete Form;
    Two.terminate();
    Two.waitForFinished(10000);
}

} // namespace
