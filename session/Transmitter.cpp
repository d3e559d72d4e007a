// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/Transmitter.h"

#include "serial/CommInt.h"

#include <exception>

TTransmitter::TTransmitter(TCustomComm* Comm, QObject* Parent) : QObject(Parent), FComm(Comm)
{
    // A pause counts ticks; the timer is started again for each, so that only a pause wakes the
    // program, and a tick never comes early (a coarse timer may fire up to 5 % before its time).
    FPause.setSingleShot(true);
    FPause.setInterval(TSendStep::TickMs);
    FPause.setTimerType(Qt::PreciseTimer);
    connect(&FPause, &QTimer::timeout, this, &TTransmitter::Tick);
    FSleep.setSingleShot(true);
    FSleep.setTimerType(Qt::PreciseTimer);
    connect(&FSleep, &QTimer::timeout, this, &TTransmitter::PlayOn);
    // A waiting job (a file) goes on as the port takes what was queued: no timer, no polling.
    connect(FComm, &TCustomComm::HandedOver, this, [this] { Resume(); });
    connect(FComm, &TCustomComm::OutputDrained, this, [this] { Resume(); });
}

TTransmitter::~TTransmitter() = default;

TTransmitter::TSent TTransmitter::SendChar(uint8_t Value)
{
    if (!FComm->IsOpen() || FClosing)
        return PortClosed;
    // A far end that does not read fills the port's output queue; what does not fit is refused
    // rather than waited for, so the event loop never stops on the line.
    if (FComm->OutputRoom() < 1) {
        emit Refused();
        return NoRoom;
    }
    FComm->Write(&Value, 1);
    emit CharSent(Value);
    return Sent;
}

TTransmitter::TSent TTransmitter::SendText(const QByteArray& Text)
{
    return Put(Text, true);
}

TTransmitter::TSent TTransmitter::Put(const QByteArray& Text, bool Echo)
{
    if (!FComm->IsOpen() || FClosing)
        return PortClosed;
    if (FComm->OutputRoom() < Text.size()) {
        emit Refused();
        return NoRoom;
    }
    FComm->Write(Text.constData(), int(Text.size()));
    if (Echo)
        emit TextSent(Text);
    return Sent;
}

bool TTransmitter::Submit(std::unique_ptr<TSendJob> Job)
{
    if (FJob)
        return false;
    FJob = std::move(Job);
    FStartedOpen = FComm->IsOpen();
    FOpens = FComm->Opens();
    emit JobStarted();
    try {
        Play();
    } catch (...) {
        EndJob();
        throw;
    }
    return true;
}

void TTransmitter::Resume()
{
    if (!FWaiting)
        return;
    FWaiting = false;
    PlayOn();
}

bool TTransmitter::Abort()
{
    if (!FJob)
        return false;
    EndJob();
    return true;
}

// A file's job is not held by a modal window as a macro's pause is: a protocol's far end would
// not wait for it.
void TTransmitter::PlayOn()
{
    if (!FJob)
        return;
    try {
        Play();
    } catch (const std::exception& E) {
        EndJob();
        emit Failed(QString::fromUtf8(E.what()));
    }
}

void TTransmitter::Release()
{
    if ((!FDue && !FResumePending) || (FHold && FHold()))
        return;
    FResumePending = false;
    FPause.stop();
    Continue();
}

// A closed port, or one closed and opened again (perhaps on another device): the rest of the job
// would go where it was not meant to.
bool TTransmitter::PortGone() const
{
    return FComm->Opens() != FOpens || (FStartedOpen && !FComm->IsOpen());
}

void TTransmitter::Play()
{
    while (FJob) {
        if (PortGone()) {
            EndJob();
            return;
        }
        const TSendStep Step = FJob->Next();
        switch (Step.Kind) {
        case TSendStep::End:
            EndJob();
            return;
        case TSendStep::Send:
            // A step that does not fit ends the job: what follows it would arrive without it.
            if (Put(Step.Bytes, FJob->Echoed()) == NoRoom) {
                EndJob();
                return;
            }
            break;
        case TSendStep::Pause:
            if (Step.Ticks <= 0)
                break;
            FPauseTicks = Step.Ticks;
            FPause.start();
            return;
        case TSendStep::Wait:
            FWaiting = true;
            return;
        case TSendStep::Sleep:
            if (Step.Ms <= 0)
                break;
            FSleep.start(Step.Ms);
            return;
        }
    }
}

void TTransmitter::Tick()
{
    if (!FJob)
        return;
    // A pause does not outlast its port.
    if (PortGone()) {
        EndJob();
        return;
    }
    if (FPauseTicks > 0 && --FPauseTicks > 0) {
        FPause.start();
        return;
    }
    // The job goes on once the last tick has been dispatched to all who count ticks.
    if (FResumePending)
        return;
    FResumePending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!FResumePending)
                return;
            FResumePending = false;
            Continue();
        },
        Qt::QueuedConnection);
}

void TTransmitter::Continue()
{
    if (!FJob)
        return;
    if (FHold && FHold()) {
        // Looked at again each tick, in case no Release comes when the modal window closes.
        FDue = true;
        FPause.start();
        return;
    }
    FDue = false;
    try {
        Play();
    } catch (const std::exception& E) {
        EndJob();
        emit Failed(QString::fromUtf8(E.what()));
    }
}

void TTransmitter::EndJob()
{
    FPause.stop();
    FSleep.stop();
    FWaiting = false;
    FPauseTicks = 0;
    FDue = false;
    FResumePending = false;
    FJob.reset();
    emit JobEnded();
}
