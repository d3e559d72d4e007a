// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The session without a window: received bytes on their way from a pty through the event thread
// to the subscribers and the capture log, with the main thread busy or free.
#include "session/ConsoleSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <pty.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace {

// A raw pty pair: the session opens the slave as its device, the test writes to the master.
class TLine {
public:
    TLine()
    {
        char Name[256] = {};
        int Slave = -1;
        if (openpty(&FMaster, &Slave, Name, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty failed");
        termios Raw{};
        tcgetattr(Slave, &Raw);
        cfmakeraw(&Raw);
        tcsetattr(Slave, TCSANOW, &Raw);
        fcntl(FMaster, F_SETFD, FD_CLOEXEC);
        fcntl(FMaster, F_SETFL, fcntl(FMaster, F_GETFL) | O_NONBLOCK);
        close(Slave);
        SlavePath = QString::fromLocal8Bit(Name);
    }
    ~TLine() { close(FMaster); }
    TLine(const TLine&) = delete;
    TLine& operator=(const TLine&) = delete;

    // What the master took of Data now, without waiting.
    int Offer(const char* Data, int Count)
    {
        const ssize_t Done = write(FMaster, Data, size_t(Count));
        return Done > 0 ? int(Done) : 0;
    }

    QString SlavePath;

private:
    int FMaster = -1;
};

// Byte N of every stream the tests send.
char StreamByte(qint64 N)
{
    return char(N % 251);
}

// Waits for Condition while the main thread runs its events (Events) or stays blocked to them.
bool WaitFor(const std::function<bool()>& Condition, bool Events, int TimeoutMs = 10000)
{
    QDeadlineTimer Deadline(TimeoutMs);
    while (!Condition()) {
        if (Deadline.hasExpired())
            return false;
        if (Events)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// Keeps every block it is given.
struct TRecorder : TReceiveSubscriber {
    void Received(const TReceivedBlock& Block) override
    {
        Blocks.push_back(Block);
        Bytes += Block.Bytes;
    }
    std::vector<TReceivedBlock> Blocks;
    QByteArray Bytes;
};

struct TTaker : TTakingSubscriber {
    explicit TTaker(int Count) : Count(Count) {}
    int Offer(const TReceivedBlock& Block) override
    {
        Offered += Block.Bytes;
        const int Took = std::clamp(Count, 0, Block.Size());
        Taken += Block.Bytes.left(Took);
        return Count;
    }
    int Count;
    QByteArray Offered;
    QByteArray Taken;
};

class SessionTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Folder.isValid());
        TComm* Comm = Session.Comm();
        Comm->SetDeviceName(Line.SlavePath);
        Comm->SetFlowControl(fcNone);
        Comm->SetMonitorEvents({evRxChar});
        // As the window's received-data handler does.
        Comm->OnRxChar = [this](QObject*, int) {
            TCaptureOutcome Outcome;
            Session.Receive(Outcome);
            EXPECT_TRUE(Outcome.ok()) << CaptureFailure(Outcome, Session.LogFileName()).toStdString();
        };
        Session.SetScreen(&Screen);
        Session.Subscribe(&Other);
    }

    QByteArray Log() const
    {
        QFile File(LogPath());
        return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
    }
    QString LogPath() const { return Folder.filePath(QStringLiteral("odbiór.log")); }

    QTemporaryDir Folder;
    TLine Line;
    TConsoleSession Session;
    TRecorder Screen;
    TRecorder Other;
};

TEST_F(SessionTest, ReadsWhileTheMainThreadIsBlockedKeepTheirOwnTimes)
{
    std::atomic<qint64> Now{1'700'000'000'000};
    Session.Comm()->Clock = [&Now] { return Now.load(); };
    Session.Comm()->Open();
    const qint64 Start = Now.load();
    // The main thread runs no event while the three reads are made.
    for (int N = 0; N < 3; ++N) {
        if (N > 0)
            Now += 150;
        ASSERT_EQ(Line.Offer("abc" + N, 1), 1);
        ASSERT_TRUE(WaitFor([&] { return Session.Comm()->ReceivedWaiting() == N + 1; }, false));
    }
    ASSERT_TRUE(WaitFor([&] { return Screen.Bytes.size() == 3; }, true));
    EXPECT_EQ(Screen.Bytes, "abc");
    std::vector<qint64> Times;
    for (const TReceivedBlock& Block : Screen.Blocks)
        for (int N = 0; N < Block.ReadCount(); ++N)
            for (int B = 0; B < Block.ReadBytes(N).size(); ++B)
                Times.push_back(Block.Reads[N].Time);
    EXPECT_EQ(Times, (std::vector<qint64>{Start, Start + 150, Start + 300}));
}

TEST_F(SessionTest, EverySubscriberAndTheLogGetEveryByteOnceInOrder)
{
    Session.SetLogFileName(LogPath());
    Session.Comm()->Open();
    constexpr qint64 Total = 300 * 1024;
    qint64 Sent = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            char Chunk[1000];
            const int Size = int(std::min<qint64>(sizeof Chunk, Total - Sent));
            for (int I = 0; I < Size; ++I)
                Chunk[I] = StreamByte(Sent + I);
            Sent += Line.Offer(Chunk, Size);
            return Sent == Total && Screen.Bytes.size() == Total;
        },
        true, 60000))
        << Screen.Bytes.size();
    QByteArray Expected(int(Total), Qt::Uninitialized);
    for (qint64 N = 0; N < Total; ++N)
        Expected[N] = StreamByte(N);
    EXPECT_TRUE(Screen.Bytes == Expected);
    EXPECT_TRUE(Other.Bytes == Expected);
    EXPECT_TRUE(Log() == Expected);
    // Each block starts where the one before ended.
    qint64 Position = 0;
    for (const TReceivedBlock& Block : Screen.Blocks) {
        ASSERT_EQ(Block.Position, Position);
        ASSERT_FALSE(Block.Reads.empty());
        EXPECT_EQ(Block.Reads.front().Offset, 0);
        Position += Block.Size();
    }
}

// The port counts from each opening; the session's offsets go on, so one offset names one byte.
TEST_F(SessionTest, OffsetsGoOnAcrossClosingAndOpeningThePort)
{
    qint64 Sent = 0;
    for (int Opening = 0; Opening < 3; ++Opening) {
        Session.Comm()->Open();
        ASSERT_TRUE(Session.Comm()->IsOpen());
        const QByteArray Bytes = QByteArray::number(Opening) + " opening\n";
        ASSERT_EQ(Line.Offer(Bytes.constData(), int(Bytes.size())), Bytes.size());
        Sent += Bytes.size();
        ASSERT_TRUE(WaitFor([&] { return Screen.Bytes.size() == Sent; }, true)) << Screen.Bytes.size();
        Session.Comm()->Close();
    }
    qint64 Position = 0;
    for (const TReceivedBlock& Block : Screen.Blocks) {
        EXPECT_EQ(Block.Position, Position);
        Position += Block.Size();
    }
    ASSERT_EQ(Other.Blocks.size(), Screen.Blocks.size());
    for (size_t N = 0; N < Other.Blocks.size(); ++N)
        EXPECT_EQ(Other.Blocks[N].Position, Screen.Blocks[N].Position) << N;
}

// The main thread takes nothing while the line keeps sending: the thread stops at the bound and
// the pty holds the sender; once the main thread takes again, every byte arrives.
TEST_F(SessionTest, ABlockedMainThreadStopsTheReadingAtTheBoundAndLosesNothing)
{
    constexpr int Bound = 64 * 1024;
    Session.Comm()->SetReceiveBound(Bound);
    Session.Comm()->Open();
    qint64 Sent = 0;
    auto Send = [&] {
        char Chunk[4096];
        for (int I = 0; I < int(sizeof Chunk); ++I)
            Chunk[I] = StreamByte(Sent + I);
        const int Took = Line.Offer(Chunk, sizeof Chunk);
        Sent += Took;
        return Took;
    };
    // Held: the thread has filled the queue, and the pty takes nothing more for a good while.
    int Refused = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            Refused = Send() == 0 && Session.Comm()->ReceivedWaiting() >= Bound ? Refused + 1 : 0;
            return Refused >= 200;
        },
        false, 30000));
    EXPECT_EQ(Session.Comm()->ReceivedWaiting(), Bound);
    EXPECT_GT(Sent, Bound);
    EXPECT_TRUE(Screen.Bytes.isEmpty());

    const qint64 Total = Sent + 3 * Bound;
    ASSERT_TRUE(WaitFor(
        [&] {
            if (Sent < Total)
                Send();
            return Screen.Bytes.size() >= Sent && Sent >= Total;
        },
        true, 60000))
        << Screen.Bytes.size() << " of " << Sent;
    ASSERT_EQ(Screen.Bytes.size(), Sent);
    for (qint64 N = 0; N < Sent; ++N)
        ASSERT_EQ(Screen.Bytes[N], StreamByte(N)) << "at " << N;
}

struct TTakeCase {
    const char* Name;
    int Take;              // what the taking subscriber says it takes
    const char* Taken;     // what it took
    const char* Rest;      // what the screen, the log and the others get
    std::vector<TReadMark> RestReads;
};

void PrintTo(const TTakeCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class TakingSubscriber : public SessionTest, public testing::WithParamInterface<TTakeCase> {};

// A block "abcdefgh" read in two reads, "abcde" at 1000 and "fgh" at 1200.
TEST_P(TakingSubscriber, TakesALeadingPartAndTheRestGoesOn)
{
    Session.SetLogFileName(LogPath());
    TTaker Taker(GetParam().Take);
    Session.SetTaker(&Taker);
    TReceivedBlock Block;
    Block.Bytes = "abcdefgh";
    Block.Reads = {{0, 1000}, {5, 1200}};
    Block.Position = 40;
    EXPECT_TRUE(Session.Publish(Block).ok());
    EXPECT_EQ(Taker.Offered, "abcdefgh");
    EXPECT_EQ(Taker.Taken, GetParam().Taken);
    EXPECT_EQ(Screen.Bytes, GetParam().Rest);
    EXPECT_EQ(Other.Bytes, GetParam().Rest);
    EXPECT_EQ(Log(), GetParam().Rest);
    if (Screen.Blocks.empty())
        return;
    const TReceivedBlock& Rest = Screen.Blocks.front();
    EXPECT_EQ(Rest.Position, 40 + int(qstrlen(GetParam().Taken)));
    ASSERT_EQ(Rest.Reads.size(), GetParam().RestReads.size());
    for (size_t N = 0; N < Rest.Reads.size(); ++N) {
        EXPECT_EQ(Rest.Reads[N].Offset, GetParam().RestReads[N].Offset);
        EXPECT_EQ(Rest.Reads[N].Time, GetParam().RestReads[N].Time);
    }
}

INSTANTIATE_TEST_SUITE_P(
    , TakingSubscriber,
    testing::Values(TTakeCase{"Nothing", 0, "", "abcdefgh", {{0, 1000}, {5, 1200}}},
                    TTakeCase{"PartOfTheFirstRead", 3, "abc", "defgh", {{0, 1000}, {2, 1200}}},
                    TTakeCase{"TheWholeFirstRead", 5, "abcde", "fgh", {{0, 1200}}},
                    TTakeCase{"All", 8, "abcdefgh", "", {}},
                    TTakeCase{"MoreThanThereIs", 100, "abcdefgh", "", {}},
                    TTakeCase{"LessThanNothing", -1, "", "abcdefgh", {{0, 1000}, {5, 1200}}}),
    [](const testing::TestParamInfo<TTakeCase>& I) { return std::string(I.param.Name); });

// A log that cannot be written fails with every block; only the first failure of a run is
// reported, and a block that goes in again ends the run.
TEST_F(SessionTest, AFailingLogIsReportedOncePerRunOfFailures)
{
    const QString Missing = Folder.filePath(QStringLiteral("brak"));
    Session.SetLogFileName(Missing + QStringLiteral("/x.log"));
    TReceivedBlock Block;
    Block.Bytes = "x";
    Block.Reads = {{0, 1}};
    const TCaptureOutcome First = Session.Publish(Block);
    EXPECT_TRUE(!First.ok() && First.error().Is(CaptureStep::Open));
    EXPECT_EQ(First.error().Code, ENOENT);
    EXPECT_FALSE(Session.LogError().isEmpty());
    EXPECT_TRUE(Session.Publish(Block).ok());
    EXPECT_FALSE(Session.LogError().isEmpty());
    // The screen still gets what the log could not take.
    EXPECT_EQ(Screen.Bytes, "xx");
    ASSERT_TRUE(QDir().mkpath(Missing));
    EXPECT_TRUE(Session.Publish(Block).ok());
    EXPECT_TRUE(Session.LogError().isEmpty());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication App(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
