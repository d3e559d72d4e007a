// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The event thread on a slow line: bytes that trickle in are gathered into blocks of a few
// milliseconds' worth, a lone byte is not held back, and the bytes that waited before the open
// under the terminal layer's translation never reach the handler.
#include "serial/CommInt.h"
#include "support/CoreSupport.h"

#include <QByteArray>
#include <QTest>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

class Gathering : public testing::Test {
protected:
    void Open(TPty& Pty)
    {
        Comm.SetDeviceName(Pty.SlavePath());
        Comm.SetMonitorEvents({evRxChar});
        Comm.OnRxChar = [this](QObject*, int Count) {
            QByteArray Block(Count, Qt::Uninitialized);
            const int Read = Comm.Read(Block.data(), Count);
            if (Read > 0) {
                Blocks.push_back(Read);
                Received += Block.left(Read);
            }
        };
        Comm.Open();
        ASSERT_TRUE(Comm.IsOpen());
    }
    // Sends Count bytes one at a time, each Gap after the last has gone (never in bursts, even
    // when the sender is held up), while the event loop runs; then waits for all of them.
    void Trickle(TPty& Pty, int Count, std::chrono::milliseconds Gap)
    {
        std::thread Sender([&] {
            for (int N = 0; N < Count; ++N) {
                Pty.Send(QByteArray(1, char('a' + N % 26)));
                std::this_thread::sleep_for(Gap);
            }
        });
        const bool All = WaitUntil([&] { return Received.size() == Count; }, 30000);
        Sender.join();
        ASSERT_TRUE(All) << Received.size();
    }

    TComm Comm;
    std::vector<int> Blocks;
    QByteArray Received;
};

TEST_F(Gathering, LoneByteIsHandedOverAtOnce)
{
    TPty Pty;
    ASSERT_NO_FATAL_FAILURE(Open(Pty));
    Pty.Send("x");
    // Only "never" is caught here: the gathering time is a few milliseconds.
    EXPECT_TRUE(WaitUntil([&] { return Received == "x"; }, 500));
}

// A byte a millisecond: without gathering every byte would be a block of its own.
TEST_F(Gathering, BytesAMillisecondApartComeInFarFewerBlocks)
{
    TPty Pty;
    ASSERT_NO_FATAL_FAILURE(Open(Pty));
    constexpr int Count = 200;
    ASSERT_NO_FATAL_FAILURE(Trickle(Pty, Count, std::chrono::milliseconds(1)));
    EXPECT_LT(int(Blocks.size()) * 2, Count) << Blocks.size() << " blocks";
}

// Bytes far enough apart for the gathering to end between them each come alone: a gathering of
// several times its few milliseconds would put two or more into one block.
TEST_F(Gathering, BytesFurtherApartThanTheGatheringTimeComeOneByOne)
{
    TPty Pty;
    ASSERT_NO_FATAL_FAILURE(Open(Pty));
    constexpr int Count = 20;
    ASSERT_NO_FATAL_FAILURE(Trickle(Pty, Count, std::chrono::milliseconds(30)));
    // A rare late hand-over on a busy machine may join two.
    EXPECT_GT(int(Blocks.size()) * 4, Count * 3) << Blocks.size() << " blocks";
}

// A device as the kernel leaves a fresh terminal: what arrived before the open was translated
// (CR to LF) and waits as a finished line; the open drops it, and what comes after arrives raw.
TEST_F(Gathering, BytesFromBeforeTheOpenNeverReachTheHandlerTranslated)
{
    TPty Pty(TPty::KernelDefaults);
    Pty.Send("ab\r");
    // The echo shows that the terminal layer has taken the line in.
    ASSERT_EQ(Pty.Receive(4), QByteArray("ab\r\n"));
    ASSERT_NO_FATAL_FAILURE(Open(Pty));
    Pty.Send("cd\r");
    ASSERT_TRUE(WaitUntil([&] { return Received.size() >= 3; }));
    QTest::qWait(50);
    EXPECT_EQ(Received, QByteArray("cd\r"));
}

} // namespace
