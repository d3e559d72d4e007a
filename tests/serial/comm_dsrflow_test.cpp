// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What the port keeps itself, through a scripted device over a pty: under Dtr/Dsr the output waits
// while DSR is low and goes out whole and in order when it rises; a driver that cannot wait for
// its lines has them read on a timer, and only then.
#include "serial/CommInt.h"
#include "support/ScriptedDevice.h"
#include "support/CoreSupport.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>

namespace {

constexpr int Both = TIOCM_DTR | TIOCM_RTS;

class PortOnScript : public testing::Test {
protected:
    void SetUp() override
    {
        Comm.DeviceFactory = [S = Script](int Fd) { return std::make_unique<TScriptedDevice>(Fd, S); };
        Comm.SetDeviceName(Pty.SlavePath());
    }
    void TearDown() override
    {
        Comm.Close();
    }
    // The lines change and the driver counts it, waking the watch as TIOCMIWAIT would.
    void ChangeDsr(bool Raised)
    {
        {
            std::lock_guard<std::mutex> Guard(Script->Lock);
            Script->Lines = Raised ? (Script->Lines | TIOCM_DSR) : (Script->Lines & ~TIOCM_DSR);
        }
        Script->Bump(&TLineCounters::Dsr, true);
    }
    // Bytes the far end could read now.
    int Arrived() const
    {
        int Count = 0;
        ioctl(Pty.Master(), FIONREAD, &Count);
        return Count;
    }
    // Numbered chunks, so that order and completeness both show.
    QByteArray Chunk(int N, int Size) const
    {
        QByteArray Bytes(Size, '\0');
        for (int I = 0; I < Size; ++I)
            Bytes[I] = char('a' + (N + I) % 26);
        return Bytes;
    }

    TPty Pty;
    std::shared_ptr<TScript> Script = std::make_shared<TScript>();
    TComm Comm;
};

using DsrFlow = PortOnScript;

// The port's own handlers do not ask for DSR: it is followed all the same.
TEST_F(DsrFlow, WithDsrLowNothingGoesOutAndDsrUpSendsItAllInOrder)
{
    Comm.SetMonitorEvents({evRxChar});
    Comm.SetFlowControl(fcDTR);
    Comm.Open();
    ASSERT_TRUE(Comm.OutputStopped());

    QByteArray Sent;
    for (int N = 0; N < 5; ++N) {
        const QByteArray Piece = Chunk(N, 1000 + N * 3000);
        EXPECT_EQ(Comm.Write(Piece.constData(), int(Piece.size())), int(Piece.size()));
        Sent += Piece;
    }
    // Every write goes to the device at once where it may, so held here means held.
    EXPECT_EQ(Comm.OutputQueued(), Sent.size());
    EXPECT_EQ(Arrived(), 0);
    // A dispatch of other events changes nothing.
    Pty.Send("x");
    EXPECT_TRUE(WaitUntil([this] { return Comm.ReceivedWaiting() > 0; }));
    EXPECT_EQ(Arrived(), 0);

    ChangeDsr(true);
    EXPECT_TRUE(WaitUntil([this] { return !Comm.OutputStopped(); }));
    EXPECT_EQ(Pty.Receive(int(Sent.size())), Sent);
}

TEST_F(DsrFlow, DsrFallingStopsAgainAndAnotherFlowControlLetsTheRestGo)
{
    Script->Lines = Both | TIOCM_DSR;
    Comm.SetFlowControl(fcDTR);
    Comm.Open();
    EXPECT_FALSE(Comm.OutputStopped());
    EXPECT_EQ(Comm.Write("first", 5), 5);
    EXPECT_EQ(Pty.Receive(5), QByteArray("first"));

    int Changes = 0;
    QObject::connect(&Comm, &TCustomComm::OutputStoppedChanged, [&Changes] { ++Changes; });
    ChangeDsr(false);
    EXPECT_TRUE(WaitUntil([this] { return Comm.OutputStopped(); }));
    EXPECT_EQ(Comm.Write("second", 6), 6);
    EXPECT_EQ(Comm.OutputQueued(), 6);
    EXPECT_EQ(Arrived(), 0);

    // No flow control waits for DSR: what was held goes.
    Comm.SetFlowControl(fcNone);
    EXPECT_FALSE(Comm.OutputStopped());
    EXPECT_EQ(Pty.Receive(6), QByteArray("second"));
    EXPECT_EQ(Changes, 2);
}

// Closing drops what waited, and the next open starts afresh.
TEST_F(DsrFlow, ACloseDropsTheHeldBytesAndTheNextOpenLooksAgain)
{
    Comm.SetFlowControl(fcDTR);
    Comm.Open();
    ASSERT_TRUE(Comm.OutputStopped());
    EXPECT_EQ(Comm.Write("held", 4), 4);
    Comm.Close();
    EXPECT_FALSE(Comm.OutputStopped());
    EXPECT_EQ(Comm.OutputQueued(), 0);

    Script->Lines = Both | TIOCM_DSR;
    Comm.Open();
    EXPECT_FALSE(Comm.OutputStopped());
    EXPECT_EQ(Comm.Write("new", 3), 3);
    EXPECT_EQ(Pty.Receive(3), QByteArray("new"));
}

// A driver without modem lines has no DSR to wait for: holding would never end.
TEST_F(DsrFlow, ADriverWithoutLinesDoesNotHold)
{
    Script->HasLines = false;
    Comm.SetFlowControl(fcDTR);
    Comm.Open();
    EXPECT_FALSE(Comm.OutputStopped());
    EXPECT_EQ(Comm.Write("go", 2), 2);
    EXPECT_EQ(Pty.Receive(2), QByteArray("go"));
}

// A writer that finds the stopped queue full waits for it at most its time-out, then the bytes
// are held all the same: nothing is lost.
TEST_F(DsrFlow, AFullStoppedQueueMakesAWriterWaitItsTimeOutOnly)
{
    Comm.SetFlowControl(fcDTR);
    Comm.SetWriteTimeout(50);
    Comm.Open();
    const QByteArray Fill = Chunk(1, Comm.OutputRoom());
    EXPECT_EQ(Comm.Write(Fill.constData(), int(Fill.size())), int(Fill.size()));
    EXPECT_EQ(Comm.Write("late", 4), -1);
    ChangeDsr(true);
    EXPECT_EQ(Pty.Receive(int(Fill.size()) + 4), Fill + "late");
}

using ModemPoll = PortOnScript;

// With TIOCMIWAIT the lines wake the port themselves; a pty has none to read: no timer either way.
TEST_F(ModemPoll, NoTimerWhereTheDriverWaitsOrHasNoLinesOrThePortIsClosed)
{
    EXPECT_FALSE(Comm.ModemLinesPolled());
    Comm.Open();
    EXPECT_FALSE(Comm.ModemLinesPolled());
    Comm.Close();
    Script->HasLines = false;
    Script->HasCounters = false;
    Comm.Open();
    EXPECT_FALSE(Comm.ModemLinesPolled());
}

struct TPollCase {
    const char* Name;
    bool HasCounters;
    bool CanWait;
};

void PrintTo(const TPollCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class PolledLines : public PortOnScript, public testing::WithParamInterface<TPollCase> {};

// Lines that only TIOCMGET tells: read on the timer, each change calls its handler, the Dtr/Dsr
// flow follows, and a close ends the timer.
TEST_P(PolledLines, AreReadWhileOpenAndTheirHandlersFollow)
{
    Script->HasCounters = GetParam().HasCounters;
    Script->CanWait = GetParam().CanWait;
    int Cts = 0;
    int Dsr = 0;
    int Rlsd = 0;
    Comm.OnCts = [&Cts](QObject*) { ++Cts; };
    Comm.OnDsr = [&Dsr](QObject*) { ++Dsr; };
    Comm.OnRlsd = [&Rlsd](QObject*) { ++Rlsd; };
    Comm.SetMonitorEvents({evRxChar, evCts, evDsr});
    Comm.SetFlowControl(fcDTR);
    Comm.Open();
    EXPECT_TRUE(WaitUntil([this] { return Comm.ModemLinesPolled(); }));
    EXPECT_TRUE(Comm.OutputStopped());

    Script->SetLines(Both | TIOCM_CTS | TIOCM_CAR);
    EXPECT_TRUE(WaitUntil([&Cts] { return Cts == 1; }));
    EXPECT_EQ(Dsr, 0);
    // DCD is not among the monitored events.
    EXPECT_EQ(Rlsd, 0);
    Script->SetLines(Both | TIOCM_CTS | TIOCM_CAR | TIOCM_DSR);
    EXPECT_TRUE(WaitUntil([&Dsr] { return Dsr == 1; }));
    EXPECT_FALSE(Comm.OutputStopped());
    EXPECT_EQ(Cts, 1);

    Comm.Close();
    EXPECT_FALSE(Comm.ModemLinesPolled());
}

INSTANTIATE_TEST_SUITE_P(, PolledLines,
                         testing::Values(TPollCase{"NoCounters", false, true},
                                         TPollCase{"NoModemWait", true, false}),
                         [](const testing::TestParamInfo<TPollCase>& I) { return std::string(I.param.Name); });

} // namespace
