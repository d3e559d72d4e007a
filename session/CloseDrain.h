// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Closing the port without losing what was sent: first the port's output queue and the driver's
// own queue drain, for at most as long as the bytes need at the line's rate plus a margin, then
// the port closes. The event loop runs meanwhile; the close completes from the queue's reports or
// the time limit. A stop drops the rest at once.
#include <QObject>
#include <QTimer>
#include <cstdint>

class TCustomComm;
class TTransmitter;

// Bits of one character on the line: start, data, parity and stop bits (1.5 counted as 2).
int BitsPerChar(const TCustomComm& Comm);
// The longest a close waits for Bytes to go out at Baud bits per second: their time on the line
// plus DrainMarginMs.
constexpr qint64 DrainMarginMs = 2000;
qint64 DrainLimitMs(qint64 Bytes, uint32_t Baud, int BitsPerChar);

class TCloseDrain : public QObject {
    Q_OBJECT
public:
    TCloseDrain(TCustomComm* Comm, TTransmitter* Transmitter, QObject* Parent = nullptr);

    enum TEnd { Delivered, TimedOut, Stopped };
    // Closes the port once what waits to go out has gone. With nothing waiting, or the port
    // closed already, Finished comes before the call returns. Nothing while one runs.
    void Start();
    bool Running() const { return FRunning; }
    // Bytes not yet sent: the port's queue and the driver's.
    qint64 Left() const;
    // Drops the rest and closes the port at once.
    void Stop();
    // The port was closed by someone else (its device went): ends without a word.
    void Abandon();

signals:
    void Progress(qint64 Left);
    // The port has been closed.
    void Finished(TEnd End);

private:
    void Check();
    void Finish(TEnd End);
    void EndWait();

    TCustomComm* FComm;
    TTransmitter* FTransmitter;
    bool FRunning = false;
    QTimer FLimit;
    // The driver's queue tells nobody when it has emptied: it is looked at again while only it
    // holds bytes.
    QTimer FDriverPoll;
};
