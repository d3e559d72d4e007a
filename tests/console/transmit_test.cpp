// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What the console sends: typed keys and macros down a pty, their echo on the screen, macro
// pauses and what the window does during them, and write errors in the middle of a macro.
#include "console/main.h"
#include "macros/MakroDef.h"
#include "ui/ErrorBox.h"
#include "ui/MessageBoxes.h"
#include "screen/ScreenText.h"
#include "session/Transmitter.h"
#include "support/Modal.h"
#include "support/TestSupport.h"
#include "support/WindowGlobals.h"

#include <QAction>
#include <QDialog>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The window's transmitter's state; none while no window is.
bool MacroRunning()
{
    return TermForm && TermForm->Transmitter->MacroRunning();
}
int PauseTicks()
{
    return TermForm ? TermForm->Transmitter->PauseTicks() : 0;
}

// Reads the pty's master side on a thread of its own while the main thread plays a macro, and
// notes when each byte arrived.
class TArrivals {
public:
    explicit TArrivals(int Master) : FMaster(Master), FThread([this] { Run(); }) {}
    ~TArrivals()
    {
        FStop.store(true);
        FThread.join();
    }

    // Waits until Count bytes have arrived; gives them.
    QByteArray Wait(int Count, int TimeoutMs = 5000)
    {
        WaitUntil([&] { return Bytes().size() >= Count; }, TimeoutMs);
        return Bytes();
    }
    QByteArray Bytes() const
    {
        std::lock_guard<std::mutex> Guard(FLock);
        return FBytes;
    }
    // When byte Index arrived.
    Clock::time_point At(int Index) const
    {
        std::lock_guard<std::mutex> Guard(FLock);
        return FTimes.at(size_t(Index));
    }

private:
    void Run()
    {
        while (!FStop.load()) {
            pollfd P{FMaster, POLLIN, 0};
            if (poll(&P, 1, 20) <= 0 || !(P.revents & POLLIN))
                continue;
            char Buffer[256];
            const ssize_t N = read(FMaster, Buffer, sizeof Buffer);
            const Clock::time_point Now = Clock::now();
            if (N <= 0)
                continue;
            std::lock_guard<std::mutex> Guard(FLock);
            FBytes.append(Buffer, N);
            FTimes.insert(FTimes.end(), size_t(N), Now);
        }
    }

    int FMaster;
    std::atomic<bool> FStop{false};
    mutable std::mutex FLock;
    QByteArray FBytes;
    std::vector<Clock::time_point> FTimes;
    std::thread FThread;
};

// Runs Seen when Watched gets an event of Type, before the event reaches it.
class TEventSpy : public QObject {
public:
    TEventSpy(QObject* Watched, QEvent::Type Type, std::function<void()> Seen)
        : FType(Type), FSeen(std::move(Seen))
    {
        Watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* Event) override
    {
        if (Event->type() == FType && !MacroRunning())
            FSeen();
        return false;
    }

private:
    QEvent::Type FType;
    std::function<void()> FSeen;
};

class TransmitTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Folder.isValid());
        ASSERT_TRUE(MapCom1(SettingsIn(Folder), Pty.SlavePath()));
        Form = new TTermForm(ServicesIn(Folder, Counted()));
        DefMakro = new TDefMakro(Form, SettingsIn(Folder), Form->Boxes());
        Form->AttachMacroEditor(DefMakro);
        Pausing.setInterval(1);
    }
    void TearDown() override
    {
        Pausing.stop();
        delete Form;
        DefMakro = nullptr;
        if (PipeEnd >= 0)
            close(PipeEnd);
    }
    // The window's services, its beeps counted in Beeps, its handlers' errors noted in Errors,
    // its questions answered "&Tak".
    TServices Counted()
    {
        TServices Services;
        Services.Beep = [this] { ++Beeps; };
        Services.Boxes.Message = [](const TShownBox&) { return true; };
        Services.Boxes.Exception = [this](const QString& Message) { Errors.append(Message); };
        return Services;
    }
    void SetMacro(int N, const QString& Text)
    {
        DefMakro->Macros.SetText(N, Text);
        Form->UpdateMacroCommands(*DefMakro);
    }
    void Open()
    {
        Form->sbOpen->click();
        ASSERT_TRUE(Form->Comm1->IsOpen());
    }
    void ShowActive()
    {
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form));
        Form->Memo1->setFocus();
    }
    // Calls Act once, in the first pause of the macro played next.
    void WhenPausing(std::function<void()> Act)
    {
        Pausing.disconnect();
        QObject::connect(&Pausing, &QTimer::timeout, [this, Act] {
            if (!MacroRunning() || PauseTicks() <= 0)
                return;
            Pausing.stop();
            Act();
        });
        Pausing.start();
    }
    // The port's descriptor becomes the read end of a pipe: every later write is refused.
    void BreakPortDescriptor()
    {
        int Fds[2];
        ASSERT_EQ(pipe2(Fds, O_CLOEXEC), 0);
        ASSERT_GE(dup2(Fds[0], Form->Comm1->Handle()), 0);
        close(Fds[0]);
        PipeEnd = Fds[1];
    }
    QString MacroPanel() const { return Form->StatusPanels[4]->text(); }
    // A macro's command returns once it has started it: until it has ended, the event loop
    // sleeping meanwhile.
    void WaitForMacro()
    {
        if (!MacroRunning())
            return;
        QEventLoop Loop;
        QObject::connect(Form->Transmitter, &TTransmitter::JobEnded, &Loop, &QEventLoop::quit);
        QTimer::singleShot(20000, &Loop, &QEventLoop::quit);
        Loop.exec();
        ASSERT_FALSE(MacroRunning()) << "the macro did not end";
    }

    TPty Pty;
    QTemporaryDir Folder;
    QPointer<TTermForm> Form;
    QStringList Errors;
    int Beeps = 0;
    QTimer Pausing;
    int PipeEnd = -1;
};

TEST_F(TransmitTest, MacroWithoutPausesGoesOutWhole)
{
    SetMacro(3, QStringLiteral("AB&0D&0A&00&ff&G1 ~0 50%~"));
    Open();
    Form->Makro31->trigger();
    const QByteArray Expected("AB\r\n\0\xFF&G1 ~0 50%", 16);
    EXPECT_EQ(Pty.Receive(Expected.size()), Expected);
    EXPECT_FALSE(MacroRunning());
    EXPECT_EQ(MacroPanel(), QString());
}

TEST_F(TransmitTest, MacroTextGoesOutInWindows1250)
{
    SetMacro(9, QStringLiteral("Łódź&B9"));
    Open();
    Form->SMAkro91->click();
    EXPECT_EQ(Pty.Receive(5), QByteArray("\xA3\xF3\x64\x9F\xB9"));
}

// Every byte that a settings line can hold, in a stored macro: played, taken through OK in the
// editor and a restart. '&' is followed by a quote and '~' by DEL, so neither starts a code or a
// pause and the text goes out as it stands.
TEST_F(TransmitTest, EveryByteOfAStoredMacroGoesOutAsItselfAndSurvivesOkAndARestart)
{
    QByteArray Macro = "A";
    for (int B = 1; B < 256; ++B)
        if (B != '\r' && B != '\n')
            Macro.append(char(B));
    Macro.append('B');
    {
        QFile Ini(SettingsIn(Folder));
        ASSERT_TRUE(Ini.open(QIODevice::Append));
        // The section as the editor writes it, but for the last key, which OK then adds: the
        // rest of the file must come back byte for byte.
        Ini.write("[Makroinstrukcje]\nPlik=\nAlt0=" + Macro + "\n");
        for (int N = 1; N < 9; ++N)
            Ini.write("Alt" + QByteArray::number(N) + "=\n");
    }
    const auto FileNow = [this] {
        QFile Ini(SettingsIn(Folder));
        return Ini.open(QIODevice::ReadOnly) ? Ini.readAll() : QByteArray();
    };
    const QByteArray Stored = FileNow() + "Alt9=\n";
    const auto PlayMacro0 = [this, &Macro] {
        Open();
        Form->Makro01->trigger();
        EXPECT_EQ(Pty.Receive(Macro.size()), Macro);
    };

    DefMakro->LoadMacros();
    PlayMacro0();

    ShowActive();
    WhenModal<TDefMakro>([](TDefMakro* D) {
        ASSERT_TRUE(QTest::qWaitForWindowActive(D));
        // Macro 0's cell editor is open and hands its text back on OK.
        ASSERT_TRUE(WaitUntil([D] { return D->sgMakra->indexWidget(D->sgMakra->currentIndex()) != nullptr; }));
        D->BitBtn1->click();
    });
    Form->Definiowanie1->trigger();
    EXPECT_EQ(FileNow(), Stored);

    delete Form;
    Form = new TTermForm(ServicesIn(Folder, Counted()));
    DefMakro = new TDefMakro(Form, SettingsIn(Folder), Form->Boxes());
    Form->AttachMacroEditor(DefMakro);
    PlayMacro0();
    EXPECT_EQ(FileNow(), Stored);
}

class PauseTest : public TransmitTest, public testing::WithParamInterface<int> {};

TEST_P(PauseTest, PauseHoldsTheNextChunkBackAndShowsMakro)
{
    const int Digit = GetParam();
    SetMacro(0, QStringLiteral("AB&0D&0A~%1CD").arg(Digit));
    Open();
    TArrivals Arrivals(Pty.Master());
    QString PanelInPause;
    bool RunningInPause = false;
    bool TimerInPause = false;
    WhenPausing([&] {
        PanelInPause = MacroPanel();
        RunningInPause = MacroRunning();
        TimerInPause = Form->Transmitter->PauseTimer()->isActive();
    });
    // Idle, the pause's timer does not run: it ticks only while a pause counts.
    EXPECT_FALSE(Form->Transmitter->PauseTimer()->isActive());
    // The pause is counted in ticks of its timer, not in wall time: on a busy machine a
    // late tick is followed by one on the timer's usual beat, so wall time cannot bound it.
    std::vector<Clock::time_point> Ticks;
    QObject::connect(Form->Transmitter->PauseTimer(), &QTimer::timeout, [&] { Ticks.push_back(Clock::now()); });
    const Clock::time_point Start = Clock::now();
    Form->Makro01->trigger();
    ASSERT_EQ(Arrivals.Wait(6), QByteArray("AB\r\nCD"));
    EXPECT_LT(Arrivals.At(3), Arrivals.At(4));
    const auto TicksHeld = std::count_if(Ticks.begin(), Ticks.end(), [&](Clock::time_point T) {
        return T >= Start && T <= Arrivals.At(4);
    });
    EXPECT_GE(TicksHeld, 2 * Digit);
    EXPECT_EQ(PanelInPause, QStringLiteral("MAKRO"));
    EXPECT_TRUE(RunningInPause);
    EXPECT_TRUE(TimerInPause);
    EXPECT_EQ(MacroPanel(), QString());
    EXPECT_FALSE(MacroRunning());
    EXPECT_EQ(PauseTicks(), 0);
    EXPECT_FALSE(Form->Transmitter->PauseTimer()->isActive());
}

INSTANTIATE_TEST_SUITE_P(Digits, PauseTest, testing::Values(1, 4));

// A pause whose time is up while a modal window is open goes on when the window closes, not
// under it.
TEST_F(TransmitTest, PauseEndingUnderAModalWindowGoesOnWhenItCloses)
{
    SetMacro(0, QStringLiteral("A~1B"));
    Open();
    ShowActive();
    QByteArray UnderModal;
    bool RunningUnderModal = false;
    WhenPausing([&] {
        QDialog Modal(Form);
        WhenModal<QDialog>([&](QDialog* Window) {
            EXPECT_TRUE(WaitUntil([] { return PauseTicks() == 0; }));
            UnderModal = Pty.Receive(2, 300);
            RunningUnderModal = MacroRunning();
            Window->accept();
        });
        Modal.exec();
    });
    Form->Makro01->trigger();
    WaitForMacro();
    EXPECT_EQ(UnderModal, QByteArray("A"));
    EXPECT_TRUE(RunningUnderModal);
    EXPECT_EQ(Pty.Receive(1), QByteArray("B"));
}

TEST_F(TransmitTest, EachStretchBetweenPausesIsOneChunk)
{
    SetMacro(1, QStringLiteral("~1ab~1c~1"));
    Open();
    TArrivals Arrivals(Pty.Master());
    Form->sMakro11->click();
    ASSERT_EQ(Arrivals.Wait(3), QByteArray("abc"));
    // "a" and "b" went out in one write, "c" after a pause.
    EXPECT_EQ(Arrivals.At(0), Arrivals.At(1));
    EXPECT_LT(Arrivals.At(1), Arrivals.At(2));
}

TEST_F(TransmitTest, SecondMacroDuringAPauseBeepsAndTheFirstFinishes)
{
    SetMacro(0, QStringLiteral("A~2B"));
    SetMacro(1, QStringLiteral("X"));
    Open();
    ShowActive();
    int TicksBefore = 0;
    int TicksAfter = 0;
    WhenPausing([&] {
        TicksBefore = PauseTicks();
        Form->Makro11->trigger();
        Form->sMakro11->click();
        QTest::keyClick(Form->Memo1, Qt::Key_1, Qt::AltModifier);
        TicksAfter = PauseTicks();
    });
    Form->Makro01->trigger();
    WaitForMacro();
    EXPECT_EQ(Beeps, 3);
    EXPECT_EQ(TicksAfter, TicksBefore);
    EXPECT_GT(TicksBefore, 0);
    QTest::keyClick(Form->Memo1, Qt::Key_Z);
    EXPECT_EQ(Pty.Receive(3), QByteArray("ABz"));
    EXPECT_FALSE(MacroRunning());
    EXPECT_EQ(MacroPanel(), QString());
}

TEST_F(TransmitTest, KeyTypedDuringAPauseGoesOutBetweenTheChunks)
{
    SetMacro(0, QStringLiteral("A~2B"));
    Open();
    ShowActive();
    WhenPausing([&] { QTest::keyClick(Form->Memo1, Qt::Key_K); });
    Form->Makro01->trigger();
    EXPECT_EQ(Pty.Receive(3), QByteArray("AkB"));
}

TEST_F(TransmitTest, EmptyMacroSendsNothingAndLeavesTheFlagClear)
{
    Open();
    ShowActive();
    Form->Makro01Click(Form->SMakro51);
    EXPECT_FALSE(MacroRunning());
    EXPECT_EQ(MacroPanel(), QString());
    EXPECT_EQ(Beeps, 0);
    QTest::keyClick(Form->Memo1, Qt::Key_Z);
    EXPECT_EQ(Pty.Receive(1), QByteArray("z"));
}

TEST_F(TransmitTest, SendersWithoutAMacroSendNothing)
{
    SetMacro(0, QStringLiteral("A"));
    Open();
    ShowActive();
    QAction Untagged;
    Form->Makro01Click(Form->Memo1);
    Form->Makro01Click(&Untagged);
    EXPECT_EQ(Beeps, 0);
    EXPECT_FALSE(MacroRunning());
    // A refusal comes first: while a macro plays, any sender gets the beep.
    SetMacro(1, QStringLiteral("~1"));
    Form->Makro11->trigger();
    ASSERT_TRUE(MacroRunning());
    Form->Makro01Click(Form->Memo1);
    WaitForMacro();
    EXPECT_EQ(Beeps, 1);
    QTest::keyClick(Form->Memo1, Qt::Key_Z);
    EXPECT_EQ(Pty.Receive(1), QByteArray("z"));
}

TEST_F(TransmitTest, MacroWithThePortClosedStillPausesAndSendsNothing)
{
    SetMacro(0, QStringLiteral("A~1B"));
    Form->mnuEcho->trigger();
    QString PanelInPause;
    WhenPausing([&] { PanelInPause = MacroPanel(); });
    Form->Makro01->trigger();
    WaitForMacro();
    EXPECT_EQ(PanelInPause, QStringLiteral("MAKRO"));
    EXPECT_EQ(Form->Memo1->Model().LineCount(), 0);
    EXPECT_FALSE(MacroRunning());
}

TEST_F(TransmitTest, KeyTypedWithThePortClosedIsNeitherSentNorShown)
{
    Form->mnuEcho->trigger();
    ShowActive();
    QTest::keyClick(Form->Memo1, Qt::Key_A);
    EXPECT_EQ(Form->Memo1->Model().LineCount(), 0);
    Open();
    QTest::keyClick(Form->Memo1, Qt::Key_Z);
    EXPECT_EQ(Pty.Receive(1), QByteArray("z"));
}

struct TKeyCase {
    const char* Name;
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    // The text a keyboard layout gives; empty for QTest's own.
    QString Text;
    // What goes down the line; empty for nothing.
    QByteArray Sent;
};

void PrintTo(const TKeyCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class TypedKeyTest : public TransmitTest, public testing::WithParamInterface<TKeyCase> {};

TEST_P(TypedKeyTest, KeyGoesOutAsItsByte)
{
    const TKeyCase& Case = GetParam();
    Open();
    ShowActive();
    if (Case.Text.isEmpty())
        QTest::keyClick(Form->Memo1, Case.Key, Case.Modifiers);
    else
        QTest::sendKeyEvent(QTest::Click, Form->Memo1, Case.Key, Case.Text, Case.Modifiers);
    // A marker typed after it shows that nothing else went out before it.
    QTest::keyClick(Form->Memo1, Qt::Key_Z);
    EXPECT_EQ(Pty.Receive(Case.Sent.size() + 1), Case.Sent + "z");
}

const QString NoText;

INSTANTIATE_TEST_SUITE_P(
    Keys, TypedKeyTest,
    testing::Values(
        TKeyCase{"Letter", Qt::Key_A, Qt::NoModifier, NoText, "a"},
        TKeyCase{"ShiftedLetter", Qt::Key_A, Qt::ShiftModifier, QStringLiteral("A"), "A"},
        TKeyCase{"Digit", Qt::Key_7, Qt::NoModifier, NoText, "7"},
        TKeyCase{"Space", Qt::Key_Space, Qt::NoModifier, NoText, " "},
        TKeyCase{"Enter", Qt::Key_Return, Qt::NoModifier, NoText, "\r"},
        TKeyCase{"Backspace", Qt::Key_Backspace, Qt::NoModifier, NoText, "\b"},
        TKeyCase{"Escape", Qt::Key_Escape, Qt::NoModifier, NoText, "\x1B"},
        TKeyCase{"Tab", Qt::Key_Tab, Qt::NoModifier, NoText, "\t"},
        TKeyCase{"CtrlA", Qt::Key_A, Qt::ControlModifier, NoText, "\x01"},
        TKeyCase{"CtrlC", Qt::Key_C, Qt::ControlModifier, NoText, "\x03"},
        TKeyCase{"CtrlZ", Qt::Key_Z, Qt::ControlModifier, NoText, "\x1A"},
        TKeyCase{"CtrlCFromALayout", Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03"), "\x03"},
        TKeyCase{"CtrlBracket", Qt::Key_BracketLeft, Qt::ControlModifier, NoText, "\x1B"},
        TKeyCase{"PolishSmallA", Qt::Key_unknown, Qt::NoModifier, QStringLiteral("ą"), "\xB9"},
        TKeyCase{"PolishCapitalL", Qt::Key_unknown, Qt::ShiftModifier, QStringLiteral("Ł"), "\xA3"},
        TKeyCase{"PolishSmallS", Qt::Key_unknown, Qt::NoModifier, QStringLiteral("ś"), "\x9C"},
        TKeyCase{"PolishSmallZ", Qt::Key_unknown, Qt::NoModifier, QStringLiteral("ż"), "\xBF"},
        TKeyCase{"Euro", Qt::Key_unknown, Qt::NoModifier, QStringLiteral("€"), "\x80"},
        TKeyCase{"OutsideTheCodePage", Qt::Key_unknown, Qt::NoModifier, QStringLiteral("中"), "?"},
        TKeyCase{"Left", Qt::Key_Left, Qt::NoModifier, NoText, ""},
        TKeyCase{"Down", Qt::Key_Down, Qt::NoModifier, NoText, ""},
        TKeyCase{"Home", Qt::Key_Home, Qt::NoModifier, NoText, ""},
        TKeyCase{"PageUp", Qt::Key_PageUp, Qt::NoModifier, NoText, ""},
        TKeyCase{"F2", Qt::Key_F2, Qt::NoModifier, NoText, ""},
        TKeyCase{"F5", Qt::Key_F5, Qt::NoModifier, NoText, ""},
        TKeyCase{"Alt0", Qt::Key_0, Qt::AltModifier, NoText, ""},
        TKeyCase{"Alt9", Qt::Key_9, Qt::AltModifier, NoText, ""},
        TKeyCase{"AltE", Qt::Key_E, Qt::AltModifier, NoText, ""},
        TKeyCase{"CtrlInsert", Qt::Key_Insert, Qt::ControlModifier, NoText, ""}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(TransmitTest, EchoDrawsTypedKeysOneByOneAndMacroChunksAsBlocks)
{
    SetMacro(0, QStringLiteral("ABC"));
    Open();
    ShowActive();
    Form->mnuEcho->trigger();
    Form->mnuHex->trigger();
    Form->Czyekran1->trigger();
    QTest::keyClicks(Form->Memo1, QStringLiteral("ABC"));
    const QByteArray HexLine = "41 42 43" + QByteArray(44, ' ') + "ABC" + QByteArray(15, ' ');
    ASSERT_EQ(Form->Memo1->Model().LineCount(), 1);
    EXPECT_EQ(Form->Memo1->Model().Line(0), HexLine);
    // One byte at a time leaves the caret after the last character, a block after the next one's.
    EXPECT_EQ(Form->Memo1->Model().CaretColumn(), 55);
    Form->Czyekran1->trigger();
    Form->Makro01->trigger();
    ASSERT_EQ(Form->Memo1->Model().LineCount(), 1);
    EXPECT_EQ(Form->Memo1->Model().Line(0), HexLine);
    EXPECT_EQ(Form->Memo1->Model().CaretColumn(), 56);

    Form->mnuAscii->trigger();
    QTest::keyClicks(Form->Memo1, QStringLiteral("xy"));
    Form->Makro01->trigger();
    EXPECT_EQ(Form->Memo1->Model().Line(Form->Memo1->Model().LineCount() - 1),
              QByteArray("xyABC") + QByteArray(LineWidth - 5, ' '));
    EXPECT_EQ(Pty.Receive(11), QByteArray("ABCABCxyABC"));
}

TEST_F(TransmitTest, EchoOffDrawsNothingSent)
{
    SetMacro(0, QStringLiteral("A~1B"));
    Open();
    ShowActive();
    QTest::keyClicks(Form->Memo1, QStringLiteral("xy"));
    Form->Makro01->trigger();
    EXPECT_EQ(Pty.Receive(4), QByteArray("xyAB"));
    EXPECT_EQ(Form->Memo1->Model().LineCount(), 0);
}

TEST_F(TransmitTest, EchoedBytesNeverReachTheLog)
{
    const QString Log = Folder.filePath(QStringLiteral("capture.log"));
    Form->Session->SetLogFileName(Log);
    Form->mnuLog->setChecked(true);
    SetMacro(0, QStringLiteral("mac~1ro"));
    Open();
    ShowActive();
    Form->mnuEcho->trigger();
    QTest::keyClicks(Form->Memo1, QStringLiteral("typed"));
    Form->Makro01->trigger();
    EXPECT_EQ(Pty.Receive(10), QByteArray("typedmacro"));
    EXPECT_GT(Form->Memo1->Model().LineCount(), 0);
    EXPECT_EQ(QFileInfo(Log).size(), 0);
}

TEST_F(TransmitTest, WriteErrorEndsTheMacroAndLetsTheNextOnePlay)
{
    SetMacro(0, QStringLiteral("AB~1CD~1EF"));
    SetMacro(1, QStringLiteral("x~1"));
    Open();
    WhenPausing([&] { BreakPortDescriptor(); });
    Form->Makro01->trigger();
    WaitForMacro();
    EXPECT_EQ(Errors, QStringList{QStringLiteral("Write error (Error: %1) ").arg(EBADF)});
    EXPECT_FALSE(MacroRunning());
    EXPECT_EQ(PauseTicks(), 0);
    EXPECT_EQ(MacroPanel(), QString());
    EXPECT_EQ(Pty.Receive(2), QByteArray("AB"));

    Form->sbOpen->click();
    QString PanelInPause;
    WhenPausing([&] { PanelInPause = MacroPanel(); });
    Form->Makro11->trigger();
    WaitForMacro();
    EXPECT_EQ(Beeps, 0);
    EXPECT_EQ(PanelInPause, QStringLiteral("MAKRO"));
    EXPECT_EQ(Errors.size(), 1);
}

TEST_F(TransmitTest, RefusedKeyIsReportedAndNotEchoed)
{
    Open();
    ShowActive();
    Form->mnuEcho->trigger();
    BreakPortDescriptor();
    QTest::keyClick(Form->Memo1, Qt::Key_A);
    EXPECT_EQ(Errors, QStringList{QStringLiteral("Write error (Error: %1) ").arg(EBADF)});
    EXPECT_EQ(Form->Memo1->Model().LineCount(), 0);
    Form->sbOpen->click();
}

TEST_F(TransmitTest, ClosingTheWindowDuringAPauseWaitsForTheMacro)
{
    SetMacro(0, QStringLiteral("A~3B"));
    Open();
    ShowActive();
    bool Closed = true;
    WhenPausing([&] { Closed = Form->close(); });
    // What reached the line by the time the window really closes: the close purges the port, so
    // the far end is read before it.
    QByteArray AtClose;
    TEventSpy Spy(Form, QEvent::Close, [&] { AtClose = Pty.Receive(2); });
    Form->Makro01->trigger();
    WaitForMacro();
    EXPECT_FALSE(Closed);
    EXPECT_EQ(AtClose, QByteArray("AB"));
    EXPECT_TRUE(WaitUntil([&] { return Form.isNull(); }));
    EXPECT_EQ(TermForm, nullptr);
    EXPECT_FALSE(MacroRunning());
}

TEST_F(TransmitTest, PauseSleepsInsteadOfSpinning)
{
    SetMacro(0, QStringLiteral("~9"));
    int Ticks = 0;
    QObject::connect(Form->Transmitter->PauseTimer(), &QTimer::timeout, [&] { ++Ticks; });
    const double CpuBefore = CpuSeconds();
    const Clock::time_point Start = Clock::now();
    Form->Makro01->trigger();
    WaitForMacro();
    const std::chrono::duration<double> Wall = Clock::now() - Start;
    const double Cpu = CpuSeconds() - CpuBefore;
    EXPECT_GE(Ticks, 18);
    EXPECT_LT(Cpu, Wall.count() / 2);
}

} // namespace

// A far end that stops reading, as a line held by CTS or XOFF: the window goes on taking keys and
// macros, and what it took goes out, in order, once the far end reads again.
class HeldFarEnd : public TransmitTest {
protected:
    // A macro of 20 KB: digits and letters, so that neither a code nor a pause starts in it.
    static QString BigMacro()
    {
        QString Text;
        for (int N = 0; Text.size() < 20 * 1024; ++N)
            Text += QString::number(N, 36) + QLatin1Char('.');
        return Text.left(20 * 1024);
    }
    // Plays macro 0 and says whether it was taken whole (a refused macro beeps).
    bool Play()
    {
        const int Before = Beeps;
        Form->Makro01->trigger();
        return Beeps == Before;
    }
};

TEST_F(HeldFarEnd, KeysAndMacrosAreTakenMeanwhileAndAllGoOutInOrderWhenItReadsAgain)
{
    const QByteArray Macro = BigMacro().toLatin1();
    SetMacro(0, BigMacro());
    Open();
    ShowActive();
    QByteArray Sent;
    // The pty's own buffers fill first; then the port's queue holds the rest.
    while (Form->Comm1->OutputQueued() == 0) {
        ASSERT_TRUE(Play());
        Sent += Macro;
        ASSERT_LT(Sent.size(), 1024 * 1024) << "the pty never filled";
    }
    // A key is taken while the line holds: it waits in the queue rather than in the window (the
    // queue's count is no measure of it, since the event thread hands on whatever the pty takes).
    const int BeepsBefore = Beeps;
    QTest::keyClick(Form->Memo1, Qt::Key_K);
    EXPECT_EQ(Beeps, BeepsBefore);
    EXPECT_GT(Form->Comm1->OutputQueued(), 0);
    Sent += 'k';
    ASSERT_TRUE(Play());
    Sent += Macro;
    EXPECT_FALSE(Form->TxHeldPanel->isVisible());

    // Past the queue's bound: the beep of a refused action and the note; nothing of the refused
    // macro goes out, and a key is refused the same way once no byte fits.
    bool Refused = false;
    for (int N = 0; N < 64 && !Refused; ++N) {
        Refused = !Play();
        if (!Refused)
            Sent += Macro;
    }
    ASSERT_TRUE(Refused);
    EXPECT_TRUE(Form->TxHeldPanel->isVisible());
    EXPECT_EQ(Form->TxHeldPanel->text(), QStringLiteral("Nadawanie wstrzymane"));
    EXPECT_FALSE(MacroRunning());

    TArrivals Reader(Pty.Master());
    const QByteArray Got = Reader.Wait(int(Sent.size()), 20000);
    EXPECT_EQ(Got.size(), Sent.size());
    EXPECT_TRUE(Got == Sent) << "the bytes arrived out of order or changed";
    EXPECT_TRUE(WaitUntil([&] { return !Form->TxHeldPanel->isVisible(); }));
    QTest::keyClick(Form->Memo1, Qt::Key_Z);
    EXPECT_EQ(Reader.Wait(int(Sent.size()) + 1).mid(Sent.size()), QByteArray("z"));
}

TEST_F(HeldFarEnd, AKeyThatDoesNotFitBeepsAndIsNeitherSentNorEchoed)
{
    SetMacro(0, BigMacro());
    Form->mnuEcho->trigger();
    Open();
    ShowActive();
    for (int N = 0; N < 200 && Play(); ++N) {
    }
    // The pty may still take a little now and then as the kernel moves its buffers on, and the
    // event thread hands that on at once: a key taken so is no refusal, so the queue is filled
    // again and the key typed again until one finds it full.
    bool Refused = false;
    for (int Try = 0; Try < 50 && !Refused; ++Try) {
        const QByteArray Filler(Form->Comm1->OutputRoom(), '.');
        ASSERT_EQ(Form->Comm1->Write(Filler.constData(), int(Filler.size())), int(Filler.size()));
        const int Beeped = Beeps;
        const int Queued = Form->Comm1->OutputQueued();
        const auto Shown = Form->Memo1->Model().Line(Form->Memo1->Model().LineCount() - 1);
        QTest::keyClick(Form->Memo1, Qt::Key_X);
        Refused = Beeps == Beeped + 1;
        if (!Refused)
            continue;
        EXPECT_LE(Form->Comm1->OutputQueued(), Queued);
        EXPECT_EQ(Form->Memo1->Model().Line(Form->Memo1->Model().LineCount() - 1), Shown);
    }
    EXPECT_TRUE(Refused);
}

// A close that drops the rest ("Przerwij") empties the queue, and the note goes with it.
TEST_F(HeldFarEnd, DroppingTheRestAtCloseEmptiesTheQueueAndTakesTheNoteAway)
{
    SetMacro(0, BigMacro());
    Open();
    ShowActive();
    for (int N = 0; N < 200 && Play(); ++N) {
    }
    ASSERT_TRUE(Form->TxHeldPanel->isVisible());
    Form->sbOpen->click();
    EXPECT_TRUE(Form->Comm1->IsOpen());
    Form->DrainStop->click();
    EXPECT_FALSE(Form->Comm1->IsOpen());
    EXPECT_EQ(Form->Comm1->OutputQueued(), 0);
    EXPECT_TRUE(WaitUntil([&] { return !Form->TxHeldPanel->isVisible(); }));
}

// A macro belongs to the port it started on: closed (and opened again) or lost in a pause, the
// rest of it goes nowhere.
TEST_F(TransmitTest, ClosingAndReopeningThePortInAPauseEndsTheMacro)
{
    SetMacro(0, QStringLiteral("A~9~9~9~9~9~9~9~9~9~9B"));
    Open();
    WhenPausing([&] {
        Form->sbOpen->click();
        Form->sbOpen->click();
    });
    Form->Makro01->trigger();
    WaitForMacro();
    EXPECT_FALSE(MacroRunning());
    EXPECT_TRUE(Form->Comm1->IsOpen());
    Form->SendChar('Z');
    EXPECT_EQ(Pty.Receive(2), QByteArray("AZ"));
}

// The adapter is lost in a pause and back at once under the same link: the port opens again on
// it, and the rest of the macro must not go there.
TEST_F(TransmitTest, ALossInAPauseEndsTheMacroAndItsRestReachesNoReturningDevice)
{
    const QString Link = Folder.filePath(QStringLiteral("adapter"));
    ASSERT_TRUE(QFile::link(Pty.SlavePath(), Link));
    delete Form;
    ASSERT_TRUE(MapCom1(SettingsIn(Folder), Link));
    Form = new TTermForm(ServicesIn(Folder, Counted()));
    DefMakro = new TDefMakro(Form, SettingsIn(Folder), Form->Boxes());
    SetMacro(0, QStringLiteral("A~9B"));
    Open();
    TPty Second;
    WhenPausing([&] {
        EXPECT_EQ(Pty.Receive(1), QByteArray("A"));
        const QString Temporary = Link + QStringLiteral(".new");
        ASSERT_TRUE(QFile::link(Second.SlavePath(), Temporary));
        ASSERT_EQ(rename(QFile::encodeName(Temporary).constData(), QFile::encodeName(Link).constData()), 0);
        const quint64 Opens = Form->Comm1->Opens();
        Pty.CloseMaster();
        ASSERT_TRUE(WaitUntil([&] { return Form->Comm1->Opens() == Opens + 1 && Form->Comm1->IsOpen(); }));
    });
    Form->Makro01->trigger();
    WaitForMacro();
    EXPECT_FALSE(MacroRunning());
    ASSERT_TRUE(Form->Comm1->IsOpen());
    Form->SendChar('Z');
    EXPECT_EQ(Second.Receive(1), QByteArray("Z"));
}
