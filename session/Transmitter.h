// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Everything the console sends goes through here and through the port's one output queue, in the
// order it was handed in: a typed key or a text at once, a job (a macro) step by step. A job's
// pause is counted down by a timer that runs only then, so the event loop goes on meanwhile (keys
// typed in a pause go out at once, behind the job's bytes already queued) and an idle program
// never wakes. One job plays at a time; a job belongs to the port it started on.
#include "session/SendJob.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>

class TCustomComm;

class TTransmitter : public QObject {
    Q_OBJECT
public:
    explicit TTransmitter(TCustomComm* Comm, QObject* Parent = nullptr);
    ~TTransmitter() override;

    enum TSent { Sent, PortClosed, NoRoom };
    // Writes the bytes in one write when the port is open and its output queue has room for them
    // all (else the Refused signal, and nothing goes out). ECommError of a write the system
    // refuses passes through.
    TSent SendChar(uint8_t Value);
    TSent SendText(const QByteArray& Text);

    // Starts Job and plays it up to its first pause. False, and nothing done, while another job
    // plays. A write error of the steps played now ends the job and passes through; one in a
    // later step ends it and is reported by Failed.
    bool Submit(std::unique_ptr<TSendJob> Job);
    // A job plays (it may be in a pause).
    bool MacroRunning() const { return FJob != nullptr; }
    // A job that waits (a Wait step) is asked for its next step now.
    void Resume();
    // Ends the job that plays, with nothing more of it sent; false when none played.
    bool Abort();
    // Ticks left of the job's current pause; 0 outside one, and once its time is up.
    int PauseTicks() const { return FPauseTicks; }
    // Ticks only during a pause (and while a pause whose time is up is held).
    const QTimer* PauseTimer() const { return &FPause; }

    // While Hold says so (a modal window is open), a pause whose time is up waits, looking again
    // every tick; Release ends such a pause at once when Hold no longer holds.
    void SetHold(std::function<bool()> Hold) { FHold = std::move(Hold); }
    void Release();

    // While the port closes (what was queued drains), nothing more is sent: sends are answered
    // as with the port closed, and a job's sends go nowhere.
    void SetClosing(bool Value) { FClosing = Value; }
    bool Closing() const { return FClosing; }

signals:
    // The bytes went to the port: one typed byte, or a block (a text, a job's step). For echo.
    void CharSent(uint8_t Value);
    void TextSent(const QByteArray& Text);
    // Bytes refused for want of room in the output queue.
    void Refused();
    void JobStarted();
    void JobEnded();
    // A later step of the job failed (the job has ended): the message of its error.
    void Failed(const QString& Message);

private:
    void Play();
    void Tick();
    // The pause is over (or held): the job goes on, or waits for its modal window.
    void Continue();
    void EndJob();
    bool PortGone() const;
    TSent Put(const QByteArray& Text, bool Echo);
    // Plays on after a Wait or Sleep: a write error ends the job and is reported by Failed.
    void PlayOn();

    TCustomComm* FComm;
    std::unique_ptr<TSendJob> FJob;
    QTimer FPause;
    int FPauseTicks = 0;
    // A Sleep step's time.
    QTimer FSleep;
    // The job waits for the port's progress or for Resume.
    bool FWaiting = false;
    // The pause's time is up, but Hold held it.
    bool FDue = false;
    // The last tick of a pause has queued the job's next steps.
    bool FResumePending = false;
    std::function<bool()> FHold;
    // The port the job started on.
    bool FStartedOpen = false;
    bool FClosing = false;
    quint64 FOpens = 0;
};
