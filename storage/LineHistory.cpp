// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/LineHistory.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

// Holds sent lines in memory and carries them to and from disk. Loading passes each stored line
// through the same step as a newly sent one, so blanks and adjacent repeats drop out. A repeat
// further back is kept.
void TLineHistory::Add(const QString& Line)
{
    if (Line.isEmpty() || (!FLines.isEmpty() && FLines.last() == Line))
        return;
    FLines.append(Line);
    if (FLines.size() > Capacity)
        FLines.erase(FLines.begin(), FLines.begin() + (FLines.size() - Capacity));
}

int TLineHistory::Older(int From, const QString& Start) const
{
    // With three lines, a From of 3 or more starts at index 2, and 0 finds nothing. An empty Start
    // matches every line.
    for (int I = std::min<int>(From, int(FLines.size())) - 1; I >= 0; --I)
        if (FLines[I].startsWith(Start))
            return I;
    return -1;
}

int TLineHistory::Newer(int From, const QString& Start) const
{
    // Any negative From starts at the oldest line.
    for (int I = std::max(From + 1, 0); I < FLines.size(); ++I)
        if (FLines[I].startsWith(Start))
            return I;
    return -1;
}

TPlainRead TLineHistory::Load(const QByteArray& Path)
{
    TPlainRead Read = ReadPlainFile(Path);
    if (Read.Outcome != TPlainRead::Read && Read.Outcome != TPlainRead::Missing)
        return Read;
    // A missing file's empty content splits into one empty piece, which Add drops.
    FLines.clear();
    // A hand-edited file may end without a break, hold CR LF or blank lines; the limit holds too.
    for (const QByteArray& Line : Read.Content.split('\n'))
        Add(QString::fromUtf8(Line.endsWith('\r') ? Line.chopped(1) : Line));
    Read.Content.clear();
    return Read;
}

TSysResult<void> TLineHistory::Save(const QByteArray& Path) const
{
    QByteArray Content;
    for (const QString& Line : FLines)
        Content += Line.toUtf8() + '\n';
    // An empty history still writes a file, of zero bytes.
    return WritePrivateFile(Path, Content);
}

TSysResult<void> TLineHistory::Remove(const QByteArray& Path)
{
    if (::unlink(Path.constData()) != 0 && errno != ENOENT)
        return LastSysError("unlink");
    return {};
}
