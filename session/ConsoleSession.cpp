// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/ConsoleSession.h"

#include <QScopeGuard>
#include <algorithm>

TConsoleSession::TConsoleSession(const TServices& Services, QObject* Parent)
    : QObject(Parent), FServices(Services), FComm(new TComm(this)),
      FPortWatch(new TPortWatch(FComm, FServices.Roots, this)), FSendOptions(new TSendOptions(this))
{
    FComm->Clock = Services.Clock;
    FComm->DeviceFactory = Services.DeviceFactory;
}

void TConsoleSession::SetMode(TDisplayMode Value)
{
    if (Value == FMode)
        return;
    FMode = Value;
    emit ModeChanged();
}

void TConsoleSession::SetEcho(bool Value)
{
    if (Value == FEcho)
        return;
    FEcho = Value;
    emit EchoChanged();
}

void TConsoleSession::SetLogFileName(const QString& Value)
{
    if (Value == FLogFileName && FLogError.isEmpty())
        return;
    FLogFileName = Value;
    FLogError.clear();
    emit LogChanged();
}

void TConsoleSession::Subscribe(TReceiveSubscriber* Subscriber)
{
    if (Subscriber && std::find(FSubscribers.begin(), FSubscribers.end(), Subscriber) == FSubscribers.end())
        FSubscribers.push_back(Subscriber);
}

void TConsoleSession::Unsubscribe(TReceiveSubscriber* Subscriber)
{
    FSubscribers.erase(std::remove(FSubscribers.begin(), FSubscribers.end(), Subscriber), FSubscribers.end());
}

bool TConsoleSession::Receive(TCaptureOutcome& Outcome)
{
    Outcome = {};
    if (FRxBusy)
        return false;
    FRxBusy = true;
    const auto Done = qScopeGuard([this] { FRxBusy = false; });
    TReceivedBlock Block;
    if (!FComm->TakeReceived(Block)) {
        // Every received-data event appends its block to the log, an empty one too: the log is
        // opened, and made where it is missing, even when the bytes were taken before.
        Outcome = Capture(QByteArray());
        return false;
    }
    Block.Position = SessionPosition(Block.Position, Block.Size());
    Outcome = Publish(Block);
    return true;
}

qint64 TConsoleSession::SessionPosition(qint64 Position, int Size)
{
    // Only a new opening takes the port's count back.
    if (Position + FStreamBase < FStreamEnd)
        FStreamBase = FStreamEnd - Position;
    FStreamEnd = Position + FStreamBase + Size;
    return Position + FStreamBase;
}

TCaptureOutcome TConsoleSession::Publish(const TReceivedBlock& Block)
{
    const int Taken = FTaker ? std::clamp(FTaker->Offer(Block), 0, Block.Size()) : 0;
    if (Taken >= Block.Size())
        return {};
    const TReceivedBlock Rest = Taken > 0 ? Block.After(Taken) : Block;
    if (FScreen)
        FScreen->Received(Rest);
    const TCaptureOutcome Outcome = Capture(Rest.Bytes);
    // A subscriber may unsubscribe itself or another while it is called.
    const std::vector<TReceiveSubscriber*> Subscribers = FSubscribers;
    for (TReceiveSubscriber* Subscriber : Subscribers)
        if (std::find(FSubscribers.begin(), FSubscribers.end(), Subscriber) != FSubscribers.end())
            Subscriber->Received(Rest);
    return Outcome;
}

// A log that cannot be written fails with every block: the first failure of a run is returned,
// LogError tells that it lasts, and each block tries again.
TCaptureOutcome TConsoleSession::Capture(const QByteArray& Bytes)
{
    if (!Logging())
        return {};
    const TCaptureOutcome Outcome = AppendToCapture(FLogFileName, Bytes);
    if (!Outcome.ok()) {
        if (!FLogError.isEmpty())
            return {};
        FLogError = CaptureFailure(Outcome, FLogFileName);
        emit LogChanged();
        return Outcome;
    }
    if (!FLogError.isEmpty()) {
        FLogError.clear();
        emit LogChanged();
    }
    return Outcome;
}
