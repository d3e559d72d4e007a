// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/posix/DeviceAccess.h"

#include <QFile>
#include <cerrno>
#include <grp.h>
#include <sys/stat.h>
#include <vector>

namespace {

// The name of group Gid, or its number where the system knows no name.
QString GroupName(gid_t Gid)
{
    std::vector<char> Buffer(16384);
    group Entry;
    group* Found = nullptr;
    if (getgrgid_r(Gid, &Entry, Buffer.data(), Buffer.size(), &Found) == 0 && Found)
        return QString::fromLocal8Bit(Found->gr_name);
    return QString::number(Gid);
}

} // namespace

QString AccessDeniedLine(const QString& Path, int ErrorCode)
{
    if (ErrorCode != EACCES && ErrorCode != EPERM)
        return QString();
    struct stat Info;
    // A folder on the way that refuses the look-up, or a group that may not read and write the
    // device either, leaves nothing to advise but the device's name.
    if (stat(QFile::encodeName(Path).constData(), &Info) != 0 ||
        (Info.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP))
        return QStringLiteral("Brak dostępu do %1.").arg(Path);
    return QStringLiteral("Brak dostępu do %1: dodaj użytkownika do grupy %2 i zaloguj się ponownie.")
        .arg(Path, GroupName(Info.st_gid));
}
