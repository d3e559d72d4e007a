// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Coming back after an unplug: when the port's device is lost, the watch closes the port, watches
// the lost device's path and opens the port again, with the same parameters, once the device is
// back; a lost connection is tried again after pauses that double from 1 s up to 30 s. A port
// command of the user's ends it (End). What comes back must be the lost device: a pty named by
// its number is never taken again (the number goes to any program), a node that another program
// holds is left to it until it lets go, and an adapter is known by its ids and where it is plugged
// in, not by its name. No box: the user may be away from the bench. The note (the window's title)
// says what happened and when.
#include "serial/CommInt.h"
#include "serial/posix/Adapters.h"
#include "system/PathTrace.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

class TPathWatch;

class TPortWatch : public QObject {
    Q_OBJECT
public:
    // The adapters and devices present are looked for under Roots.
    TPortWatch(TComm* Comm, const TDeviceRoots& Roots, QObject* Parent = nullptr);
    ~TPortWatch() override;

    // The port's device went away (the port's OnDeviceLost): the port is closed, and the watch
    // or the tries begin. What waited to go out is dropped by the close.
    void DeviceLost();
    // A port command of the user's: no more watching or tries, and no note. The path watches go
    // later: one may be delivering its signal.
    void End();
    // The port opened, closed or is connecting: reads which adapter an open port is (once per
    // opening, not at every refresh), and names an open network port in the note while nothing
    // else is to be said.
    void PortChanged();

    // The adapter of the port as it was last opened: what a lost port waits for.
    const TAdapter& Adapter() const { return FAdapter; }
    // "Com1 (tcp://host:2323)".
    QString NetPortName() const;
    // What the window's title says after the program's name; empty: nothing.
    const QString& Note() const { return FNote; }

    // The watch of the lost device's path, and beside it, where the lost device was an adapter
    // that can be told from others, the folder of device nodes, where it may come back under
    // another name; null while there is none.
    TPathWatch* PathWatch() const { return FPathWatch.get(); }
    TPathWatch* AdapterWatch() const { return FAdapterWatch.get(); }
    // A lost connection is tried again when ReconnectTimer runs out.
    bool Reconnecting() const { return FReconnecting; }
    const QTimer* ReconnectTimer() const { return &FReconnectTimer; }

signals:
    // The port was closed for the loss of its device or its connection.
    void Lost();
    // The port is open: a connection that Open started stands, or the watch opened it again.
    void Opened();
    // A try of a lost connection began (the port is connecting) or failed (it is closed).
    void Tried();
    void NoteChanged();
    // A step of the watch failed unexpectedly: the message of its error.
    void Failed(const QString& Message);

private:
    void Watch(const QString& Path);
    // Something changed where the device lives: opens the port where its device is back.
    void Look();
    void NetLost();
    void ReconnectTick();
    void RetryFailed();
    void NetConnected();
    void EndReconnect();
    void ReadAdapter();
    // The note of a port that waits for its device, with Why it has not opened yet (another
    // program holds the device, another adapter came); empty: nothing came.
    void NoteWaiting(const QString& Why);
    void SetNote(const QString& Text);
    bool NetworkOpen() const;
    // What the port's name stands for now.
    QString NamedPath() const;
    // Runs Step; what it throws is reported by Failed.
    template <typename F>
    void Run(F&& Step);

    TComm* FComm;
    const TDeviceRoots FRoots;
    std::unique_ptr<TPathWatch> FPathWatch;
    std::unique_ptr<TPathWatch> FAdapterWatch;
    TAdapter FAdapter;
    // The opening FAdapter was read for.
    quint64 FAdapterOpens = 0;
    // Where the lost port's path led when the device went, for telling a return from what merely
    // stayed there.
    TPathTrace FLostTrace;
    // "Com1: utracono urządzenie o ...", the start of the note while the port waits.
    QString FLostNote;
    QString FNote;
    // The note names the open network port, and nothing else.
    bool FNetNoteShown = false;
    QTimer FReconnectTimer;
    int FReconnectDelayS = 1;
    bool FReconnecting = false;
};
