// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The lines sent from the send field, oldest first, and their file: one line a line, in UTF-8,
// LF after each. The file is private to its owner (mode 0600) and replaced whole at every save.
#include "base/SysResult.h"
#include "storage/PlainFile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class TLineHistory {
public:
    static constexpr int Capacity = 500;

    const QStringList& Lines() const { return FLines; }
    // Appends Line unless it is empty or the same as the newest; the oldest go past Capacity.
    void Add(const QString& Line);
    void Clear() { FLines.clear(); }

    // The index of the newest line before From that starts with Start; -1 when there is none.
    // From may be Lines().size() (below the newest).
    int Older(int From, const QString& Start) const;
    // The index of the oldest line after From that starts with Start; -1 when there is none.
    int Newer(int From, const QString& Start) const;

    // Takes the lines of the file at Path in place of those held (a missing file gives none);
    // what went wrong is in the outcome, and the lines held then stay.
    TPlainRead Load(const QByteArray& Path);
    // Done when the file holds the lines; on a failure the file is as it was.
    TSysResult<void> Save(const QByteArray& Path) const;
    // Deletes the file; done when it is gone (or was not there).
    static TSysResult<void> Remove(const QByteArray& Path);

private:
    QStringList FLines;
};
