// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The event thread and the dispatch, on a pty; what a pty cannot show (line errors, breaks,
// modem lines) through a scripted device that stands in for the driver's counters.
#include "ui/ErrorBox.h"
#include "serial/posix/SerialDevice.h"
#include "serial/CommInt.h"
#include "support/ScriptedDevice.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

// Event threads of this process still running; other threads (Qt's, a sanitizer's) come and go.
int CommThreads()
{
    return int(CommThreadIds().size());
}

class CommEvents : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Recorder.Exception = [this](const QString& Message) { Boxes.append(Message); };
        Comm = std::make_unique<TComm>();
        Comm->OnHandlerError = [this, C = Comm.get()](const std::exception& E) { ShowExceptionLater(Recorder, E, C); };
        Comm->SetDeviceName(Pty.SlavePath());
        Comm->SetFlowControl(fcNone);
    }

    void TearDown() override
    {
        Comm.reset();
    }

    void UseScript()
    {
        Comm->DeviceFactory = [S = Script](int Fd) { return std::make_unique<TScriptedDevice>(Fd, S); };
    }

    // Every handler records its call; OnRxChar reads what it is told is waiting.
    void RecordAll()
    {
        auto Note = [this](const char* Name) { return [this, Name](QObject*) { Calls.append(QString::fromLatin1(Name)); }; };
        Comm->OnBreak = Note("Break");
        Comm->OnCts = Note("Cts");
        Comm->OnDsr = Note("Dsr");
        Comm->OnRing = Note("Ring");
        Comm->OnRlsd = Note("Rlsd");
        Comm->OnRxFlag = Note("RxFlag");
        Comm->OnTxEmpty = Note("TxEmpty");
        Comm->OnError = [this](QObject*, int Errors) { Calls.append(QStringLiteral("Error:%1").arg(Errors)); };
        Comm->OnRxChar = [this](QObject* Sender, int Count) {
            EXPECT_EQ(Sender, Comm.get());
            Calls.append(QStringLiteral("RxChar:%1").arg(Count));
            char Buffer[4096];
            Received.append(Buffer, Comm->Read(Buffer, std::min<int>(Count, sizeof Buffer)));
        };
    }

    // Waits, without letting a dispatch run, until Count bytes wait in the port to be read.
    bool Queued(int Count)
    {
        for (int I = 0; I < 5000; ++I) {
            if (Comm->ReceivedWaiting() >= Count)
                return true;
            usleep(1000);
        }
        return false;
    }

    QTemporaryDir Dir;
    TPty Pty;
    std::unique_ptr<TComm> Comm;
    std::shared_ptr<TScript> Script = std::make_shared<TScript>();
    QStringList Calls;
    QStringList Boxes;
    // The boxes of the port's handler errors: they note the message in Boxes.
    TBoxes Recorder;
    QByteArray Received;
};

TEST_F(CommEvents, BytesWaitingAtDispatchGiveOneCallWithTheirCount)
{
    RecordAll();
    Comm->Open();
    Pty.Send(QByteArray(20, 'x'));
    ASSERT_TRUE(Queued(20));
    ASSERT_TRUE(WaitUntil([&] { return Received.size() == 20; }));
    QTest::qWait(50);
    EXPECT_EQ(Calls, QStringList{QStringLiteral("RxChar:20")});
}

TEST_F(CommEvents, EmptiedQueueCallsNoRxChar)
{
    RecordAll();
    Comm->Open();
    Pty.Send("abc");
    ASSERT_TRUE(Queued(3));
    char Buffer[8];
    EXPECT_EQ(Comm->Read(Buffer, sizeof Buffer), 3);
    Pty.Send("d");
    ASSERT_TRUE(WaitUntil([&] { return Received == "d"; }));
    EXPECT_EQ(Calls, QStringList{QStringLiteral("RxChar:1")});
}

TEST_F(CommEvents, LineErrorComesBeforeReceivedBytes)
{
    UseScript();
    RecordAll();
    Comm->Open();
    Script->Bump(&TLineCounters::Frame, false);
    Script->Bump(&TLineCounters::Parity, false);
    Pty.Send("12345");
    ASSERT_TRUE(Queued(5));
    ASSERT_TRUE(WaitUntil([&] { return Received.size() == 5; }));
    EXPECT_EQ(Calls, (QStringList{QStringLiteral("Error:12"), QStringLiteral("RxChar:5")}));
}

// The driver counts an error before it queues the byte it came with. Here both happen while the
// handler of earlier bytes runs, and the late bytes are handed on within the same hand-over.
TEST_F(CommEvents, LineErrorCountedWhileAHandlerRunsComesBeforeItsBytes)
{
    UseScript();
    RecordAll();
    const TCommRxCharEvent Record = Comm->OnRxChar;
    bool Sent = false;
    Comm->OnRxChar = [&](QObject* Sender, int Count) {
        Record(Sender, Count);
        if (!Sent && Received == "early") {
            Sent = true;
            Script->Bump(&TLineCounters::Frame, false);
            Pty.Send("late");
            ASSERT_TRUE(Queued(4));
        }
    };
    Comm->Open();
    Pty.Send("early");
    ASSERT_TRUE(WaitUntil([&] { return Received.size() == 9; }));
    ASSERT_EQ(Received, "earlylate");
    ASSERT_GE(Calls.size(), 3);
    EXPECT_EQ(Calls.mid(Calls.size() - 2), (QStringList{QStringLiteral("Error:8"), QStringLiteral("RxChar:4")}));
    EXPECT_EQ(Calls.count(QStringLiteral("Error:8")), 1);
}

// The thread counts a line error's flags and, some steps later, hands its event on; the main
// thread may take the events of an earlier hand-over in between. The flags then come with that
// hand-over, as an error event before the bytes, and the event handed on afterwards brings no
// second error without flags.
TEST_F(CommEvents, LineErrorTakenBeforeItsEventIsHandedOnComesWithItsFlags)
{
    UseScript();
    RecordAll();
    Comm->SetPromptDelivery(true);
    Comm->Open();
    // A hand-over that waits: the main thread runs no event loop yet.
    Pty.Send("a");
    ASSERT_TRUE(Queued(1));
    std::atomic<bool> Armed{true};
    std::atomic<bool> InStep{false};
    std::atomic<bool> Release{false};
    Script->OnFlush = [&] {
        if (!Armed.exchange(false))
            return;
        InStep = true;
        for (int I = 0; I < 10000 && !Release; ++I)
            usleep(1000);
    };
    Script->Bump(&TLineCounters::Parity, false);
    Pty.Send("b");
    for (int I = 0; I < 10000 && !InStep; ++I)
        usleep(1000);
    ASSERT_TRUE(InStep) << "the thread did not read the error's byte";
    // The waiting hand-over runs while the thread is between the error's flags and its event.
    ASSERT_TRUE(WaitUntil([&] { return Received == "ab"; }));
    Release = true;
    // A byte after the event was handed on comes in a hand-over after that event's.
    Pty.Send("c");
    ASSERT_TRUE(WaitUntil([&] { return Received == "abc"; }));
    EXPECT_EQ(Calls.indexOf(QStringLiteral("Error:4")), 0) << Calls.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(Calls.contains(QStringLiteral("Error:0"))) << Calls.join(QLatin1Char(' ')).toStdString();
    Script->OnFlush = nullptr;
}

// Bytes that come while the handler runs go to it again within the same hand-over, before the
// main thread sees anything else; while input waits for the main thread they come in a new
// hand-over, after what was queued meanwhile (a typed key). A hand-over lasts at most 10 ms, so a
// machine too busy to read the late bytes within it hands them over later: the same hand-over is
// asked of one round in a few, the new one of every round.
class InputWaiting : public CommEvents, public testing::WithParamInterface<bool> {};

TEST_P(InputWaiting, DecidesWhetherLateBytesComeBeforeTheMainThreadsQueue)
{
    RecordAll();
    const TCommRxCharEvent Record = Comm->OnRxChar;
    bool Sent = false;
    Comm->OnRxChar = [&](QObject* Sender, int Count) {
        Record(Sender, Count);
        if (!Sent && Received == "early") {
            Sent = true;
            QMetaObject::invokeMethod(QCoreApplication::instance(), [this] { Calls.append(QStringLiteral("Queued")); },
                                      Qt::QueuedConnection);
            Pty.Send("late");
            ASSERT_TRUE(Queued(4));
        }
    };
    Comm->InputWaiting = [] { return GetParam(); };
    const QStringList Expected = GetParam()
        ? QStringList{QStringLiteral("RxChar:5"), QStringLiteral("Queued"), QStringLiteral("RxChar:4")}
        : QStringList{QStringLiteral("RxChar:5"), QStringLiteral("RxChar:4"), QStringLiteral("Queued")};
    QList<QStringList> Rounds;
    for (int Round = 0; Round < 5 && (Rounds.isEmpty() || (!GetParam() && Rounds.last() != Expected)); ++Round) {
        Calls.clear();
        Received.clear();
        Sent = false;
        Comm->Open();
        Pty.Send("early");
        ASSERT_TRUE(WaitUntil([&] { return Received == "earlylate" && Calls.contains(QStringLiteral("Queued")); }));
        Comm->Close();
        Rounds.append(Calls);
        if (GetParam())
            EXPECT_EQ(Calls, Expected);
    }
    EXPECT_EQ(Rounds.last(), Expected);
}

INSTANTIATE_TEST_SUITE_P(, InputWaiting, testing::Bool());

struct LineCase {
    const char* Name;
    uint32_t TLineCounters::*Counter;
    const char* Call;
};

class LineEvent : public CommEvents, public testing::WithParamInterface<LineCase> {};

TEST_P(LineEvent, ReachesItsHandler)
{
    UseScript();
    RecordAll();
    Comm->Open();
    Script->Bump(GetParam().Counter, true);
    ASSERT_TRUE(WaitUntil([&] { return !Calls.isEmpty(); }));
    EXPECT_EQ(Calls, QStringList{QString::fromLatin1(GetParam().Call)});
}

INSTANTIATE_TEST_SUITE_P(, LineEvent,
                         testing::Values(LineCase{"Cts", &TLineCounters::Cts, "Cts"},
                                         LineCase{"Dsr", &TLineCounters::Dsr, "Dsr"},
                                         LineCase{"Ring", &TLineCounters::Ring, "Ring"},
                                         LineCase{"Dcd", &TLineCounters::Dcd, "Rlsd"},
                                         LineCase{"Break", &TLineCounters::Break, "Break"},
                                         LineCase{"Overrun", &TLineCounters::Overrun, "Error:2"}),
                         [](const testing::TestParamInfo<LineCase>& I) { return std::string(I.param.Name); });

TEST_F(CommEvents, SetBitWithoutHandlerIsSkippedAndItsErrorsAreLost)
{
    UseScript();
    RecordAll();
    Comm->OnBreak = nullptr;
    Comm->OnError = nullptr;
    Comm->Open();
    Script->Bump(&TLineCounters::Break, false);
    Script->Bump(&TLineCounters::Frame, false);
    Script->Bump(&TLineCounters::Cts, true);
    ASSERT_TRUE(WaitUntil([&] { return !Calls.isEmpty(); }));
    EXPECT_EQ(Calls, QStringList{QStringLiteral("Cts")});

    Calls.clear();
    Comm->OnError = [this](QObject*, int Errors) { Calls.append(QStringLiteral("Error:%1").arg(Errors)); };
    Script->Bump(&TLineCounters::Parity, true);
    ASSERT_TRUE(WaitUntil([&] { return !Calls.isEmpty(); }));
    EXPECT_EQ(Calls, QStringList{QStringLiteral("Error:4")});
}

TEST_F(CommEvents, OnlyMonitoredEventsAreReported)
{
    UseScript();
    RecordAll();
    Comm->SetMonitorEvents({evRxChar});
    Comm->Open();
    Script->Bump(&TLineCounters::Cts, true);
    Script->Bump(&TLineCounters::Frame, false);
    Pty.Send("z");
    ASSERT_TRUE(WaitUntil([&] { return Received == "z"; }));
    QTest::qWait(50);
    EXPECT_EQ(Calls, QStringList{QStringLiteral("RxChar:1")});
}

TEST_F(CommEvents, OutputQueueEmptyAfterAWrite)
{
    RecordAll();
    Comm->Open();
    EXPECT_EQ(Comm->Write("ping", 4), 4);
    ASSERT_TRUE(WaitUntil([&] { return Calls.contains(QStringLiteral("TxEmpty")); }));
    EXPECT_EQ(Pty.Receive(4), QByteArray("ping"));
}

TEST_F(CommEvents, HandlerExceptionIsShownAndTheThreadLivesOn)
{
    RecordAll();
    bool Fail = true;
    Comm->OnRxChar = [&](QObject*, int Count) {
        char Buffer[64];
        Received.append(Buffer, Comm->Read(Buffer, std::min<int>(Count, sizeof Buffer)));
        if (Fail)
            RaiseCommError(QStringLiteral("Read error"), 5);
    };
    Comm->Open();
    Pty.Send("a");
    ASSERT_TRUE(WaitUntil([&] { return !Boxes.isEmpty(); }));
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("Read error (Error: 5) ")});
    Fail = false;
    Pty.Send("b");
    ASSERT_TRUE(WaitUntil([&] { return Received == "ab"; }));
    Comm->Close();
    EXPECT_FALSE(Comm->IsOpen());
    EXPECT_EQ(Boxes.size(), 1);
}

// Whatever a handler throws is shown only after the hand-over has returned: when the box opens,
// the event thread is back waiting on the line (or gone, after the device was lost), not waiting
// for the main thread.
struct TThrowingHandler {
    const char* Name;
    std::function<void(TComm&)> Arm;
    std::function<void(TComm&, TScript&, TPty&)> Fire;
};

void PrintTo(const TThrowingHandler& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class ThrowingHandler : public CommEvents, public testing::WithParamInterface<TThrowingHandler> {};

const auto Throw = [](auto&&...) { RaiseCommError(QStringLiteral("Handler failed"), 7); };

std::function<void(TComm&, TScript&, TPty&)> Bump(uint32_t TLineCounters::*Counter)
{
    return [Counter](TComm&, TScript& Script, TPty&) { Script.Bump(Counter, true); };
}

TEST_P(ThrowingHandler, BoxOpensOnlyOnceTheEventThreadGoesOn)
{
    UseScript();
    QList<bool> ThreadFree;
    Recorder.Exception = [&](const QString& Message) {
        Boxes.append(Message);
        ThreadFree.append(CommThreadGoesOn());
    };
    GetParam().Arm(*Comm);
    Comm->Open();
    GetParam().Fire(*Comm, *Script, Pty);
    ASSERT_TRUE(WaitUntil([&] { return !Boxes.isEmpty(); }));
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("Handler failed (Error: 7) ")});
    EXPECT_EQ(ThreadFree, QList<bool>{true});
}

INSTANTIATE_TEST_SUITE_P(
    , ThrowingHandler,
    testing::Values(
        TThrowingHandler{"Break", [](TComm& C) { C.OnBreak = Throw; }, Bump(&TLineCounters::Break)},
        TThrowingHandler{"Cts", [](TComm& C) { C.OnCts = Throw; }, Bump(&TLineCounters::Cts)},
        TThrowingHandler{"Dsr", [](TComm& C) { C.OnDsr = Throw; }, Bump(&TLineCounters::Dsr)},
        TThrowingHandler{"Error", [](TComm& C) { C.OnError = Throw; }, Bump(&TLineCounters::Frame)},
        TThrowingHandler{"Ring", [](TComm& C) { C.OnRing = Throw; }, Bump(&TLineCounters::Ring)},
        TThrowingHandler{"Rlsd", [](TComm& C) { C.OnRlsd = Throw; }, Bump(&TLineCounters::Dcd)},
        TThrowingHandler{"RxChar",
                         [](TComm& C) {
                             C.OnRxChar = [&C](QObject*, int Count) {
                                 char Buffer[64];
                                 C.Read(Buffer, std::min<int>(Count, sizeof Buffer));
                                 Throw();
                             };
                         },
                         [](TComm&, TScript&, TPty& Line) { Line.Send("x"); }},
        TThrowingHandler{"TxEmpty", [](TComm& C) { C.OnTxEmpty = Throw; },
                         [](TComm& C, TScript&, TPty&) { C.Write("ping", 4); }},
        TThrowingHandler{"DeviceLost", [](TComm& C) { C.OnDeviceLost = Throw; },
                         [](TComm&, TScript&, TPty& Line) { Line.CloseMaster(); }}),
    [](const testing::TestParamInfo<TThrowingHandler>& I) { return std::string(I.param.Name); });

TEST_F(CommEvents, CloseWhileADispatchWaitsRunsNoHandlerAfterwards)
{
    RecordAll();
    Comm->Open();
    Pty.Send("late");
    ASSERT_TRUE(Queued(4));
    Comm->Close();
    EXPECT_FALSE(Comm->IsOpen());
    // The thread ends at once: it never waits for the main thread.
    ASSERT_TRUE(WaitUntil([&] { return CommThreads() == 0; }));
    EXPECT_TRUE(Calls.isEmpty());
}

TEST_F(CommEvents, CloseFromAHandlerEndsTheDispatch)
{
    UseScript();
    RecordAll();
    Comm->OnCts = [&](QObject*) {
        Calls.append(QStringLiteral("Cts"));
        Comm->Close();
    };
    Comm->Open();
    Script->Bump(&TLineCounters::Ring, false);
    Script->Bump(&TLineCounters::Cts, true);
    ASSERT_TRUE(WaitUntil([&] { return !Comm->IsOpen(); }));
    QTest::qWait(50);
    EXPECT_EQ(Calls, QStringList{QStringLiteral("Cts")});
}

TEST_F(CommEvents, ClosedMasterGivesOneDeviceLostAndNoSpinning)
{
    int Lost = 0;
    Comm->OnDeviceLost = [&](QObject* Sender) {
        EXPECT_EQ(Sender, Comm.get());
        ++Lost;
    };
    Comm->Open();
    Pty.CloseMaster();
    ASSERT_TRUE(WaitUntil([&] { return Lost == 1; }));
    ASSERT_TRUE(WaitUntil([&] { return CommThreads() == 0; }));
    const double Start = CpuSeconds();
    QTest::qWait(300);
    EXPECT_LT(CpuSeconds() - Start, 0.1);
    EXPECT_EQ(Lost, 1);
    EXPECT_TRUE(Comm->IsOpen());
    Comm->Close();
    EXPECT_FALSE(Comm->IsOpen());
}

TEST_F(CommEvents, BytesLeftUnreadDoNotSpinTheThread)
{
    int Calls = 0;
    Comm->OnRxChar = [&](QObject*, int) { ++Calls; };
    Comm->Open();
    Pty.Send("unread");
    ASSERT_TRUE(WaitUntil([&] { return Calls > 0; }));
    const double Start = CpuSeconds();
    QTest::qWait(300);
    EXPECT_LT(CpuSeconds() - Start, 0.1);
    EXPECT_LE(Calls, 2);
    Pty.Send("more");
    ASSERT_TRUE(WaitUntil([&] { return Calls > 1; }));
}

TEST_F(CommEvents, BytesLeftByAPartialReadComeWithoutFurtherArrivals)
{
    QByteArray Got;
    Comm->OnRxChar = [&](QObject*, int Count) {
        char Buffer[4];
        Got.append(Buffer, Comm->Read(Buffer, std::min<int>(Count, sizeof Buffer)));
    };
    Comm->Open();
    Pty.Send("0123456789abcdefghij");
    ASSERT_TRUE(WaitUntil([&] { return Got.size() == 20; }));
    EXPECT_EQ(Got, "0123456789abcdefghij");
}

// The line keeps sending while the handler works, faster than the handler takes, so the queue
// never empties: the main thread must still get back to its other events, and no byte may be
// lost on the way.
TEST_F(CommEvents, SteadyStreamLeavesTheMainThreadItsOtherEvents)
{
    fcntl(Pty.Master(), F_SETFL, fcntl(Pty.Master(), F_GETFL) | O_NONBLOCK);
    const auto GiveUp = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    auto Flooding = [&] { return std::chrono::steady_clock::now() < GiveUp; };
    qint64 Sent = 0;
    auto Send = [&](int Size) {
        QByteArray Chunk(Size, Qt::Uninitialized);
        for (int I = 0; I < Size; ++I)
            Chunk[I] = char((Sent + I) % 251);
        const ssize_t Done = write(Pty.Master(), Chunk.constData(), size_t(Size));
        if (Done > 0)
            Sent += Done;
    };
    bool TimerSet = false;
    bool TimerRan = false;
    bool TimerRanWhileFlooding = false;
    Comm->OnRxChar = [&](QObject*, int Count) {
        char Buffer[16];
        Received.append(Buffer, Comm->Read(Buffer, std::min<int>(Count, sizeof Buffer)));
        if (!TimerSet) {
            TimerSet = true;
            QTimer::singleShot(0, [&] {
                TimerRanWhileFlooding = Flooding();
                TimerRan = true;
            });
        }
        // The pty hands written bytes on a moment later; the line is not to fall silent meanwhile.
        if (!TimerRan && Flooding()) {
            Send(64);
            ASSERT_TRUE(Queued(1));
        }
    };
    Send(2048);
    Comm->Open();
    ASSERT_TRUE(WaitUntil([&] { return TimerRan; }, 10000));
    EXPECT_TRUE(TimerRanWhileFlooding);
    ASSERT_TRUE(WaitUntil([&] { return Received.size() >= Sent; }));
    ASSERT_EQ(Received.size(), Sent);
    for (qint64 I = 0; I < Sent; ++I)
        ASSERT_EQ(uint8_t(Received[I]), I % 251) << "at " << I;
}

TEST_F(CommEvents, ThousandRoundsOfOpenReceiveCloseWithDataFlowing)
{
    fcntl(Pty.Master(), F_SETFL, fcntl(Pty.Master(), F_GETFL) | O_NONBLOCK);
    std::atomic<bool> Done{false};
    std::thread Writer([&] {
        const char Chunk[64] = {};
        while (!Done.load()) {
            if (write(Pty.Master(), Chunk, sizeof Chunk) < 0) {
                pollfd P{Pty.Master(), POLLOUT, 0};
                poll(&P, 1, 5);
            }
        }
    });
    int Rounds = 0;
    for (; Rounds < 1000; ++Rounds) {
        Received.clear();
        Comm->OnRxChar = [&](QObject*, int Count) {
            char Buffer[4096];
            Received.append(Buffer, Comm->Read(Buffer, std::min<int>(Count, sizeof Buffer)));
        };
        Comm->Open();
        if (!WaitUntil([&] { return !Received.isEmpty(); }))
            break;
        Comm->Close();
    }
    Done.store(true);
    Writer.join();
    EXPECT_EQ(Rounds, 1000);
}

TEST_F(CommEvents, ThreadRunsOneStepAboveNormalWherePermitted)
{
    errno = 0;
    const int Base = getpriority(PRIO_PROCESS, 0);
    bool Permitted = false;
    std::thread([&] { Permitted = setpriority(PRIO_PROCESS, gettid(), Base - 1) == 0; }).join();
    if (!Permitted)
        GTEST_SKIP() << "raising a thread's priority is not permitted here";
    Comm->Open();
    auto Raised = [&] {
        for (const QString& Task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            errno = 0;
            const int Nice = getpriority(PRIO_PROCESS, Task.toInt());
            if (errno == 0 && Nice == Base - 1)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(WaitUntil(Raised));
}

} // namespace
