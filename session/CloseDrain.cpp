// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/CloseDrain.h"

#include "serial/CommInt.h"
#include "session/Transmitter.h"

#include <algorithm>
#include <limits>

namespace {
constexpr int DriverPollMs = 20;
} // namespace

// Start bit, data bits, parity and stop bits: 8 data bits, no parity and sb10 make 1 + 8 + 0 + 1 =
// 10. Every stop setting but sb10 counts as two, so the estimate errs on the long side.
int BitsPerChar(const TCustomComm& Comm)
{
    const int Parity = Comm.Parity() == paNone ? 0 : 1;
    const int Stop = Comm.Stopbits() == sb10 ? 1 : 2;
    return 1 + DataBitValues[Comm.Databits()] + Parity + Stop;
}

// One byte of 10 bits at 9600 baud gives (10000 + 9599) / 9600 = 2 ms, plus the margin. A rate of
// 0 gets the margin alone, as it cannot be divided by.
qint64 DrainLimitMs(qint64 Bytes, uint32_t Baud, int BitsPerChar)
{
    if (Baud == 0)
        return DrainMarginMs;
    const qint64 Bits = std::max<qint64>(Bytes, 0) * std::max(BitsPerChar, 1);
    // Rounded up: a byte on the line is never given less than its time.
    return (Bits * 1000 + Baud - 1) / Baud + DrainMarginMs;
}

TCloseDrain::TCloseDrain(TCustomComm* Comm, TTransmitter* Transmitter, QObject* Parent)
    : QObject(Parent), FComm(Comm), FTransmitter(Transmitter)
{
    FLimit.setSingleShot(true);
    FDriverPoll.setSingleShot(true);
    FDriverPoll.setInterval(DriverPollMs);
    connect(&FLimit, &QTimer::timeout, this, [this] { Finish(TimedOut); });
    connect(&FDriverPoll, &QTimer::timeout, this, &TCloseDrain::Check);
    connect(FComm, &TCustomComm::HandedOver, this, [this] {
        if (FRunning)
            Check();
    });
    connect(FComm, &TCustomComm::OutputDrained, this, [this] {
        if (FRunning)
            Check();
    });
}

qint64 TCloseDrain::Left() const
{
    return qint64(FComm->OutputQueued()) + FComm->DriverQueued();
}

void TCloseDrain::Start()
{
    if (FRunning)
        return;
    // Finished can be emitted before Start returns: here, or through Check when nothing is queued.
    if (!FComm->IsOpen()) {
        emit Finished(Delivered);
        return;
    }
    FRunning = true;
    FTransmitter->SetClosing(true);
    // Reckoned once, from what waits now; progress does not extend it.
    const qint64 Limit = DrainLimitMs(Left(), BaudRateValues[FComm->BaudRate()], BitsPerChar(*FComm));
    FLimit.start(int(std::min<qint64>(Limit, std::numeric_limits<int>::max())));
    Check();
}

void TCloseDrain::Stop()
{
    if (FRunning)
        Finish(Stopped);
}

void TCloseDrain::Abandon()
{
    if (FRunning)
        EndWait();
}

void TCloseDrain::Check()
{
    // Closed by someone else meanwhile: the wait ends without Finished.
    if (!FComm->IsOpen()) {
        EndWait();
        return;
    }
    const qint64 Rest = Left();
    if (Rest == 0) {
        Finish(Delivered);
        return;
    }
    emit Progress(Rest);
    // The port's queue reports its progress; only the driver's is looked at again.
    if (FComm->OutputQueued() == 0)
        FDriverPoll.start();
}

void TCloseDrain::Finish(TEnd End)
{
    // First, so that FRunning is already false if DropOutput or Close makes the port signal, and
    // Check is not entered again.
    EndWait();
    if (End != Delivered)
        FComm->DropOutput();
    FComm->Close();
    emit Finished(End);
}

void TCloseDrain::EndWait()
{
    FRunning = false;
    FLimit.stop();
    FDriverPoll.stop();
    FTransmitter->SetClosing(false);
}
