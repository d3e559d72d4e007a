// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The thread that waits for line events of an open port and hands each event word to the main
// thread, where the component dispatches it to its handlers.
#include "serial/posix/SerialDevice.h"
#include "serial/CommInt.h"
#include "serial/OutputQueue.h"

#include <QObject>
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

class TCommEventThread : public QObject {
public:
    using TCommEvent = std::function<void(QObject* Sender, uint32_t EventMask)>;

    // Starts waiting at once on PortHandle for the events of Events, and drains Output into the
    // device whenever it has room. The object frees itself once its body has ended and Stop has
    // been called.
    TCommEventThread(int PortHandle, TCommEventTypes Events, std::shared_ptr<TOutputQueue> Output);

    // Main thread, once per thread. Returns at once; afterwards no handler is called and the
    // port's descriptor is not touched by the thread again, so the caller may close it.
    void Stop();
    // Main thread: hands the current event word to OnCommEvent.
    void DispatchEvent();
    // Main thread, during a dispatch: the count of bytes in the input queue, then the error flags
    // gathered since the last call (then cleared), the driver's counters looked at after the
    // queue so that the errors of every byte counted are among them. Returns the monitored event
    // bits of the counters' changes that the thread has not reported yet.
    uint32_t ClearCommError(uint32_t& Errors, int& InQueue);
    // Main thread: bytes have gone to the driver or the output queue; the queue is drained, and
    // its emptying is reported.
    void NoteWrite();
    // Main thread, before a read: when the thread first saw the bytes now waiting (wall clock,
    // ms since the epoch; 0 when it has not), and from now on the next ones.
    qint64 TakeArrival() { return FArrival.exchange(0); }

    // Main thread, through the hand-over: the dispatch or the device-lost notification.
    void MainThreadCall();

    // Both written by the main thread after construction and called only there.
    TCommEvent OnCommEvent;
    std::function<void(QObject* Sender)> OnDeviceLost;

private:
    friend class TMainThreadCall;
    ~TCommEventThread() override;
    void Execute();
    void HandOver(bool Lost);
    int QueueLeft();
    // Under FDeviceLock: the event bits of the counters' changes since the last look; their
    // error flags join FErrors.
    uint32_t TakeCounters();
    void Release();

    std::unique_ptr<TSerialDevice> FDevice;
    // Used under FDeviceLock, so never after Stop.
    const std::shared_ptr<TOutputQueue> FOutput;
    TSimpleEvent FWakeEvent;
    const uint32_t FMask;
    const int FPoll;
    bool FBroken = false;
    // Written before the thread starts, then used under FDeviceLock.
    bool FHasCounters = false;
    TLineCounters FLast;
    std::atomic<uint32_t> FEventMask{0};
    std::atomic<uint32_t> FErrors{0};
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FTxPending{false};
    std::atomic<bool> FLostCall{false};
    std::atomic<qint64> FArrival{0};
    // Guarded by the hand-over's mutex.
    bool FCallDone = false;
    std::atomic<int> FRefs{2};
    // Held by the thread while it waits on or reads from the device; Stop takes it once to know
    // that the thread has let go of the descriptor for good.
    std::mutex FDeviceLock;
};
