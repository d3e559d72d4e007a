// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// SIGTERM as an event of the main thread: the handler only writes a byte to a pipe (all it may
// safely do), and the event loop reads it and reports. One at a time in a process; while it lives
// SIGTERM no longer ends the process at once, and it restores the default when it goes.
#include <QObject>

class QSocketNotifier;

class TTerminationSignal : public QObject {
    Q_OBJECT
public:
    explicit TTerminationSignal(QObject* Parent = nullptr);
    ~TTerminationSignal() override;
    // False where the pipe or the handler could not be set up: SIGTERM then ends the process as
    // by default.
    bool Active() const { return FNotifier != nullptr; }

signals:
    void Received();

private:
    void Take();

    int FRead = -1;
    QSocketNotifier* FNotifier = nullptr;
};
