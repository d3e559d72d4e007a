// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Bytes handed to the port that the device has not taken yet. They go out in order as the line
// allows: a writer puts them, and the event thread drains the rest whenever the device has room,
// so no writer waits on a line that flow control or a slow far end holds, and no byte is dropped.
#include <QByteArray>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

class TSerialDevice;

class TOutputQueue {
public:
    // Bytes held past which a writer waits for room.
    explicit TOutputQueue(int Bound);

    void SetBound(int Bound);
    // Called, by whichever thread did it, after bytes went to the device or a clear dropped the
    // held ones. It must only note or post: it runs outside the queue's lock, on the event thread
    // too. Set once, before the queue is shared.
    void SetOnProgress(std::function<void()> Notify) { FOnProgress = std::move(Notify); }
    // Bytes the device has taken since the last call.
    qint64 TakeHandedOver() { return FHandedOver.exchange(0); }

    enum TPut { Taken, Late, Failed };
    // Gives Data to Device: what it takes at once goes out, the rest is held. Taken when
    // all of it went out or fitted under the bound; Late when the rest still did not fit after a
    // wait of up to TimeoutMs for the line to drain (it is held all the same); Failed when the
    // device refused a write, with its errno in Error (nothing of Data is then held).
    TPut Put(TSerialDevice& Device, const char* Data, int Count, int TimeoutMs, int& Error);
    // Writes to Device what it takes now of the held bytes; true when some went out.
    bool Drain(TSerialDevice& Device);
    // Drops the held bytes.
    void Clear();
    // While stopped nothing goes to the device: every byte put is held, in order, until the queue
    // goes on (a flow control that the program keeps itself). True when the state changed.
    bool SetStopped(bool Stopped);
    bool Stopped() const;

    int Size() const;
    // Bytes that may still be put without a wait.
    int Room() const;

private:
    // Under FLock: writes held bytes until the device takes no more; the errno of a refused write,
    // else 0.
    int WriteHeld(TSerialDevice& Device);
    qsizetype Held() const { return FBytes.size() - FHead; }
    void Notify() const
    {
        if (FOnProgress)
            FOnProgress();
    }

    mutable std::mutex FLock;
    // The held bytes start at FHead; the front is cut off now and then, not at every write.
    QByteArray FBytes;
    qsizetype FHead = 0;
    int FBound;
    bool FStopped = false;
    // A writer waiting for room while the queue is stopped wakes when it goes on or is cleared.
    std::condition_variable FMoved;
    std::atomic<qint64> FHandedOver{0};
    std::function<void()> FOnProgress;
};
