// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where a path led at one moment: each link on the way, known by its own inode and change time,
// and the node at its end, known by its inode and device number. Two traces of one path tell
// whether it leads anew: a link removed and made again is new whatever it points to (devpts gives
// a pty that comes back under its old number the old inode), while a node that stayed behind
// its unchanged links is the same node, also when it is a pty whose number the kernel gave to
// another program.
#include <QList>
#include <QString>
#include <sys/types.h>
#include <ctime>

class TPathTrace {
public:
    // The path as it is now, ending at the node of the open descriptor Fd where Fd >= 0 (the node
    // a port held, which may have lost its name already).
    static TPathTrace Take(const QString& Path, int Fd = -1);

    // True where the path names a pty (a node of devpts) with no link on the way.
    bool DirectPty() const { return FDirectPty; }
    // True where Now ends at a node, and a link on its way or the node differs from this trace.
    bool LeadsAnew(const TPathTrace& Now) const;

private:
    struct TLink {
        dev_t Device = 0;
        ino_t Inode = 0;
        timespec Changed{};
        bool operator==(const TLink& Other) const;
    };
    QList<TLink> FLinks;
    bool FNode = false;
    dev_t FDevice = 0;
    ino_t FInode = 0;
    dev_t FNumber = 0;
    bool FDirectPty = false;
};
