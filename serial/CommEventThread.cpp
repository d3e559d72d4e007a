// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/CommEventThread.h"

#include "serial/ReceiveQueue.h"

#include <QCoreApplication>
#include <algorithm>
#include <deque>
#include <chrono>
#include <cerrno>
#include <poll.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

// Lives in the main thread until the application goes: the queued calls run there, each the
// oldest waiting one. The threads that asked wait in a list of ours, under a mutex that both
// sides take, rather than in a functor of the queued call, whose hand-over happens inside Qt
// where ThreadSanitizer cannot follow it. Calls still waiting when the application goes are
// never run.
class TMainThreadCall : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    ~TMainThreadCall() override
    {
        std::deque<TCommEventThread*> Left;
        {
            std::lock_guard<std::mutex> Guard(Lock);
            Left.swap(Pending);
            Instance = nullptr;
        }
        for (TCommEventThread* Thread : Left)
            Thread->Release();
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
        Thread->Release();
    }

    static std::mutex Lock;
    static std::deque<TCommEventThread*> Pending;
    static TMainThreadCall* Instance;
};

std::mutex TMainThreadCall::Lock;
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

// How long received bytes are gathered before the main thread is asked for a dispatch, well
// under what a user can see, unless the first look found this many (a line that keeps the thread
// busy, handed on at once). The thread sleeps through the gathering time: what a serial line
// brings meanwhile (6 KB at 12 Mbaud) stays well within the driver's buffers (the tty layer's
// 4 KiB and up to 64 KiB before it).
constexpr auto GatherTime = std::chrono::milliseconds(5);
constexpr int GatherBytes = 2048;
// What a sleep found waiting that no serial line brings in the gathering time (a pty or a socket
// flat out, whose sender a sleep would only hold up): the gatherings after it wake at each
// arrival, until one ends by its time, as a serial line's do.
constexpr int FastBytes = 16 * 1024;
// One read's size, and the most one pass reads before it looks at its other work.
constexpr int ReadSize = 16 * 1024;
constexpr int PassBytes = 64 * 1024;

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

TCommEventThread::TCommEventThread(int PortHandle, TCommEventTypes Events, std::shared_ptr<TOutputQueue> Output,
                                   std::shared_ptr<TReceiveQueue> Received, TClock Clock,
                                   std::shared_ptr<TSerialDevice> PortDevice)
    : FDevice(std::move(PortDevice)), FOutput(std::move(Output)), FReceived(std::move(Received)),
      FClock(Clock ? std::move(Clock) : TClock(WallClockMs)), FMask(EventMaskFor(Events)),
      FPoll(epoll_create1(EPOLL_CLOEXEC))
{
    // Edge-triggered: the thread reads until the device is empty, so every arrival after that is
    // a new edge. Where it stops at the queue's bound without emptying the device, the main
    // thread's NoteTaken sends it reading again. A device already readable when added is reported
    // at the first wait.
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
    const TSysResult<TLineCounters> Counters = FDevice->Counters();
    FHasCounters = Counters.ok();
    FLast = Counters.value();
    // Without a watcher the counters still tell of a change at the next read.
    if (FHasCounters && (FMask & ModemEvents))
        FWatching = FDevice->WatchModemLines(FWakeEvent.Handle()).ok();
    FWatchEnded.store(!FWatching);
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

bool TCommEventThread::WatchesModemLines() const
{
    return !FWatchEnded.load();
}

// The error flags and their event bit are set by the thread one after the other: the word is
// made to hold the error event exactly when flags are taken with it, so that flags counted just
// after a word was taken come with the next word, and never an error event with no flags.
uint32_t TCommEventThread::TakeEvents(uint32_t& Errors)
{
    Errors = FErrors.exchange(0);
    uint32_t Word = FEventMask.exchange(0) & ~EvErr;
    if (Errors & ~CommError::Break)
        Word |= FMask & EvErr;
    return Word;
}

uint32_t TCommEventThread::TakeCounters(int Got)
{
    if (!FHasCounters)
        return 0;
    const TSysResult<TLineCounters> Counted = FDevice->Counters();
    if (!Counted.ok())
        return 0;
    const TLineCounters& Now = Counted.value();
    uint32_t Errors = 0;
    const uint32_t Word = LineEvents(FLast, Now, Errors);
    FErrors.fetch_or(Errors);
    if (Errors && Got > 0)
        FReceived->AddErrors(Errors);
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

void TCommEventThread::NoteTaken()
{
    FResume.store(true);
    FWakeEvent.SetEvent();
}

int TCommEventThread::ReadInput(bool& Lost, bool& More)
{
    char Buffer[ReadSize];
    int Got = 0;
    More = false;
    while (Got < PassBytes) {
        const int Room = FReceived->Room();
        if (Room <= 0)
            return Got;
        const ssize_t Done = FDevice->Receive(Buffer, size_t(std::min<int>(Room, ReadSize)));
        if (Done > 0) {
            // Each read keeps its own time, however long the bytes then wait for the main thread.
            FReceived->Append(Buffer, int(Done), FClock());
            Got += int(Done);
            continue;
        }
        // A terminal with nothing to read gives 0 (reads return at once) or EAGAIN; a gone one
        // gives EIO.
        if (Done < 0 && errno == EINTR)
            continue;
        if (Done < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            Lost = true;
        return Got;
    }
    More = true;
    return Got;
}

void TCommEventThread::Execute()
{
    // Named for the system's tools (top, gdb) and for the tests that watch it end.
    pthread_setname_np(pthread_self(), "varkolen-comm");
    RaisePriority();
    bool Lost = FBroken;
    bool OutArmed = false;
    bool Again = false;
    bool Gathering = false;
    bool GatherAsleep = false;
    bool SleepNext = true;
    bool Slept = false;
    uint32_t Gathered = 0;
    std::chrono::steady_clock::time_point GatherEnd;
    while (!FTerminated.load() && !Lost) {
        uint32_t Word = 0;
        {
            std::lock_guard<std::mutex> Guard(FDeviceLock);
            if (FTerminated.load())
                break;
            int Timeout = Again ? 0 : Gathering ? MillisecondsUntil(GatherEnd) : -1;
            if (Gathering && GatherAsleep && Timeout > 0) {
                // The bytes gather without waking the thread one by one; a Stop, a write, a take
                // at the bound or a modem line still ends the wait.
                pollfd Wake{FWakeEvent.Handle(), POLLIN, 0};
                if (poll(&Wake, 1, Timeout) < 0 && errno == EINTR)
                    continue;
                Timeout = 0;
                Slept = true;
            }
            epoll_event Ready[2];
            const int N = epoll_wait(FPoll, Ready, 2, Timeout);
            if (N < 0 && errno == EINTR)
                continue;
            if (FTerminated.load())
                break;
            Lost = N < 0;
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
            if (FResume.exchange(false))
                Input = true;
            // A driver that turned out unable to wait for its lines: the main thread reads them.
            if (FWatching && !FDevice->WatchingModemLines()) {
                FWatching = false;
                FWatchEnded.store(true);
                Post();
            }
            int Got = 0;
            if (Input || Lost)
                Got = ReadInput(Lost, Again);
            if (Slept) {
                SleepNext = Got < FastBytes;
                Slept = false;
            }
            if (Got > 0)
                Word |= EvRxChar;
            Word |= TakeCounters(Got);
            // The driver wakes writers as its queue drains; each wake looks again. Armed before
            // the drain, so that a device that takes nothing now still wakes the thread later.
            const bool Holding = !Lost && FDevice->Flush();
            const bool Held = FOutput->Size() > 0;
            const bool Sending = FTxPending.load() || Held || Holding;
            if (Sending && !Lost && !OutArmed) {
                epoll_event Device{};
                Device.events = EPOLLIN | EPOLLOUT | EPOLLET;
                Device.data.u32 = DeviceTag;
                OutArmed = epoll_ctl(FPoll, EPOLL_CTL_MOD, FDevice->Fd(), &Device) == 0;
            }
            if (Held && !Lost)
                FOutput->Drain(*FDevice);
            if (FTxPending.load() && !Lost && FOutput->Size() == 0 && FDevice->OutQueue().value_or(0) <= 0) {
                FTxPending.store(false);
                Word |= EvTxEmpty;
            }
            Word &= FMask;
            // A few bytes alone wait a little for the next ones before the main thread is asked,
            // as a USB adapter's latency timer holds them: at a line's pace one dispatch then
            // carries several ticks of bytes instead of one, and the screen and log are touched
            // a fraction as often. Each read is stamped as it is made, within the gathering time
            // of its bytes' arrival. A full pass and any other event go at once.
            if (Word == EvRxChar && !Lost && !Again && Got < GatherBytes && !FPrompt.load()) {
                const auto Now = std::chrono::steady_clock::now();
                if (!Gathering) {
                    Gathering = true;
                    GatherAsleep = SleepNext;
                    GatherEnd = Now + GatherTime;
                }
                if (Now < GatherEnd) {
                    Gathered |= Word;
                    continue;
                }
                SleepNext = true;
            }
            Gathering = false;
            Word |= Gathered;
            Gathered = 0;
        }
        if (Word) {
            FEventMask.fetch_or(Word);
            Post();
        }
    }
    if (Lost && !FTerminated.load()) {
        FLost.store(true);
        Post();
    }
    Release();
}

void TCommEventThread::Post()
{
    if (FPosted.exchange(true))
        return;
    std::lock_guard<std::mutex> Guard(TMainThreadCall::Lock);
    if (!TMainThreadCall::Instance)
        return;
    FRefs.fetch_add(1);
    TMainThreadCall::Pending.push_back(this);
    if (!QMetaObject::invokeMethod(TMainThreadCall::Instance, "Run", Qt::QueuedConnection)) {
        TMainThreadCall::Pending.pop_back();
        Release();
    }
}

// Bytes read before the device went away are handed on before the loss is.
void TCommEventThread::MainThreadCall()
{
    FPosted.store(false);
    if (FTerminated.load())
        return;
    if (OnCommEvent)
        OnCommEvent(this);
    if (!FTerminated.load() && FLost.exchange(false) && OnDeviceLost)
        OnDeviceLost(this);
}

void TCommEventThread::Release()
{
    if (FRefs.fetch_sub(1) == 1)
        delete this;
}

#include "CommEventThread.moc"
