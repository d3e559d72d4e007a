// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/FileTransfer.h"

#include "session/CloseDrain.h"
#include "session/ConsoleSession.h"
#include "session/JobProxy.h"
#include "session/StreamJob.h"
#include "session/Transmitter.h"
#include "session/XmodemReceiver.h"
#include "session/XmodemSender.h"

#include <algorithm>

// Runs one transfer at a time: a raw file job, or a protocol whose output is queued in a stream
// job. Either is submitted through a proxy, so the job stays owned here. FRunning covers the whole
// transfer, FJobPlaying only the transmitter's part. A raw send succeeds once its job is over and
// the port has handed over all its bytes; a protocol's transfer ends once the protocol has
// finished and its job is over.
TFileTransfer::TFileTransfer(TConsoleSession* Session, TTransmitter* Transmitter, QObject* Parent)
    : QObject(Parent), FSession(Session), FTransmitter(Transmitter)
{
    connect(FTransmitter, &TTransmitter::JobEnded, this, &TFileTransfer::JobEnded);
    connect(FSession->Comm(), &TCustomComm::HandedOver, this, &TFileTransfer::RawProgress);
}

TFileTransfer::~TFileTransfer()
{
    // The proxy points to a job owned here, so the job is aborted before the members go. With
    // FJobPlaying cleared first, a JobEnded arriving meanwhile does nothing.
    if (FJobPlaying && FTransmitter) {
        FJobPlaying = false;
        FTransmitter->Abort();
    }
    if (FSession) {
        FSession->SetTaker(nullptr);
        FSession->Comm()->SetPromptDelivery(false);
    }
}

QString TFileTransfer::CheckIdle() const
{
    if (FRunning || FTransmitter->MacroRunning())
        return QStringLiteral("Trwa inne wysyłanie.");
    if (!FSession->Comm()->IsOpen())
        return QStringLiteral("Port jest zamknięty.");
    return {};
}

QString TFileTransfer::SendRaw(const QString& FileName, TPacing Pacing)
{
    const QString Busy = CheckIdle();
    if (!Busy.isEmpty())
        return Busy;
    TComm* Comm = FSession->Comm();
    auto Job = std::make_unique<TFileSendJob>([Comm] { return Comm->OutputRoom(); }, Pacing);
    QString Error;
    if (!Job->Open(FileName, Error))
        return Error;
    // Replaced only after Open succeeded, so a file that cannot be opened leaves the last
    // transfer's state readable.
    FRaw = std::move(Job);
    FProtocol.reset();
    FLast = {};
    FHanded = 0;
    // Both flags are set before Submit: JobEnded ignores a job that ends while FJobPlaying is
    // false.
    FRunning = true;
    FJobPlaying = true;
    FClock.start();
    emit Progress();
    FTransmitter->Submit(std::make_unique<TJobProxy>(FRaw.get()));
    return {};
}

QString TFileTransfer::SendFile(const QString& FileName, TProtocolKind Kind)
{
    const QString Busy = CheckIdle();
    if (!Busy.isEmpty())
        return Busy;
    auto Sender = std::make_unique<TXmodemSender>(Kind);
    QString Error;
    if (!Sender->Open(FileName, Error))
        return Error;
    return StartProtocol(std::move(Sender));
}

QString TFileTransfer::ReceiveFile(const QString& Target, TProtocolKind Kind, bool Checksum)
{
    const QString Busy = CheckIdle();
    if (!Busy.isEmpty())
        return Busy;
    auto Receiver = std::make_unique<TXmodemReceiver>(Kind, Target);
    Receiver->SetChecksum(Checksum);
    // The member is looked up when the question comes; with no callback set the answer is no.
    Receiver->ReplaceExisting = [this](const QString& Path) { return ReplaceExisting && ReplaceExisting(Path); };
    return StartProtocol(std::move(Receiver));
}

QString TFileTransfer::StartProtocol(std::unique_ptr<TTransferProtocol> Protocol)
{
    TComm* Comm = FSession->Comm();
    FRaw.reset();
    FProtocol = std::move(Protocol);
    FStream = std::make_unique<TStreamJob>([Comm] { return Comm->OutputRoom(); });
    FProtocolDone = false;
    // DrainLimitMs includes the margin, which is taken off again: 960 bytes of 10 bits at 9600
    // baud give 3000 - 2000 = 1000 ms.
    FProtocol->LineMs = [Comm](int Bytes) {
        return int(DrainLimitMs(Bytes, BaudRateValues[Comm->BaudRate()], BitsPerChar(*Comm)) - DrainMarginMs);
    };
    connect(FProtocol.get(), &TTransferProtocol::Output, this, [this](const QByteArray& Bytes) {
        FStream->Append(Bytes);
        // The stream job may have answered Wait, and is asked again only after a Resume or the
        // port's progress.
        FTransmitter->Resume();
    });
    connect(FProtocol.get(), &TTransferProtocol::Progress, this, &TFileTransfer::Progress);
    connect(FProtocol.get(), &TTransferProtocol::Finished, this, &TFileTransfer::ProtocolFinished);
    FRunning = true;
    FJobPlaying = true;
    FClock.start();
    FSession->SetTaker(this);
    Comm->SetPromptDelivery(true);
    FTransmitter->Submit(std::make_unique<TJobProxy>(FStream.get()));
    emit Progress();
    // Started last, as its first output needs the stream and the submitted job, and the answers
    // need the taker.
    FProtocol->Start();
    return {};
}

int TFileTransfer::Offer(const TReceivedBlock& Block)
{
    if (!FProtocol || FProtocolDone)
        return 0;
    // The whole block counts as taken, even bytes behind the one that finished the protocol.
    FProtocol->Received(Block.Bytes);
    return Block.Size();
}

void TFileTransfer::Cancel()
{
    if (!FRunning)
        return;
    FSession->Comm()->DropOutput();
    if (FRaw) {
        FJobPlaying = false;
        FTransmitter->Abort();
        End(false, QStringLiteral("Przerwano."));
        return;
    }
    // Cleared before Cancel, because the cancel sequence goes out through this same stream.
    FStream->Clear();
    FProtocol->Cancel();
}

// The protocol's last bytes (an ACK, a cancel sequence) still go out; the line is the screen's
// again at once.
void TFileTransfer::ProtocolFinished(bool Ok, const QString& Message)
{
    FProtocolDone = true;
    FOk = Ok;
    FMessage = Message;
    FSession->SetTaker(nullptr);
    FSession->Comm()->SetPromptDelivery(false);
    FStream->Close();
    if (FJobPlaying)
        FTransmitter->Resume();
    // A job that ended earlier leaves the end to be done here. If Resume has just ended it,
    // JobEnded has called End already and this second call returns at once.
    if (!FJobPlaying)
        End(FOk, FMessage);
}

void TFileTransfer::JobEnded()
{
    if (!FJobPlaying)
        return;
    // Cleared before Fail, which comes back through ProtocolFinished and calls End there only when
    // no job is playing.
    FJobPlaying = false;
    if (FRaw) {
        CheckRawEnd();
        return;
    }
    if (!FProtocol)
        return;
    if (!FProtocolDone)
        // The job ends before the protocol only when the port has gone.
        FProtocol->Fail(QStringLiteral("Port został zamknięty."));
    else
        End(FOk, FMessage);
}

void TFileTransfer::RawProgress(qint64 Count)
{
    if (!FRunning || !FRaw)
        return;
    // The port's count may include keys typed between chunks, so it is capped: 880 handed over
    // plus 30 reported, with 900 read from the file, gives 900.
    FHanded = std::min(FHanded + Count, FRaw->Sent());
    emit Progress();
    if (!FJobPlaying)
        CheckRawEnd();
}

void TFileTransfer::CheckRawEnd()
{
    if (!FRaw->Error().isEmpty()) {
        End(false, FRaw->Error());
        return;
    }
    // A size of 0 means unknown or empty, so only a known size can show that the job ended short.
    if (!FSession->Comm()->IsOpen() || (FRaw->Size() > 0 && FRaw->Sent() < FRaw->Size())) {
        End(false, QStringLiteral("Port został zamknięty."));
        return;
    }
    // Otherwise bytes still wait in the port's queue, and RawProgress checks again with each
    // report. An empty file ends here at once.
    if (FHanded >= FRaw->Sent())
        End(true, QString());
}

void TFileTransfer::End(bool Ok, const QString& Message)
{
    if (!FRunning)
        return;
    // Cleared before Abort and the signals, so a nested call to End returns above.
    FRunning = false;
    if (FJobPlaying) {
        FJobPlaying = false;
        FTransmitter->Abort();
    }
    emit Progress();
    emit Finished(Ok, Message);
    // The protocol may be the sender of the signal that brought us here.
    if (FProtocol) {
        // Kept so that State still gives the final counts once the protocol is released.
        FLast = FProtocol->State();
        FProtocol.release()->deleteLater();
    }
    FStream.reset();
}

TTransferState TFileTransfer::State() const
{
    if (FProtocol)
        return FProtocol->State();
    if (!FRaw)
        return FLast;
    TTransferState State;
    State.Bytes = FHanded;
    State.Total = FRaw->Size();
    return State;
}
