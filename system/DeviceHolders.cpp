// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/DeviceHolders.h"

#include "system/ProcessFiles.h"
#include "system/PtyMaster.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Named for a person; the rest are counted.
constexpr int NamedHolders = 3;

// The command name of a process: read without waiting, one short line.
QString CommandName(const QByteArray& Process)
{
    const int Fd = open((Process + "/comm").constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // The process may have ended since /proc was listed. Its name then stays empty, but the holder
    // is still reported.
    if (Fd < 0)
        return QString();
    char Buffer[64];
    ssize_t Got;
    do
        Got = read(Fd, Buffer, sizeof Buffer);
    while (Got < 0 && errno == EINTR);
    close(Fd);
    // The kernel ends the name with a newline, which trimmed() takes off: "socat\n" gives "socat".
    return Got > 0 ? QString::fromUtf8(Buffer, int(Got)).trimmed() : QString();
}

// True when one of the process's descriptors is the file Target, Node. A name alone is not enough:
// a process of another mount namespace may hold another file under the same name (its own
// /dev/pts/3 is not ours).
bool Holds(const QByteArray& Process, const QByteArray& Target, const struct stat& Node)
{
    return AnyDescriptor(Process, [&](const QByteArray& Name, const QByteArray& Link) {
        struct stat Held {};
        return Link == Target && stat((Process + "/fd/" + Name).constData(), &Held) == 0 &&
               Held.st_dev == Node.st_dev && Held.st_ino == Node.st_ino;
    });
}

} // namespace

QList<THolder> DeviceHolders(const QString& Path)
{
    const QString Real = QFileInfo(Path).canonicalFilePath();
    if (Real.isEmpty())
        return {};
    const QByteArray Target = QFile::encodeName(Real);
    struct stat Node {};
    if (stat(Target.constData(), &Node) != 0)
        return {};
    QList<THolder> Holders;
    DIR* Processes = opendir("/proc");
    if (!Processes)
        return {};
    while (const dirent* Entry = readdir(Processes)) {
        bool Number = false;
        const int Pid = QByteArray(Entry->d_name).toInt(&Number);
        if (!Number || Pid <= 0)
            continue;
        const QByteArray Process = QByteArray("/proc/") + Entry->d_name;
        if (Holds(Process, Target, Node))
            Holders.append({Pid, CommandName(Process)});
    }
    closedir(Processes);
    std::sort(Holders.begin(), Holders.end(), [](const THolder& A, const THolder& B) { return A.Pid < B.Pid; });
    return Holders;
}

QList<THolder> OtherHolders(const QString& Path)
{
    // Where Path is no pty this is -1, HoldsPtyMaster is false for every process, and only this
    // process is left out.
    const int Pty = PtyNumber(Path);
    QList<THolder> Others;
    for (const THolder& Holder : DeviceHolders(Path))
        if (Holder.Pid != getpid() && !HoldsPtyMaster(Holder.Pid, Pty))
            Others.append(Holder);
    return Others;
}

QString HolderNames(const QList<THolder>& Holders)
{
    QStringList Named;
    for (int I = 0; I < Holders.size() && I < NamedHolders; ++I)
        Named << QStringLiteral("%1 (PID %2)").arg(Holders[I].Program).arg(Holders[I].Pid);
    QString Names = Named.join(QStringLiteral(", "));
    if (Holders.size() > NamedHolders)
        Names += QStringLiteral(" i %1 inne").arg(Holders.size() - NamedHolders);
    return Names;
}
