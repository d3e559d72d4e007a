// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Closing the port after what was sent has gone out: a pty as the port and a slow far end; the
// limit of the wait, a stop that drops the rest, and nothing sent while the port closes.
#include "serial/CommInt.h"
#include "session/CloseDrain.h"
#include "session/Transmitter.h"
#include "support/CoreSupport.h"
#include "support/SlowReader.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

struct TLimitCase {
    qint64 Bytes;
    uint32_t Baud;
    int Bits;
    qint64 Ms;
};

class DrainLimit : public testing::TestWithParam<TLimitCase> {};

TEST_P(DrainLimit, IsTheBytesTimeOnTheLinePlusTheMargin)
{
    const TLimitCase& Case = GetParam();
    EXPECT_EQ(DrainLimitMs(Case.Bytes, Case.Baud, Case.Bits), Case.Ms);
}

INSTANTIATE_TEST_SUITE_P(Cases, DrainLimit,
                         testing::Values(TLimitCase{0, 9600, 10, 2000}, TLimitCase{960, 9600, 10, 3000},
                                         TLimitCase{20000, 2400, 10, 85334},
                                         // A part of a millisecond counts whole.
                                         TLimitCase{1, 115200, 10, 2001}, TLimitCase{5, 50, 8, 2800},
                                         // A gigabyte at 50 baud does not overflow.
                                         TLimitCase{qint64(1) << 30, 50, 12, 257698037760 + 2000}));

struct TFrameCase {
    TDatabits Data;
    TParity Parity;
    TStopbits Stop;
    int Bits;
};

class FrameBits : public testing::TestWithParam<TFrameCase> {};

TEST_P(FrameBits, CountStartDataParityAndStopBits)
{
    TComm Comm;
    Comm.SetDatabits(GetParam().Data);
    Comm.SetParity(GetParam().Parity);
    Comm.SetStopbits(GetParam().Stop);
    EXPECT_EQ(BitsPerChar(Comm), GetParam().Bits);
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameBits,
                         testing::Values(TFrameCase{da8, paNone, sb10, 10}, TFrameCase{da7, paEven, sb20, 11},
                                         TFrameCase{da5, paNone, sb15, 8}, TFrameCase{da8, paMark, sb10, 11}));

// Bytes that tell their order: each run of digits says where it stands.
QByteArray Numbered(int Size)
{
    QByteArray Bytes;
    for (int N = 0; Bytes.size() < Size; ++N)
        Bytes += QByteArray::number(N) + ' ';
    return Bytes.left(Size);
}

class CloseDrainTest : public testing::Test {
protected:
    void SetUp() override
    {
        Comm.SetDeviceName(Pty.SlavePath());
        Comm.SetBaudRate(br2400);
        Comm.Open();
        ASSERT_TRUE(Comm.IsOpen());
        QObject::connect(&Drain, &TCloseDrain::Finished, [this](TCloseDrain::TEnd End) { Ended = End; });
    }
    void TearDown() override { Comm.Close(); }
    // Sends texts of 2 KB until the pty's own buffer (about 20 KB) is full and the port's queue
    // holds bytes, then 20 KB more, all of it in Sent.
    void Queue()
    {
        const QByteArray Stream = Numbered(1024 * 1024);
        auto SendMore = [&] {
            const QByteArray Text = Stream.mid(Sent.size(), 2048);
            ASSERT_EQ(Tx.SendText(Text), TTransmitter::Sent);
            Sent += Text;
        };
        while (Comm.OutputQueued() == 0) {
            SendMore();
            ASSERT_LT(Sent.size(), 512 * 1024) << "the pty never filled";
        }
        for (int N = 0; N < 10; ++N)
            SendMore();
        ASSERT_GT(Comm.OutputQueued(), 0);
    }

    TPty Pty;
    TComm Comm;
    TTransmitter Tx{&Comm};
    TCloseDrain Drain{&Comm, &Tx};
    QByteArray Sent;
    std::optional<TCloseDrain::TEnd> Ended;
};

TEST_F(CloseDrainTest, SlowFarEndGetsEveryByteInOrderBeforeThePortCloses)
{
    Queue();
    QList<qint64> Progress;
    QObject::connect(&Drain, &TCloseDrain::Progress, [&](qint64 Left) { Progress << Left; });
    TSlowReader Reader(Pty.Master(), 4096);
    Drain.Start();
    EXPECT_TRUE(Drain.Running());
    EXPECT_TRUE(Comm.IsOpen());
    ASSERT_FALSE(Progress.isEmpty());
    EXPECT_GT(Progress.first(), 0);
    ASSERT_TRUE(WaitUntil([&] { return Ended.has_value(); }, 120000));
    EXPECT_EQ(*Ended, TCloseDrain::Delivered);
    EXPECT_FALSE(Comm.IsOpen());
    ASSERT_TRUE(WaitUntil([&] { return Reader.Count() >= Sent.size(); }, 60000));
    EXPECT_TRUE(Reader.Bytes() == Sent) << "bytes lost or out of order: " << Reader.Count();
}

TEST_F(CloseDrainTest, NothingWaitingClosesAtOnce)
{
    ASSERT_EQ(Tx.SendText("ab"), TTransmitter::Sent);
    ASSERT_EQ(Comm.OutputQueued(), 0);
    Drain.Start();
    ASSERT_TRUE(Ended.has_value());
    EXPECT_EQ(*Ended, TCloseDrain::Delivered);
    EXPECT_FALSE(Drain.Running());
    EXPECT_FALSE(Comm.IsOpen());
    // What the pty took before the close is still there for the far end.
    EXPECT_EQ(Pty.Receive(2), QByteArray("ab"));
}

TEST_F(CloseDrainTest, StopDropsTheRestAndClosesAtOnce)
{
    Queue();
    Drain.Start();
    ASSERT_TRUE(Drain.Running());
    Drain.Stop();
    ASSERT_TRUE(Ended.has_value());
    EXPECT_EQ(*Ended, TCloseDrain::Stopped);
    EXPECT_FALSE(Comm.IsOpen());
    EXPECT_EQ(Comm.OutputQueued(), 0);
    // The driver's share went too: of the pty's 20 KB the far end finds only what its own
    // line discipline had already taken in (4 KB).
    EXPECT_LE(Pty.Receive(int(Sent.size()), 500).size(), 4096);
}

// 20 KB at 115200 baud need under 2 s: a far end that never reads is given about 4 s.
TEST_F(CloseDrainTest, AFarEndThatNeverReadsIsGivenUpAfterTheLimit)
{
    Comm.SetBaudRate(br115200);
    Queue();
    Drain.Start();
    ASSERT_TRUE(WaitUntil([&] { return Ended.has_value(); }, 60000));
    EXPECT_EQ(*Ended, TCloseDrain::TimedOut);
    EXPECT_FALSE(Comm.IsOpen());
    EXPECT_EQ(Comm.OutputQueued(), 0);
}

TEST_F(CloseDrainTest, NothingMoreIsSentWhileThePortCloses)
{
    Queue();
    Drain.Start();
    EXPECT_EQ(Tx.SendChar('k'), TTransmitter::PortClosed);
    EXPECT_EQ(Tx.SendText("more"), TTransmitter::PortClosed);
    TSlowReader Reader(Pty.Master(), 64 * 1024);
    ASSERT_TRUE(WaitUntil([&] { return Ended.has_value(); }, 60000));
    ASSERT_TRUE(WaitUntil([&] { return Reader.Count() >= Sent.size(); }));
    EXPECT_TRUE(Reader.Bytes() == Sent);
    // Open again, the port sends as before.
    Comm.Open();
    EXPECT_EQ(Tx.SendChar('z'), TTransmitter::Sent);
    ASSERT_TRUE(WaitUntil([&] { return Reader.Count() > Sent.size(); }));
    EXPECT_EQ(Reader.Bytes().mid(Sent.size()), QByteArray("z"));
}

// A close without the drain, with bytes still queued, drops the driver's share with them.
TEST_F(CloseDrainTest, ACloseThatDropsTheQueueDropsTheDriversShareToo)
{
    Queue();
    Comm.Close();
    EXPECT_LE(Pty.Receive(int(Sent.size()), 500).size(), 4096);
}

// The port closed by someone else (its device went): the drain ends without closing anything.
TEST_F(CloseDrainTest, AbandonedDrainSaysNothing)
{
    Queue();
    Drain.Start();
    Comm.Close();
    Drain.Abandon();
    EXPECT_FALSE(Drain.Running());
    EXPECT_FALSE(Ended.has_value());
    EXPECT_EQ(Tx.SendChar('k'), TTransmitter::PortClosed);
    Comm.Open();
    EXPECT_EQ(Tx.SendChar('k'), TTransmitter::Sent);
}

} // namespace
