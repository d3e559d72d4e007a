// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the whole-program tests share: a copy of the program in a test's own folder (its settings
// file beside it), the environment it runs in on the test's X server, whether it holds a port,
// and a session bus with the accessibility bus for copies that a screen reader reads.
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

class TXServer;

// True while another process holds Path open as its serial port (the port's exclusive lock).
bool PortHeld(const QString& Path);

// Copies the program (Program) into Folder, runnable by its owner; the copy's path, or empty
// where it could not be copied.
QString CopyProgram(const QString& Program, const QString& Folder);

// The environment of a copy on X: its display, the xcb platform, the runtime folder Runtime (the
// instance marker's: copies with one folder see each other) and the config folder Config.
QProcessEnvironment ProgramEnvironment(const TXServer& X, const QString& Runtime, const QString& Config);

// A session bus of a test's own, with the accessibility bus started on it first: the program
// finds that bus at its start only. Stopped with the object.
class TAccessibilityBus {
public:
    enum TStarted { Started, CannotRun, Failed };
    TAccessibilityBus() = default;
    ~TAccessibilityBus();
    TAccessibilityBus(const TAccessibilityBus&) = delete;
    TAccessibilityBus& operator=(const TAccessibilityBus&) = delete;

    // CannotRun with the reason where pyatspi or dbus-daemon is missing here; Failed with what
    // went wrong.
    TStarted Start(QString& Why);
    // What a copy of the program and a probe need in their environment to reach the bus.
    const QMap<QString, QString>& Variables() const { return FVariables; }

private:
    QProcess FBus;
    QMap<QString, QString> FVariables;
};
