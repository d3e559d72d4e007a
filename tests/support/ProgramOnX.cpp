// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ProgramOnX.h"

#include "support/XServer.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr int DeadlineMs = 30000;

} // namespace

bool PortHeld(const QString& Path)
{
    // O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the port from
    // becoming this process's controlling terminal.
    const int Fd = open(QFile::encodeName(Path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // EBUSY is how a tty in exclusive mode turns a second open away, so it counts as held; any
    // other failure, such as a missing path, reads as not held.
    if (Fd < 0)
        return errno == EBUSY;
    // A holder that left the port open to others still shows by its flock. LOCK_NB makes the try
    // return at once, and a lock won here goes with the close below.
    const bool Held = flock(Fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(Fd);
    return Held;
}

QString CopyProgram(const QString& Program, const QString& Folder)
{
    const QString Copy = Folder + QStringLiteral("/") + QFileInfo(Program).fileName();
    // QFile::copy does not overwrite, so a file of that name already in Folder gives the empty
    // result too.
    if (!QFile::copy(Program, Copy) ||
        !QFile::setPermissions(Copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return QString();
    return Copy;
}

QProcessEnvironment ProgramEnvironment(const TXServer& X, const QString& Runtime, const QString& Config)
{
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QStringLiteral("DISPLAY"), X.Display());
    Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    Env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Runtime);
    Env.insert(QStringLiteral("XDG_CONFIG_HOME"), Config);
    Env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return Env;
}

TAccessibilityBus::~TAccessibilityBus()
{
    FBus.kill();
    FBus.waitForFinished(DeadlineMs);
}

TAccessibilityBus::TStarted TAccessibilityBus::Start(QString& Why)
{
    QProcess Check;
    Check.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import pyatspi")});
    // The wait is tested first because a python3 that never started has no exit code to go by.
    if (!Check.waitForFinished(DeadlineMs) || Check.exitCode() != 0) {
        Why = QStringLiteral("python3-pyatspi is not installed");
        return CannotRun;
    }
    EndsWithTest(FBus);
    FBus.start(QStringLiteral("dbus-daemon"),
               {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!FBus.waitForStarted(DeadlineMs)) {
        Why = QStringLiteral("dbus-daemon cannot be run");
        return CannotRun;
    }
    // The wait also ends when the bus exits, so an early death does not use up the whole deadline;
    // the line read below is then empty and gives Failed.
    if (!WaitFor([&] { return FBus.waitForReadyRead(100) || FBus.canReadLine() || FBus.state() != QProcess::Running; })) {
        Why = QStringLiteral("the session bus gave no address");
        return Failed;
    }
    const QString Address = QString::fromUtf8(FBus.readLine()).trimmed();
    if (Address.isEmpty()) {
        Why = QStringLiteral("the session bus gave no address");
        return Failed;
    }
    // Set before the launch below, because dbus-send must reach this bus and not the one of the
    // user's session.
    FVariables.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), Address);
    FVariables.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    QProcess Launch;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    for (auto It = FVariables.cbegin(); It != FVariables.cend(); ++It)
        Env.insert(It.key(), It.value());
    Launch.setProcessEnvironment(Env);
    // Asking org.a11y.Bus for its address makes the session bus start that service. With
    // --print-reply dbus-send waits for the answer, so exit code 0 means the accessibility bus is
    // up.
    Launch.start(QStringLiteral("dbus-send"),
                 {QStringLiteral("--session"), QStringLiteral("--print-reply"), QStringLiteral("--dest=org.a11y.Bus"),
                  QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus.GetAddress")});
    if (!Launch.waitForFinished(DeadlineMs) || Launch.exitCode() != 0) {
        Why = QStringLiteral("the accessibility bus did not start: ") + QString::fromUtf8(Launch.readAllStandardError());
        return Failed;
    }
    return Started;
}
