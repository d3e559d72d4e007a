// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The transmitter alone, a pty as its port: keys, texts and jobs go out in the order handed in; a
// job's pause lets keys through and waits out a modal window; the port's reports count what the
// device took; a job ends with its port or at a refused write.
#include "serial/CommInt.h"
#include "session/JobProxy.h"
#include "session/MacroJob.h"
#include "session/StreamJob.h"
#include "session/TextJob.h"
#include "session/Transmitter.h"
#include "support/CoreSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

TSendStep Send(const QByteArray& Bytes)
{
    return {TSendStep::Send, Bytes, 0};
}

TSendStep Pause(int Ticks)
{
    return {TSendStep::Pause, {}, Ticks};
}

std::unique_ptr<TSendJob> Job(std::vector<TSendStep> Steps)
{
    return std::make_unique<TMacroJob>(std::move(Steps));
}

class TransmitterTest : public testing::Test {
protected:
    void SetUp() override
    {
        Comm.SetDeviceName(Pty.SlavePath());
        Comm.Open();
        ASSERT_TRUE(Comm.IsOpen());
        Tx.SetHold([this] { return Held; });
        QObject::connect(&Tx, &TTransmitter::TextSent, [this](const QByteArray& Text) { Echoed += Text; });
        QObject::connect(&Tx, &TTransmitter::CharSent, [this](uint8_t Value) { Echoed += char(Value); });
        QObject::connect(&Tx, &TTransmitter::Failed, [this](const QString& Message) { Failures << Message; });
    }
    void TearDown() override { Comm.Close(); }
    // Until the job has ended, the event loop sleeping meanwhile.
    bool WaitForJob()
    {
        if (!Tx.MacroRunning())
            return true;
        QEventLoop Loop;
        QObject::connect(&Tx, &TTransmitter::JobEnded, &Loop, &QEventLoop::quit);
        QTimer::singleShot(20000, &Loop, &QEventLoop::quit);
        Loop.exec();
        return !Tx.MacroRunning();
    }

    TPty Pty;
    TComm Comm;
    TTransmitter Tx{&Comm};
    bool Held = false;
    QByteArray Echoed;
    QStringList Failures;
};

TEST_F(TransmitterTest, KeysTextsAndJobsGoOutInTheOrderHandedIn)
{
    EXPECT_EQ(Tx.SendText("ab"), TTransmitter::Sent);
    EXPECT_TRUE(Tx.Submit(Job({Send("cd"), Send(""), Send("e")})));
    EXPECT_FALSE(Tx.MacroRunning());
    EXPECT_EQ(Tx.SendChar('f'), TTransmitter::Sent);
    EXPECT_TRUE(Tx.Submit(Job({Send("g"), Pause(1), Send("h")})));
    EXPECT_TRUE(Tx.MacroRunning());
    ASSERT_TRUE(WaitForJob());
    EXPECT_TRUE(Tx.Submit(Job({Send("i")})));
    EXPECT_EQ(Pty.Receive(9), QByteArray("abcdefghi"));
    // Echo sees each write as it went out.
    EXPECT_EQ(Echoed, QByteArray("abcdefghi"));
}

TEST_F(TransmitterTest, ASecondJobWhileOnePlaysIsRefusedAndChangesNothing)
{
    ASSERT_TRUE(Tx.Submit(Job({Send("1"), Pause(2), Send("2")})));
    const int Ticks = Tx.PauseTicks();
    EXPECT_FALSE(Tx.Submit(Job({Send("X")})));
    EXPECT_EQ(Tx.PauseTicks(), Ticks);
    ASSERT_TRUE(WaitForJob());
    EXPECT_EQ(Pty.Receive(2), QByteArray("12"));
    EXPECT_EQ(Pty.Receive(3, 300), QByteArray());
}

// The key goes out at once, behind the bytes the job has queued, while the job still pauses (held
// here, so that the pause cannot end first).
TEST_F(TransmitterTest, AKeyTypedInAPauseGoesOutAtOnceBehindTheJobsBytes)
{
    Held = true;
    ASSERT_TRUE(Tx.Submit(Job({Send("AB"), Pause(1), Send("CD")})));
    EXPECT_EQ(Tx.SendChar('k'), TTransmitter::Sent);
    EXPECT_EQ(Pty.Receive(3), QByteArray("ABk"));
    EXPECT_TRUE(Tx.MacroRunning());
    Held = false;
    ASSERT_TRUE(WaitForJob());
    EXPECT_EQ(Pty.Receive(2), QByteArray("CD"));
}

TEST_F(TransmitterTest, APauseCountsItsTicksAndOnlyAPauseRunsTheTimer)
{
    EXPECT_FALSE(Tx.PauseTimer()->isActive());
    int Ticks = 0;
    QObject::connect(Tx.PauseTimer(), &QTimer::timeout, [&] { ++Ticks; });
    std::vector<int> Left;
    QTimer Look;
    QObject::connect(&Look, &QTimer::timeout, [&] {
        if (Left.empty() || Left.back() != Tx.PauseTicks())
            Left.push_back(Tx.PauseTicks());
    });
    ASSERT_TRUE(Tx.Submit(Job({Pause(4)})));
    EXPECT_TRUE(Tx.PauseTimer()->isActive());
    EXPECT_EQ(Tx.PauseTicks(), 4);
    Look.start(1);
    ASSERT_TRUE(WaitForJob());
    EXPECT_EQ(Ticks, 4);
    // Counted down one tick at a time, never up.
    for (size_t N = 1; N < Left.size(); ++N)
        EXPECT_EQ(Left[N], Left[N - 1] - 1);
    EXPECT_EQ(Tx.PauseTicks(), 0);
    EXPECT_FALSE(Tx.PauseTimer()->isActive());
}

// A pause whose time is up while a modal window is open (Hold) waits for it: the window's word that
// it closed (Release), or the transmitter's own look at the next tick.
class HeldPauseTest : public TransmitterTest, public testing::WithParamInterface<bool> {};

TEST_P(HeldPauseTest, APauseThatEndsUnderAModalWindowGoesOnWhenItCloses)
{
    const bool Released = GetParam();
    Held = true;
    ASSERT_TRUE(Tx.Submit(Job({Send("A"), Pause(1), Send("B")})));
    EXPECT_EQ(Pty.Receive(1), QByteArray("A"));
    ASSERT_TRUE(WaitUntil([&] { return Tx.PauseTicks() == 0; }));
    // Time is up, and it still waits.
    EXPECT_EQ(Pty.Receive(1, 300), QByteArray());
    EXPECT_TRUE(Tx.MacroRunning());
    Tx.Release();
    EXPECT_TRUE(Tx.MacroRunning());

    Held = false;
    if (Released) {
        Tx.Release();
        EXPECT_FALSE(Tx.MacroRunning());
    }
    ASSERT_TRUE(WaitForJob());
    EXPECT_EQ(Pty.Receive(1), QByteArray("B"));
}

INSTANTIATE_TEST_SUITE_P(Ways, HeldPauseTest, testing::Bool(),
                         [](const auto& Info) { return Info.param ? "Released" : "LookedAtAgain"; });

// A far end that does not read: the port's reports count what the device took, not what was
// asked for, and add up to what the far end reads once it reads it all.
// A job with nothing to send waits without a timer; bytes handed in later go out on Resume, and
// an abort ends it with nothing more sent. A stream's bytes are not echoed.
TEST_F(TransmitterTest, AWaitingJobGoesOnWhenResumedAndAnAbortEndsIt)
{
    TStreamJob Stream([this] { return Comm.OutputRoom(); });
    Stream.Append("one");
    ASSERT_TRUE(Tx.Submit(std::make_unique<TJobProxy>(&Stream)));
    EXPECT_TRUE(Tx.MacroRunning());
    EXPECT_FALSE(Tx.PauseTimer()->isActive());
    EXPECT_EQ(Pty.Receive(3), QByteArray("one"));
    Stream.Append("two");
    Tx.Resume();
    EXPECT_EQ(Pty.Receive(3), QByteArray("two"));
    EXPECT_TRUE(Tx.MacroRunning());
    EXPECT_TRUE(Tx.Abort());
    EXPECT_FALSE(Tx.MacroRunning());
    Stream.Append("three");
    Tx.Resume();
    EXPECT_EQ(Pty.Receive(1, 200), QByteArray());
    EXPECT_FALSE(Tx.Abort());
    EXPECT_EQ(Echoed, QByteArray());
}

TEST_F(TransmitterTest, ASleepStepHoldsTheNextSendAtLeastItsTime)
{
    QElapsedTimer Clock;
    Clock.start();
    ASSERT_TRUE(Tx.Submit(Job({Send("a"), TSendStep{TSendStep::Sleep, {}, 0, 120}, Send("b")})));
    EXPECT_EQ(Pty.Receive(1), QByteArray("a"));
    ASSERT_TRUE(WaitForJob());
    EXPECT_EQ(Pty.Receive(1), QByteArray("b"));
    EXPECT_GE(Clock.elapsed(), 120);
}

TEST_F(TransmitterTest, HandedOverAndDrainedAddUpToWhatTheFarEndRead)
{
    qint64 HandedOver = 0;
    int Drained = 0;
    qint64 HandedOverAtDrain = -1;
    QObject::connect(&Comm, &TCustomComm::HandedOver, [&](qint64 Count) { HandedOver += Count; });
    QObject::connect(&Comm, &TCustomComm::OutputDrained, [&] {
        ++Drained;
        HandedOverAtDrain = HandedOver;
    });
    QByteArray Sent;
    std::vector<TSendStep> Steps;
    for (int N = 0; Comm.OutputQueued() == 0; ++N) {
        ASSERT_LT(Sent.size(), 4 * 1024 * 1024) << "the pty never filled";
        const QByteArray Chunk = QByteArray::number(N).repeated(100) + '\n';
        ASSERT_EQ(Tx.SendText(Chunk), TTransmitter::Sent);
        Sent += Chunk;
    }
    // A job and a key behind the held bytes are taken all the same.
    ASSERT_TRUE(Tx.Submit(Job({Send("job"), Send("!")})));
    ASSERT_EQ(Tx.SendChar('k'), TTransmitter::Sent);
    Sent += "job!k";
    QCoreApplication::processEvents();
    EXPECT_LT(HandedOver, Sent.size());
    EXPECT_GT(Comm.OutputQueued(), 0);

    const QByteArray Got = Pty.Receive(int(Sent.size()), 20000);
    EXPECT_TRUE(Got == Sent) << "read " << Got.size() << " of " << Sent.size();
    ASSERT_TRUE(WaitUntil([&] { return HandedOverAtDrain == Sent.size(); }));
    EXPECT_EQ(HandedOver, Sent.size());
    EXPECT_GT(Drained, 0);
    EXPECT_EQ(Comm.OutputQueued(), 0);
}

TEST_F(TransmitterTest, AJobEndsWithItsPortAndItsRestGoesNowhere)
{
    ASSERT_TRUE(Tx.Submit(Job({Send("A"), Pause(2), Send("B")})));
    EXPECT_EQ(Pty.Receive(1), QByteArray("A"));
    Comm.Close();
    Comm.Open();
    ASSERT_TRUE(WaitForJob());
    EXPECT_EQ(Tx.SendChar('Z'), TTransmitter::Sent);
    EXPECT_EQ(Pty.Receive(1), QByteArray("Z"));
}

TEST_F(TransmitterTest, WithThePortClosedAJobStillPausesAndSendsNothing)
{
    Comm.Close();
    EXPECT_EQ(Tx.SendChar('a'), TTransmitter::PortClosed);
    ASSERT_TRUE(Tx.Submit(Job({Send("A"), Pause(1), Send("B")})));
    EXPECT_TRUE(Tx.MacroRunning());
    ASSERT_TRUE(WaitForJob());
    EXPECT_EQ(Echoed, QByteArray());
}

// What does not fit in the output queue is refused whole, and a refused step ends its job.
TEST_F(TransmitterTest, ARefusedStepEndsItsJob)
{
    int Refusals = 0;
    QObject::connect(&Tx, &TTransmitter::Refused, [&] { ++Refusals; });
    const QByteArray TooBig(Comm.OutputRoom() + 1, 'x');
    EXPECT_EQ(Tx.SendText(TooBig), TTransmitter::NoRoom);
    ASSERT_TRUE(Tx.Submit(Job({Send("a"), Send(TooBig), Send("b")})));
    EXPECT_FALSE(Tx.MacroRunning());
    EXPECT_EQ(Refusals, 2);
    EXPECT_EQ(Tx.SendChar('z'), TTransmitter::Sent);
    EXPECT_EQ(Pty.Receive(2), QByteArray("az"));
}

TEST_F(TransmitterTest, AWriteErrorInALaterStepEndsTheJobAndIsReported)
{
    ASSERT_TRUE(Tx.Submit(Job({Send("A"), Pause(1), Send("B")})));
    // The port's descriptor becomes the read end of a pipe: every later write is refused.
    int Fds[2];
    ASSERT_EQ(pipe2(Fds, O_CLOEXEC), 0);
    ASSERT_GE(dup2(Fds[0], Comm.Handle()), 0);
    close(Fds[0]);
    ASSERT_TRUE(WaitForJob());
    EXPECT_EQ(Failures, QStringList{QStringLiteral("Write error (Error: %1) ").arg(EBADF)});
    EXPECT_EQ(Echoed, QByteArray("A"));
    EXPECT_TRUE(Tx.Submit(Job({Pause(1)})));
    ASSERT_TRUE(WaitForJob());
    Comm.Close();
    close(Fds[1]);
}

} // namespace

// A text job's send goes out in parts no larger than the room the queue has, a tick apart while
// it has none; its own pauses and their order stay.
TEST(TextJob, SplitsASendToTheRoomAndWaitsATickWhileThereIsNone)
{
    std::vector<int> Rooms = {4, 0, 10, 10};
    std::size_t Asked = 0;
    TTextJob Job({TSendStep{TSendStep::Send, "abcdef", 0}, TSendStep{TSendStep::Pause, {}, 3},
                  TSendStep{TSendStep::Send, {}, 0}, TSendStep{TSendStep::Send, "g", 0}},
                 [&] { return Rooms.at(Asked++); });
    const auto Expect = [&Job](TSendStep::TKind Kind, const QByteArray& Bytes, int Ticks) {
        const TSendStep Step = Job.Next();
        EXPECT_EQ(Step.Kind, Kind);
        EXPECT_EQ(Step.Bytes, Bytes);
        EXPECT_EQ(Step.Ticks, Ticks);
    };
    Expect(TSendStep::Send, "abcd", 0);
    Expect(TSendStep::Pause, {}, 1);
    Expect(TSendStep::Send, "ef", 0);
    Expect(TSendStep::Pause, {}, 3);
    Expect(TSendStep::Send, "g", 0);
    Expect(TSendStep::End, {}, 0);
    EXPECT_EQ(Asked, Rooms.size());
}
