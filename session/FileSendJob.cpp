// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/FileSendJob.h"

#include "base/InOutError.h"

#include <QFileInfo>
#include <algorithm>
#include <cerrno>

// Reads a file piece by piece as the transmitter asks for steps, each piece fitted to the room in
// the port's queue. Open must succeed before Next is called; a read failure during the send ends
// the job and leaves its reason in FError.
TFileSendJob::TFileSendJob(std::function<int()> Room, TPacing Pacing)
    : FRoom(std::move(Room)), FPacing(Pacing)
{
}

bool TFileSendJob::Open(const QString& FileName, QString& Error)
{
    const QFileInfo Info(FileName);
    if (Info.isDir()) {
        Error = QStringLiteral("%1 jest folderem.").arg(FileName);
        return false;
    }
    FFile.setFileName(FileName);
    // Cleared so that the reason given below is not left from an earlier call.
    errno = 0;
    if (!FFile.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        Error = QStringLiteral("Nie można odczytać pliku %1: %2").arg(FileName, ErrorReason(errno));
        return false;
    }
    // A device or a pipe has no size; what it gives is sent all the same.
    FSize = FFile.isSequential() ? 0 : FFile.size();
    return true;
}

TSendStep TFileSendJob::Next()
{
    if (FPendingMs > 0) {
        TSendStep Sleep{TSendStep::Sleep, {}, 0, FPendingMs};
        FPendingMs = 0;
        return Sleep;
    }
    // Unpaced with 5000 bytes of room, 904 may be read; at 4096 or less the job waits.
    const int Free = FRoom() - (FPacing.Paced() ? 0 : KeyRoom);
    if (Free <= 0)
        return TSendStep{TSendStep::Wait, {}, 0};
    const qint64 Want = FPacing.Paced() ? 1 : std::min(Free, ChunkBytes);
    QByteArray Chunk(int(Want), Qt::Uninitialized);
    errno = 0;
    const qint64 Read = FFile.read(Chunk.data(), Want);
    if (Read < 0) {
        FError = QStringLiteral("Nie można odczytać pliku %1: %2").arg(FFile.fileName(), ErrorReason(errno));
        return TSendStep{};
    }
    if (Read == 0)
        return TSendStep{};
    Chunk.truncate(int(Read));
    FSent += Read;
    // With ByteMs 5 and LineMs 100, a line feed is followed by 105 ms.
    if (FPacing.Paced())
        FPendingMs = FPacing.ByteMs + (Chunk.at(0) == '\n' ? FPacing.LineMs : 0);
    return TSendStep{TSendStep::Send, Chunk, 0};
}
