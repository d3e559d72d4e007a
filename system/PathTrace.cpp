// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/PathTrace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>

namespace {

// A chain of links longer than this is not followed further (the system stops at 40).
constexpr int MaxLinks = 8;

bool OnDevpts(const QString& Path, int Fd)
{
    struct statfs Info {};
    const int Result = Fd >= 0 ? fstatfs(Fd, &Info) : statfs(QFile::encodeName(Path).constData(), &Info);
    return Result == 0 && Info.f_type == DEVPTS_SUPER_MAGIC;
}

} // namespace

bool TPathTrace::TLink::operator==(const TLink& Other) const
{
    return Device == Other.Device && Inode == Other.Inode && Changed.tv_sec == Other.Changed.tv_sec
           && Changed.tv_nsec == Other.Changed.tv_nsec;
}

TPathTrace TPathTrace::Take(const QString& Path, int Fd)
{
    TPathTrace Trace;
    QString Next = QFileInfo(Path).absoluteFilePath();
    for (int Step = 0; Step < MaxLinks; ++Step) {
        struct stat Info {};
        if (lstat(QFile::encodeName(Next).constData(), &Info) != 0 || !S_ISLNK(Info.st_mode))
            break;
        Trace.FLinks.append({Info.st_dev, Info.st_ino, Info.st_ctim});
        const QString Target = QFile::symLinkTarget(Next);
        if (Target.isEmpty())
            break;
        Next = Target;
    }
    struct stat Node {};
    Trace.FNode = Fd >= 0 ? fstat(Fd, &Node) == 0 : stat(QFile::encodeName(Path).constData(), &Node) == 0;
    if (Trace.FNode) {
        Trace.FDevice = Node.st_dev;
        Trace.FInode = Node.st_ino;
        Trace.FNumber = Node.st_rdev;
    }
    // No link anywhere on the way, not even a folder's: the path is the pty's own name. (A lost
    // pty's node is gone already; its folder is not.)
    const QString Folder = QFileInfo(QDir::cleanPath(QFileInfo(Path).absoluteFilePath())).absolutePath();
    Trace.FDirectPty = Trace.FNode && Trace.FLinks.isEmpty() && QFileInfo(Folder).canonicalFilePath() == Folder
                       && OnDevpts(Folder, -1) && OnDevpts(Path, Fd);
    return Trace;
}

bool TPathTrace::LeadsAnew(const TPathTrace& Now) const
{
    if (!Now.FNode)
        return false;
    return Now.FLinks != FLinks || Now.FDevice != FDevice || Now.FInode != FInode || Now.FNumber != FNumber;
}
