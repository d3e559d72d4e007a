// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The processes that hold a file open, found among the open files of /proc/*/fd. Only the
// processes whose descriptors this user may see are found.
#include <QList>
#include <QString>

struct THolder {
    int Pid = 0;
    QString Program; // the process's command name (/proc/<pid>/comm)
};

// The holders of Path (links resolved), by process id.
QList<THolder> DeviceHolders(const QString& Path);
// The holders of Path other than this process and the maker of a pty, which holds its slave side
// only to keep the line up for whoever opens it (socat does).
QList<THolder> OtherHolders(const QString& Path);
// "cat (PID 4242), minicom (PID 4243) i 2 inne": the first few holders named, the rest counted.
QString HolderNames(const QList<THolder>& Holders);
