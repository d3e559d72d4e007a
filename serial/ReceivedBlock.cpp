// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/ReceivedBlock.h"

#include <algorithm>

// Cuts blocks without losing the time of each read. A read has no stored length: it ends at the
// next mark or the block's end, so N must be below ReadCount().
QByteArray TReceivedBlock::ReadBytes(int N) const
{
    const int End = N + 1 < ReadCount() ? Reads[N + 1].Offset : Size();
    return Bytes.mid(Reads[N].Offset, End - Reads[N].Offset);
}

TReceivedBlock TReceivedBlock::After(int Count) const
{
    TReceivedBlock Rest;
    Count = std::clamp(Count, 0, Size());
    Rest.Bytes = Bytes.mid(Count);
    Rest.Position = Position + Count;
    Rest.Errors = Errors;
    for (int N = 0; N < ReadCount(); ++N) {
        const int End = N + 1 < ReadCount() ? Reads[N + 1].Offset : Size();
        // With marks at 0 and 4, Count 6 drops the first read and moves the second to 0.
        if (End > Count)
            Rest.Reads.push_back({std::max(Reads[N].Offset - Count, 0), Reads[N].Time});
    }
    return Rest;
}
