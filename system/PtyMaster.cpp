// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/PtyMaster.h"

#include "system/ProcessFiles.h"

#include <QByteArray>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// The kernel's numbers for the slave sides of Unix 98 ptys: eight majors of 256 minors.
constexpr unsigned SlaveMajor = 136;
constexpr unsigned SlaveMajors = 8;

// The pty number in the fdinfo of a master's descriptor ("tty-index:\t5"), or -1.
int MasterNumber(const QByteArray& FdInfo)
{
    const int Fd = open(FdInfo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (Fd < 0)
        return -1;
    char Buffer[512];
    ssize_t Got;
    do
        Got = read(Fd, Buffer, sizeof Buffer);
    while (Got < 0 && errno == EINTR);
    close(Fd);
    if (Got <= 0)
        return -1;
    const QByteArray Text(Buffer, int(Got));
    const QByteArray Key("\ntty-index:");
    const int At = Text.indexOf(Key);
    if (At < 0)
        return -1;
    const int End = Text.indexOf('\n', At + Key.size());
    bool Number = false;
    const int Value = Text.mid(At + Key.size(), End < 0 ? -1 : End - At - Key.size()).trimmed().toInt(&Number);
    return Number ? Value : -1;
}

} // namespace

int PtyNumber(const QString& Path)
{
    struct stat Info {};
    if (stat(QFile::encodeName(Path).constData(), &Info) != 0 || !S_ISCHR(Info.st_mode))
        return -1;
    const unsigned Major = major(Info.st_rdev);
    if (Major < SlaveMajor || Major >= SlaveMajor + SlaveMajors)
        return -1;
    return int((Major - SlaveMajor) * 256 + minor(Info.st_rdev));
}

bool HoldsPtyMaster(int Pid, int Number)
{
    if (Number < 0)
        return false;
    const QByteArray Process = "/proc/" + QByteArray::number(Pid);
    // A master reads as /dev/ptmx or /dev/pts/ptmx.
    return AnyDescriptor(Process, [&](const QByteArray& Name, const QByteArray& Link) {
        return Link.endsWith("/ptmx") && MasterNumber(Process + "/fdinfo/" + Name) == Number;
    });
}
