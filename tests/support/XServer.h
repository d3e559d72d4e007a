// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A real X server for whole-program tests: an Xvfb of the test's own on a display it picks free,
// xdotool to send real key and mouse events through it, and an X connection of the test's own
// that reads the clipboard and takes pictures of windows.
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class TXServer {
public:
    TXServer() = default;
    ~TXServer();
    TXServer(const TXServer&) = delete;
    TXServer& operator=(const TXServer&) = delete;

    // Starts the server; false with the reason where no X server can be run here (a tool
    // missing, or the server does not come up).
    bool Start(QString& Why);
    // Connects to the started server and gives it the Polish key layout; false with the reason.
    bool Connect(QString& Why);
    // ":N"
    const QString& Display() const { return FDisplay; }

    // Runs xdotool with Args against this display; its output, or nothing when it failed.
    std::optional<QString> Xdo(const QStringList& Args) const;
    // The visible top-level windows of process Pid whose title matches the regular expression
    // Title ("" for any title), oldest first.
    QList<quint64> Windows(qint64 Pid, const QString& Title = QString()) const;
    // Gives Window the keyboard focus, then types the keys (xdotool key names) one after another.
    bool Keys(quint64 Window, const QStringList& Keys) const;

    // The text of the CLIPBOARD selection as its owner gives it; nothing while no one owns it.
    std::optional<QString> Clipboard();
    // A picture of Window as the server shows it.
    QImage Grab(quint64 Window);
    // Window's WM_CLASS: its instance name and class name.
    QStringList WmClass(quint64 Window);
    // The pictures of Window's _NET_WM_ICON, as ARGB images.
    QList<QImage> Icons(quint64 Window);

private:
    QProcess FServer;
    void* FConnection = nullptr;
    QString FDisplay;
};

// The process that Process starts is killed when the test's process ends, however it ends: a test
// that crashes leaves no server or program behind.
void EndsWithTest(QProcess& Process);

// Checks Condition every 50 ms (it may be costly: a process started, a file read) until it holds
// or TimeoutMs passes; true when it held.
bool WaitFor(const std::function<bool()>& Condition, int TimeoutMs = 30000);
