// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading and rewriting the program's own small text files (settings, macros), given by their
// file-system bytes. Only a regular file of bounded size is read, and it is opened without
// blocking, so a named pipe, a device or a huge file can neither stall nor swamp the window.
#include "base/SysResult.h"

#include <QByteArray>
#include <QString>

// A real settings or macro file is a few hundred bytes.
constexpr qint64 PlainFileLimit = 1024 * 1024;

struct TPlainRead {
    enum TOutcome { Read, Missing, NotRegular, TooLarge, Failed };
    TOutcome Outcome = Missing;
    QByteArray Content;
    int Error = 0; // errno, for Failed
    // Why the file was refused, in words for the user; empty for Read and Missing.
    QString Reason() const;
};

// A missing file (or folder on the way) is Missing, not a failure.
TPlainRead ReadPlainFile(const QByteArray& Path);

// Puts Content in the file at Path (through a symbolic link, in the file it leads to, which is
// made when it is missing). Normally the content goes to a temporary file beside it that is
// renamed over the old one, so a crash never leaves half a file; temporaries that an earlier, killed save left behind go.
// A file that is a hard link or another owner's, or one whose folder refuses new files, is
// rewritten in place and synced instead, so it keeps its inode, its owner and its links. A file
// that may not be written is refused before anything changes.
TSysResult<void> WritePlainFile(const QByteArray& Path, const QByteArray& Content);
// Puts Content in the file at Path as a new file of mode 0600, readable by its owner only: always
// through a temporary renamed over the old file, never in place, so the file is the old one or the
// new one whole.
TSysResult<void> WritePrivateFile(const QByteArray& Path, const QByteArray& Content);
