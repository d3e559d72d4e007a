// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one file transfer of a session: a raw send, or a protocol sending or receiving. Every byte
// goes out as a job of the transmitter; a protocol owns the line while it runs (it takes every
// received byte before the screen and the log). Progress counts what the port handed to the
// driver (raw) or what the far end acknowledged (a protocol).
#include "session/FileSendJob.h"
#include "session/ReceiveSubscriber.h"
#include "session/TransferProtocol.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <memory>

class TConsoleSession;
class TStreamJob;
class TTransmitter;

class TFileTransfer : public QObject, public TTakingSubscriber {
    Q_OBJECT
public:
    TFileTransfer(TConsoleSession* Session, TTransmitter* Transmitter, QObject* Parent = nullptr);
    ~TFileTransfer() override;

    bool Running() const { return FRunning; }
    // A protocol runs: typed keys, lines and macros must wait.
    bool OwnsLine() const { return FRunning && FProtocol != nullptr; }

    // Each starts a transfer and returns empty, or returns why it could not (in Polish).
    QString SendRaw(const QString& FileName, TPacing Pacing);
    QString SendFile(const QString& FileName, TProtocolKind Kind);
    // Target: the file (XMODEM), or the folder (YMODEM). Checksum asks for the 8-bit sum.
    QString ReceiveFile(const QString& Target, TProtocolKind Kind, bool Checksum = false);
    // Asked before a YMODEM file replaces one.
    std::function<bool(const QString& Path)> ReplaceExisting;

    // Stops at once: the program's queue and the driver's output are dropped, and a protocol
    // sends its cancel sequence.
    void Cancel();

    TTransferState State() const;
    qint64 ElapsedMs() const { return FClock.isValid() ? FClock.elapsed() : 0; }

    int Offer(const TReceivedBlock& Block) override;

signals:
    void Progress();
    void Finished(bool Ok, const QString& Message);

private:
    QString CheckIdle() const;
    QString StartProtocol(std::unique_ptr<TTransferProtocol> Protocol);
    void ProtocolFinished(bool Ok, const QString& Message);
    void JobEnded();
    void RawProgress(qint64 Count);
    // The raw send has handed all it read to the driver, or its job has ended short.
    void CheckRawEnd();
    void End(bool Ok, const QString& Message);

    // Either may go first when a window is torn down.
    QPointer<TConsoleSession> FSession;
    QPointer<TTransmitter> FTransmitter;
    bool FRunning = false;
    bool FJobPlaying = false;
    std::unique_ptr<TFileSendJob> FRaw;
    qint64 FHanded = 0;
    std::unique_ptr<TTransferProtocol> FProtocol;
    std::unique_ptr<TStreamJob> FStream;
    bool FProtocolDone = false;
    bool FOk = false;
    QString FMessage;
    // A protocol's state as it ended.
    TTransferState FLast;
    QElapsedTimer FClock;
};
