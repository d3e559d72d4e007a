// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One console session: the port, how received bytes are shown (the display mode), echo, the
// capture log, and the watch that opens the port again after its device was lost. Received blocks are published once, in order: to the taking subscriber first,
// then the screen, the capture log and any other subscriber. The window is a view of it: it sets
// the session and shows what the session's signals say has changed.
#include "serial/CommInt.h"
#include "session/PortWatch.h"
#include "session/ReceiveSubscriber.h"
#include "session/SendOptions.h"
#include "session/Services.h"
#include "storage/CaptureLog.h"

#include <QObject>
#include <QString>
#include <vector>

enum class TDisplayMode { Ascii, Hex, Fast };

class TConsoleSession : public QObject {
    Q_OBJECT
public:
    // The port takes its clock and device factory from Services.
    explicit TConsoleSession(const TServices& Services = TServices(), QObject* Parent = nullptr);

    TComm* Comm() const { return FComm; }
    TPortWatch* PortWatch() const { return FPortWatch; }
    // How the send field's lines go out.
    TSendOptions* SendOptions() const { return FSendOptions; }
    const TServices& Services() const { return FServices; }

    TDisplayMode Mode() const { return FMode; }
    void SetMode(TDisplayMode Value);
    bool Echo() const { return FEcho; }
    void SetEcho(bool Value);
    // The capture log's file; empty while nothing is captured. A new name, or none, forgets the
    // failure of the capture before.
    const QString& LogFileName() const { return FLogFileName; }
    void SetLogFileName(const QString& Value);
    bool Logging() const { return !FLogFileName.isEmpty(); }
    // While the log's blocks cannot be written: the message of the failure; else empty.
    const QString& LogError() const { return FLogError; }

    // None of them is owned; each stays until replaced or unsubscribed.
    void SetTaker(TTakingSubscriber* Taker) { FTaker = Taker; }
    void SetScreen(TReceiveSubscriber* Screen) { FScreen = Screen; }
    void Subscribe(TReceiveSubscriber* Subscriber);
    void Unsubscribe(TReceiveSubscriber* Subscriber);

    // True while a received block is being taken and published.
    bool RxBusy() const { return FRxBusy; }
    void SetRxBusy(bool Value) { FRxBusy = Value; }

    // Takes the port's next received block and publishes it; false when none waited (the log
    // is then still opened, and its outcome given). While RxBusy, nothing: the block waits for
    // the next received-data event. The port counts its stream from each opening; the session
    // publishes it counted from its own start, so a stream offset names one byte for as long as
    // the session lasts, across closing and opening the port.
    bool Receive(TCaptureOutcome& Outcome);
    // Publishes Block. Outcome: the capture log's failure when it is the first of a run of
    // failures, so that a log failing with every block is reported once; else done.
    TCaptureOutcome Publish(const TReceivedBlock& Block);

signals:
    void ModeChanged();
    void EchoChanged();
    // The log's file or its failure changed.
    void LogChanged();

private:
    TCaptureOutcome Capture(const QByteArray& Bytes);
    // What the port's offset Position is in the session's stream.
    qint64 SessionPosition(qint64 Position, int Size);

    const TServices FServices;
    TComm* FComm;
    TPortWatch* FPortWatch;
    TSendOptions* FSendOptions;
    TDisplayMode FMode = TDisplayMode::Ascii;
    bool FEcho = false;
    bool FRxBusy = false;
    QString FLogFileName;
    QString FLogError;
    TTakingSubscriber* FTaker = nullptr;
    TReceiveSubscriber* FScreen = nullptr;
    std::vector<TReceiveSubscriber*> FSubscribers;
    // Added to the port's offsets; where the last published block ended.
    qint64 FStreamBase = 0;
    qint64 FStreamEnd = 0;
};
