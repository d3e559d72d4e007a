// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/TransferProtocol.h"

#include "session/XmodemPacket.h"

// Holds what the protocols share: a single-shot timer, the count of repeats and an ending that
// happens once. Cancel, Fail and too many repeats all lead to Finish, where only the first call
// has effect.
TTransferProtocol::TTransferProtocol(QObject* Parent) : QObject(Parent)
{
    FTimer.setSingleShot(true);
    connect(&FTimer, &QTimer::timeout, this, [this] {
        if (!FDone)
            TimedOut();
    });
}

void TTransferProtocol::Cancel()
{
    Abandon(QStringLiteral("Przerwano."));
}

void TTransferProtocol::Abandon(const QString& Message)
{
    if (FDone)
        return;
    // Sent before Finish, whose signal makes the owner close its stream.
    Send(Xmodem::CancelSequence());
    Finish(false, Message);
}

void TTransferProtocol::Finish(bool Ok, const QString& Message)
{
    if (FDone)
        return;
    FDone = true;
    FTimer.stop();
    if (!Ok)
        Discard();
    emit Progress();
    emit Finished(Ok, Message);
}

void TTransferProtocol::Expect(int Ms, int SentBytes)
{
    FTimer.start(Ms + (LineMs && SentBytes > 0 ? LineMs(SentBytes) : 0));
}

bool TTransferProtocol::Retry()
{
    ++FState.Retries;
    emit Progress();
    // The tenth repeat in a row still passes; the eleventh abandons.
    if (++FTries <= MaxRetries)
        return true;
    Abandon(QStringLiteral("Zbyt wiele powtórzeń."));
    return false;
}

bool TTransferProtocol::FarEndCancelled(char Byte)
{
    // Kept between calls, so a pair split over two blocks still counts.
    FCans = Byte == Xmodem::CAN ? FCans + 1 : 0;
    if (FCans < 2)
        return false;
    Finish(false, QStringLiteral("Druga strona przerwała transmisję."));
    return true;
}
