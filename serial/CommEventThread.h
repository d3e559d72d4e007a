// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The thread that waits for line events of an open port, reads the bytes that arrive, and asks
// the main thread, without waiting for it, to dispatch what it gathered to the handlers.
#include "serial/posix/SerialDevice.h"
#include "serial/CommObjs.h"
#include "serial/LineTypes.h"
#include "serial/OutputQueue.h"

#include <QObject>
#include <QtGlobal>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

// The wall clock in milliseconds since the epoch.
qint64 WallClockMs();

// The port's event mask for a set of event types: the OR of their EventMasks bits.
uint32_t EventMaskFor(TCommEventTypes Events);

// The error flags (CE_ bits) and event bits that a change of the driver's line counters stands
// for; Errors receives the flags.
namespace CommError {
constexpr uint32_t RxOver = 0x01;
constexpr uint32_t Overrun = 0x02;
constexpr uint32_t RxParity = 0x04;
constexpr uint32_t Frame = 0x08;
constexpr uint32_t Break = 0x10;
} // namespace CommError
uint32_t LineEvents(const TLineCounters& Before, const TLineCounters& Now, uint32_t& Errors);

class TReceiveQueue;

class TCommEventThread : public QObject {
public:
    using TClock = std::function<qint64()>;

    // Starts waiting at once on PortHandle for the events of Events. The thread reads arriving
    // bytes itself into Received, each read stamped with Clock (the wall clock when empty), and
    // drains Output into the device whenever it has room. The object frees itself once its body
    // has ended, Stop has been called and no call of it waits in the main thread's queue.
    // PortDevice, where given, is the port's own device object, shared because it keeps state of
    // the stream (a network port's protocol); else the thread makes one on PortHandle.
    TCommEventThread(int PortHandle, TCommEventTypes Events, std::shared_ptr<TOutputQueue> Output,
                     std::shared_ptr<TReceiveQueue> Received, TClock Clock,
                     std::shared_ptr<TSerialDevice> PortDevice = nullptr);

    // Main thread, once per thread. Returns at once; afterwards no handler is called and the
    // port's descriptor is not touched by the thread again, so the caller may close it.
    void Stop();
    // Main thread, during a dispatch: the monitored event bits gathered since the last call, and
    // the error flags counted with them (both then cleared).
    uint32_t TakeEvents(uint32_t& Errors);
    // Main thread: bytes have gone to the driver or the output queue; the queue is drained, and
    // its emptying is reported.
    void NoteWrite();
    // Main thread: taking received bytes made room after the thread stopped reading at the
    // bound; it reads again.
    void NoteTaken();
    // Main thread, before Stop: a change of CTS, DSR, RI or DCD wakes the thread (the driver can
    // wait for one); false where the driver cannot, and the lines must be read to be followed.
    bool WatchesModemLines() const;
    // Either thread: asks for a dispatch on the main thread unless one is already waiting there.
    // Never waits for the main thread.
    void Post();
    // Main thread: received bytes are handed on at once rather than gathered for a moment (a
    // protocol waits for each answer).
    void SetPrompt(bool Value) { FPrompt.store(Value); }

    // Both written by the main thread after construction and called only there: the dispatch of
    // gathered events, and the one notification that the device went away.
    std::function<void(QObject* Sender)> OnCommEvent;
    std::function<void(QObject* Sender)> OnDeviceLost;

private:
    friend class TMainThreadCall;
    ~TCommEventThread() override;
    void Execute();
    // Under FDeviceLock: reads what the device holds, as far as the queue has room; the count.
    int ReadInput(bool& Lost, bool& More);
    // Under FDeviceLock: the event bits of the counters' changes since the last look; their
    // error flags join FErrors and go with Got bytes just read.
    uint32_t TakeCounters(int Got);
    void MainThreadCall();
    void Release();

    std::shared_ptr<TSerialDevice> FDevice;
    // Used under FDeviceLock, so never after Stop.
    const std::shared_ptr<TOutputQueue> FOutput;
    const std::shared_ptr<TReceiveQueue> FReceived;
    const TClock FClock;
    TSimpleEvent FWakeEvent;
    const uint32_t FMask;
    const int FPoll;
    bool FBroken = false;
    // Written before the thread starts, then used under FDeviceLock.
    bool FHasCounters = false;
    // The watcher of the modem lines runs; under FDeviceLock once the thread has started.
    bool FWatching = false;
    std::atomic<bool> FWatchEnded{false};
    TLineCounters FLast;
    std::atomic<uint32_t> FEventMask{0};
    std::atomic<uint32_t> FErrors{0};
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FTxPending{false};
    std::atomic<bool> FLost{false};
    std::atomic<bool> FResume{false};
    std::atomic<bool> FPrompt{false};
    // A main-thread call waits in the queue; cleared as it starts, so later events post anew.
    std::atomic<bool> FPosted{false};
    // The thread's body, Stop, and every call waiting in the main thread's queue.
    std::atomic<int> FRefs{2};
    // Held by the thread while it waits on or reads from the device; Stop takes it once to know
    // that the thread has let go of the descriptor for good.
    std::mutex FDeviceLock;
};
