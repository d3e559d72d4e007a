// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A file's bytes sent raw as a job of the transmitter: read in chunks as the port's output queue
// takes them, so a file of any size is never held whole; a part of the queue is left free for the
// keys typed meanwhile, which go out between the chunks. Paced, it goes a byte at a time with a
// pause after every byte and a further one after every line feed.
#include "session/SendJob.h"

#include <QFile>
#include <QString>
#include <functional>

struct TPacing {
    // Milliseconds after every byte, and after every line (a byte 10) besides.
    int ByteMs = 0;
    int LineMs = 0;
    bool Paced() const { return ByteMs > 0 || LineMs > 0; }
};

class TFileSendJob : public TSendJob {
public:
    // Room gives the bytes the port's output queue takes now.
    TFileSendJob(std::function<int()> Room, TPacing Pacing);

    // Opens the file; the reason in Polish when it cannot be read.
    bool Open(const QString& FileName, QString& Error);
    qint64 Size() const { return FSize; }
    // Bytes handed to the transmitter so far.
    qint64 Sent() const { return FSent; }
    // Empty unless the file failed to read during the send.
    const QString& Error() const { return FError; }

    TSendStep Next() override;
    bool Echoed() const override { return false; }

    // Bytes of the queue kept for typed keys and lines, and the most read for one write.
    static constexpr int KeyRoom = 4096;
    static constexpr int ChunkBytes = 65536;

private:
    std::function<int()> FRoom;
    TPacing FPacing;
    QFile FFile;
    qint64 FSize = 0;
    qint64 FSent = 0;
    QString FError;
    // Paced: the pause after the byte just sent is still to come.
    int FPendingMs = 0;
};
