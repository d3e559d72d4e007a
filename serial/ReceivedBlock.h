// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Received bytes as the event thread read them: each read keeps the time it was made, so a block
// gathered over several reads, or left waiting while the main thread was busy, still tells when
// each part arrived.
#include <QByteArray>
#include <cstdint>
#include <vector>

struct TReadMark {
    // Where the read's bytes start in the block.
    int Offset = 0;
    // When the read was made: the port's clock, ms since the epoch.
    qint64 Time = 0;
};

struct TReceivedBlock {
    QByteArray Bytes;
    // In order of Offset, the first at 0; a read's bytes run to the next mark's offset.
    std::vector<TReadMark> Reads;
    // Where Bytes start in everything received since the port was opened.
    qint64 Position = 0;
    // The line's error flags (CommError bits) counted while these bytes were read.
    uint32_t Errors = 0;

    int Size() const { return int(Bytes.size()); }
    int ReadCount() const { return int(Reads.size()); }
    // The bytes of read N (their time is Reads[N].Time).
    QByteArray ReadBytes(int N) const;
    // The block without its first Count bytes; the read they ended in keeps its time.
    TReceivedBlock After(int Count) const;
};
