// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/CommEventThread.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <poll.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

// Lives in the main thread until the application goes: the queued calls run there, and no object
// that such a call touches is destroyed by a worker. Each call runs the oldest waiting hand-over.
// The worker waits on a mutex and condition variable of ours rather than in a blocking queued
// call, whose semaphore is a futex that ThreadSanitizer cannot follow; the call is posted under
// the mutex for the same reason.
class TMainThreadCall : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Calls still queued when the application goes are never run: their workers are let go.
    ~TMainThreadCall() override
    {
        {
            std::lock_guard<std::mutex> Guard(Lock);
            for (TCommEventThread* Thread : Pending)
                Thread->FCallDone = true;
            Pending.clear();
            Instance = nullptr;
        }
        Done.notify_all();
    }

    // Main thread: the receiver, made in the application's main thread on first use.
    static void Ensure()
    {
        std::lock_guard<std::mutex> Guard(Lock);
        if (!Instance)
            Instance = new TMainThreadCall(QCoreApplication::instance());
    }

    Q_INVOKABLE void Run()
    {
        TCommEventThread* Thread = nullptr;
        {
            std::lock_guard<std::mutex> Guard(Lock);
            if (Pending.empty())
                return;
            Thread = Pending.front();
            Pending.pop_front();
        }
        Thread->MainThreadCall();
        {
            std::lock_guard<std::mutex> Guard(Lock);
            Thread->FCallDone = true;
        }
        Done.notify_all();
    }

    static std::mutex Lock;
    static std::condition_variable Done;
    static std::deque<TCommEventThread*> Pending;
    static TMainThreadCall* Instance;
};

std::mutex TMainThreadCall::Lock;
std::condition_variable TMainThreadCall::Done;
std::deque<TCommEventThread*> TMainThreadCall::Pending;
TMainThreadCall* TMainThreadCall::Instance = nullptr;

namespace {
constexpr uint32_t EvRxChar = EventMasks[evRxChar];
constexpr uint32_t EvTxEmpty = EventMasks[evTxEmpty];
constexpr uint32_t EvCts = EventMasks[evCts];
constexpr uint32_t EvDsr = EventMasks[evDsr];
constexpr uint32_t EvRlsd = EventMasks[evRlsd];
constexpr uint32_t EvBreak = EventMasks[evBreak];
constexpr uint32_t EvErr = EventMasks[evError];
constexpr uint32_t EvRing = EventMasks[evRing];
constexpr uint32_t ModemEvents = EvCts | EvDsr | EvRlsd | EvRing;

// How long and up to how many bytes received bytes are gathered before a hand-over: well under
// what a user can see, and half of the tty layer's 4 KiB input buffer.
constexpr auto GatherTime = std::chrono::milliseconds(5);
constexpr int GatherBytes = 2048;
// Below this at the first look the line is slow: even a burst right after stays well within the
// driver's buffers while the thread sleeps through the gathering time.
constexpr int QuietBytes = 256;

// Milliseconds from now until End, rounded up so that a wait never returns before it.
int MillisecondsUntil(std::chrono::steady_clock::time_point End)
{
    const auto Left = End - std::chrono::steady_clock::now();
    return Left <= Left.zero() ? 0 : int(std::chrono::ceil<std::chrono::milliseconds>(Left).count());
}

constexpr uint32_t WakeTag = 0;
constexpr uint32_t DeviceTag = 1;

// One step above normal where the system lets us; an ordinary user may not, which is fine.
void RaisePriority()
{
    const pid_t Self = gettid();
    errno = 0;
    const int Nice = getpriority(PRIO_PROCESS, Self);
    if (errno == 0)
        setpriority(PRIO_PROCESS, Self, Nice - 1);
}
} // namespace

qint64 WallClockMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

uint32_t EventMaskFor(TCommEventTypes Events)
{
    uint32_t Mask = 0;
    for (int T = 0; T < CommEventTypeCount; ++T)
        if (Events.Contains(static_cast<TCommEventType>(T)))
            Mask |= EventMasks[T];
    return Mask;
}

uint32_t LineEvents(const TLineCounters& Before, const TLineCounters& Now, uint32_t& Errors)
{
    uint32_t Word = 0;
    Errors = 0;
    if (Now.BufOverrun != Before.BufOverrun)
        Errors |= CommError::RxOver;
    if (Now.Overrun != Before.Overrun)
        Errors |= CommError::Overrun;
    if (Now.Parity != Before.Parity)
        Errors |= CommError::RxParity;
    if (Now.Frame != Before.Frame)
        Errors |= CommError::Frame;
    if (Errors)
        Word |= EvErr;
    if (Now.Break != Before.Break) {
        Errors |= CommError::Break;
        Word |= EvBreak;
    }
    if (Now.Cts != Before.Cts)
        Word |= EvCts;
    if (Now.Dsr != Before.Dsr)
        Word |= EvDsr;
    if (Now.Ring != Before.Ring)
        Word |= EvRing;
    if (Now.Dcd != Before.Dcd)
        Word |= EvRlsd;
    return Word;
}

TCommEventThread::TCommEventThread(int PortHandle, TCommEventTypes Events, std::shared_ptr<TOutputQueue> Output)
    : FDevice(MakeSerialDevice(PortHandle)), FOutput(std::move(Output)), FMask(EventMaskFor(Events)),
      FPoll(epoll_create1(EPOLL_CLOEXEC))
{
    // Edge-triggered: bytes a handler leaves untouched do not wake the thread again until more
    // arrive, as the line events they stand for are reported once. A handler that reads only
    // part of the queue gets the rest at once (see QueueLeft). A device already readable when
    // added is reported at the first wait.
    epoll_event Wake{};
    Wake.events = EPOLLIN | EPOLLET;
    Wake.data.u32 = WakeTag;
    epoll_event Device{};
    Device.events = EPOLLIN | EPOLLET;
    Device.data.u32 = DeviceTag;
    FBroken = FPoll < 0 || epoll_ctl(FPoll, EPOLL_CTL_ADD, FWakeEvent.Handle(), &Wake) != 0
              || epoll_ctl(FPoll, EPOLL_CTL_ADD, PortHandle, &Device) != 0;
    TMainThreadCall::Ensure();
    // Counted from here on, so that nothing after Open is missed.
    FHasCounters = FDevice->Counters(FLast);
    if (FHasCounters && (FMask & ModemEvents))
        FDevice->WatchModemLines(FWakeEvent.Handle());
    std::thread(&TCommEventThread::Execute, this).detach();
}

TCommEventThread::~TCommEventThread()
{
    if (FPoll >= 0)
        close(FPoll);
}

void TCommEventThread::Stop()
{
    FTerminated.store(true);
    FWakeEvent.SetEvent();
    {
        std::lock_guard<std::mutex> Guard(FDeviceLock);
        FDevice->StopWatching();
    }
    Release();
}

void TCommEventThread::DispatchEvent()
{
    if (OnCommEvent)
        OnCommEvent(this, FEventMask.load());
}

uint32_t TCommEventThread::ClearCommError(uint32_t& Errors, int& InQueue)
{
    uint32_t Word = 0;
    {
        std::lock_guard<std::mutex> Guard(FDeviceLock);
        InQueue = std::max(FDevice->InQueue(), 0);
        Word = TakeCounters() & FMask;
    }
    Errors = FErrors.exchange(0);
    return Word;
}

uint32_t TCommEventThread::TakeCounters()
{
    TLineCounters Now;
    if (!FHasCounters || !FDevice->Counters(Now))
        return 0;
    uint32_t Errors = 0;
    const uint32_t Word = LineEvents(FLast, Now, Errors);
    FErrors.fetch_or(Errors);
    FLast = Now;
    return Word;
}

void TCommEventThread::NoteWrite()
{
    if (FMask & EvTxEmpty)
        FTxPending.store(true);
    if ((FMask & EvTxEmpty) || FOutput->Size() > 0)
        FWakeEvent.SetEvent();
}

void TCommEventThread::Execute()
{
    // Named for the system's tools (top, gdb) and for the tests that watch it end.
    pthread_setname_np(pthread_self(), "varkolen-comm");
    RaisePriority();
    bool Lost = FBroken;
    bool OutArmed = false;
    bool Again = false;
    bool Busy = false;
    bool Gathering = false;
    bool GatherQuietly = false;
    std::chrono::steady_clock::time_point GatherEnd;
    while (!FTerminated.load() && !Lost) {
        uint32_t Word = 0;
        int Queue = 0;
        {
            std::lock_guard<std::mutex> Guard(FDeviceLock);
            if (FTerminated.load())
                break;
            int Timeout = Again ? 0 : Gathering ? MillisecondsUntil(GatherEnd) : -1;
            if (Gathering && GatherQuietly && Timeout > 0) {
                // A slow line's bytes gather without waking the thread one by one; a Stop, a
                // write or a modem line still ends the wait.
                pollfd Wake{FWakeEvent.Handle(), POLLIN, 0};
                if (poll(&Wake, 1, Timeout) < 0 && errno == EINTR)
                    continue;
                Timeout = 0;
            }
            epoll_event Ready[2];
            const int N = epoll_wait(FPoll, Ready, 2, Timeout);
            if (N < 0 && errno == EINTR)
                continue;
            if (FTerminated.load())
                break;
            Lost = N < 0;
            const bool Rest = Again;
            bool Input = Again || Gathering;
            Again = false;
            for (int I = 0; I < N; ++I) {
                if (Ready[I].data.u32 == WakeTag) {
                    FWakeEvent.ResetEvent();
                    continue;
                }
                if (Ready[I].events & (EPOLLHUP | EPOLLERR))
                    Lost = true;
                if (Ready[I].events & EPOLLIN)
                    Input = true;
            }
            if (Input || Lost) {
                Queue = FDevice->InQueue();
                if (Queue > 0) {
                    Word |= EvRxChar;
                    // The bytes' time is when they are seen, not when a gathered block is handed on.
                    qint64 None = 0;
                    FArrival.compare_exchange_strong(None, WallClockMs());
                } else if (Queue < 0) {
                    Lost = true;
                }
            }
            Word |= TakeCounters();
            // The driver wakes writers as its queue drains; each wake looks again. Armed before
            // the drain, so that a device that takes nothing now still wakes the thread later.
            const bool Held = FOutput->Size() > 0;
            const bool Sending = FTxPending.load() || Held;
            if (Sending && !Lost && !OutArmed) {
                epoll_event Device{};
                Device.events = EPOLLIN | EPOLLOUT | EPOLLET;
                Device.data.u32 = DeviceTag;
                OutArmed = epoll_ctl(FPoll, EPOLL_CTL_MOD, FDevice->Fd(), &Device) == 0;
            }
            if (Held && !Lost)
                FOutput->Drain(FDevice->Fd());
            if (FTxPending.load() && !Lost && FOutput->Size() == 0 && FDevice->OutQueue() <= 0) {
                FTxPending.store(false);
                Word |= EvTxEmpty;
            }
            Word &= FMask;
            // A few bytes alone wait a little for the next ones, as a USB adapter's latency timer
            // holds them: at a line's pace one hand-over then carries several ticks of bytes
            // instead of one, and the screen and log are touched a fraction as often. A full
            // queue, bytes left by the handler or already waiting after it, and any other event go
            // at once.
            if (Word == EvRxChar && !Lost && !Rest && !Busy && Queue < GatherBytes) {
                const auto Now = std::chrono::steady_clock::now();
                if (!Gathering) {
                    Gathering = true;
                    GatherQuietly = Queue < QuietBytes;
                    GatherEnd = Now + GatherTime;
                }
                if (Now < GatherEnd)
                    continue;
            }
            Gathering = false;
        }
        if (Word) {
            FEventMask.store(Word);
            HandOver(false);
            if (Word & EvRxChar) {
                const int Left = QueueLeft();
                Again = Left > 0 && Left < Queue;
                Busy = Left > 0;
            }
        }
    }
    if (Lost && !FTerminated.load())
        HandOver(true);
    Release();
}

// After a received-data dispatch: the bytes still waiting. When the handler read some of them and
// left the rest, no new byte may come to wake the thread for the rest, so the next pass looks at
// once; a handler that read nothing is not called again until more bytes arrive. Bytes already
// waiting again mean a line that keeps up with the handler: its next bytes are not gathered.
int TCommEventThread::QueueLeft()
{
    std::lock_guard<std::mutex> Guard(FDeviceLock);
    if (FTerminated.load())
        return 0;
    return std::max(FDevice->InQueue(), 0);
}

// Waits until the main thread has run the dispatch, as a blocking queued call would. A Stop that
// comes first, even while the call waits in the main thread's queue, turns it into nothing.
void TCommEventThread::HandOver(bool Lost)
{
    FLostCall.store(Lost);
    std::unique_lock<std::mutex> Guard(TMainThreadCall::Lock);
    if (!TMainThreadCall::Instance)
        return;
    FCallDone = false;
    TMainThreadCall::Pending.push_back(this);
    if (!QMetaObject::invokeMethod(TMainThreadCall::Instance, "Run", Qt::QueuedConnection)) {
        TMainThreadCall::Pending.pop_back();
        return;
    }
    TMainThreadCall::Done.wait(Guard, [this] { return FCallDone; });
}

void TCommEventThread::MainThreadCall()
{
    if (FTerminated.load())
        return;
    if (!FLostCall.load())
        DispatchEvent();
    else if (OnDeviceLost)
        OnDeviceLost(this);
}

void TCommEventThread::Release()
{
    if (FRefs.fetch_sub(1) == 1)
        delete this;
}

#include "CommEventThread.moc"
