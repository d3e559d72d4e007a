// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One side of a file transfer by protocol, as a state machine: it is handed the bytes the far end
// sends and hands out the bytes to send; its time-outs are timers, so nothing ever blocks. It
// finishes once, with success or a reason in Polish.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

enum class TProtocolKind { Xmodem, Xmodem1K, Ymodem };

struct TTransferState {
    // File bytes sent or received so far, and the file's size where known (else 0).
    qint64 Bytes = 0;
    qint64 Total = 0;
    // The number of the block at hand (counting on past 255) and the repeats in all so far.
    qint64 Block = 0;
    int Retries = 0;
};

class TTransferProtocol : public QObject {
    Q_OBJECT
public:
    explicit TTransferProtocol(QObject* Parent = nullptr);

    virtual void Start() = 0;
    virtual void Received(const QByteArray& Bytes) = 0;
    // The user cancels: the far end is told, and the transfer fails with "Przerwano.".
    void Cancel();
    // The line is gone (the port closed): fails with Message, the far end untold.
    void Fail(const QString& Message) { Finish(false, Message); }
    bool Done() const { return FDone; }
    const TTransferState& State() const { return FState; }

    // The time the line needs for Bytes, in ms: added to a wait for the answer to what was just
    // sent, so a slow line does not run out its time-outs.
    std::function<int(int Bytes)> LineMs;

    // Repeats of one block or one answer before the transfer gives up.
    static constexpr int MaxRetries = 10;

signals:
    void Output(const QByteArray& Bytes);
    void Progress();
    void Finished(bool Ok, const QString& Message);

protected:
    // Sends the cancel sequence and fails with Message; nothing after that.
    void Abandon(const QString& Message);
    void Finish(bool Ok, const QString& Message);
    // A failure of this side's own making (the file): the side cleans up what it made.
    virtual void Discard() {}
    void Send(const QByteArray& Bytes) { emit Output(Bytes); }
    // Starts the time-out for an answer to Sent bytes just handed out.
    void Expect(int Ms, int SentBytes = 0);
    virtual void TimedOut() = 0;
    // Counts a repeat; false (and the transfer abandoned) past MaxRetries repeats in a row.
    bool Retry();
    // The far end answered: the count of repeats in a row starts again.
    void Answered() { FTries = 0; }
    // Two CANs in a row from the far end: it cancelled.
    bool FarEndCancelled(char Byte);

    TTransferState FState;
    QTimer FTimer;

private:
    bool FDone = false;
    int FCans = 0;
    int FTries = 0;
};
