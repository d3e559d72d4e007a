// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The driver's event object: a manual-reset eventfd waited on with a time-out.
#include "serial/CommObjs.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

// Takes the event through unsignalled, signalled and reset states and across two threads, then
// checks that the critical section keeps concurrent increments apart.
TEST(SimpleEvent, StartsUnsignalledAndTimesOut)
{
    TSimpleEvent Event;
    ASSERT_GE(Event.Handle(), 0);
    EXPECT_EQ(Event.WaitSignal(0), woTimeout);
    EXPECT_EQ(Event.WaitSignal(20), woTimeout);
}

TEST(SimpleEvent, StaysSignalledUntilReset)
{
    TSimpleEvent Event;
    Event.SetEvent();
    EXPECT_EQ(Event.WaitSignal(0), woSignaled);
    // The wait before this one must not have used up the signal; otherwise this call would never
    // return.
    EXPECT_EQ(Event.WaitSignal(TEvent::Infinite), woSignaled);
    Event.ResetEvent();
    EXPECT_EQ(Event.WaitSignal(0), woTimeout);
    Event.ResetEvent();
    EXPECT_EQ(Event.WaitSignal(0), woTimeout);
}

TEST(SimpleEvent, WakesAWaiterInAnotherThread)
{
    TSimpleEvent Event;
    std::thread Setter([&] { Event.SetEvent(); });
    // Either thread may come first: a signal set before the wait is still there when it starts.
    EXPECT_EQ(Event.WaitSignal(TEvent::Infinite), woSignaled);
    Setter.join();
}

TEST(CriticalSection, ExcludesAnotherThread)
{
    TCriticalSection Section;
    int Shared = 0;
    auto Add = [&] {
        for (int I = 0; I < 10000; ++I) {
            Section.Enter();
            ++Shared;
            Section.Leave();
        }
    };
    std::thread Other(Add);
    Add();
    Other.join();
    // 10000 from each thread; unguarded increments could overwrite each other and give less.
    EXPECT_EQ(Shared, 20000);
}

} // namespace
