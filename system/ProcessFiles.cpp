// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/ProcessFiles.h"

#include <climits>
#include <dirent.h>
#include <unistd.h>

// Walks the fd folder of one process, reads its entries as links and hands each name and link text
// to the caller's Match, stopping at the first that Match accepts.
bool AnyDescriptor(const QByteArray& Process,
                   const std::function<bool(const QByteArray& Name, const QByteArray& Link)>& Match)
{
    const QByteArray Folder = Process + "/fd";
    DIR* Fds = opendir(Folder.constData());
    if (!Fds)
        return false;
    bool Found = false;
    char Link[PATH_MAX];
    while (!Found) {
        const dirent* Entry = readdir(Fds);
        if (!Entry)
            break;
        if (Entry->d_name[0] == '.')
            continue;
        const QByteArray Name(Entry->d_name);
        const ssize_t Length = readlink((Folder + '/' + Name).constData(), Link, sizeof Link);
        // fromRawData copies nothing: the array points into Link, which the next readlink
        // overwrites, so Match has to copy whatever it keeps.
        if (Length > 0)
            Found = Match(Name, QByteArray::fromRawData(Link, int(Length)));
    }
    closedir(Fds);
    return Found;
}
