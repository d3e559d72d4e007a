// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/CaptureLog.h"

#include "base/FileNameBytes.h"
#include "base/InOutError.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Writes all of Data; 0 when done, else the errno of the failure. Bytes written before a
// failure stay in the file (the caller cuts them off).
int WriteAll(int Fd, const QByteArray& Data)
{
    const char* Next = Data.constData();
    qsizetype Left = Data.size();
    while (Left > 0) {
        const ssize_t Done = write(Fd, Next, size_t(Left));
        if (Done < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // A file that takes nothing would otherwise be asked for ever.
        if (Done == 0)
            return ENOSPC;
        Next += Done;
        Left -= Done;
    }
    return 0;
}

} // namespace

QString CaptureFailure(const TCaptureOutcome& Outcome, const QString& FileName)
{
    if (Outcome.ok())
        return QString();
    const TSysError& Error = Outcome.error();
    const QString What = Error.Is(CaptureStep::Open)    ? QStringLiteral("Nie można otworzyć pliku")
                         : Error.Is(CaptureStep::Close) ? QStringLiteral("Nie można zamknąć pliku")
                                                        : QStringLiteral("Nie można zapisać pliku");
    return EInOutError(What, FileName, Error.Code).Message();
}

TCaptureOutcome AppendToCapture(const QString& FileName, const QByteArray& Data)
{
    // The name goes to the system as it stands: O_APPEND never truncates and always writes at
    // the end, also when another program extends the file meanwhile. O_NONBLOCK changes nothing
    // for a file, but a named pipe without a reader is refused instead of stopping the window.
    const QByteArray Path = FileNameBytes(FileName);
    int Fd;
    do
        Fd = ::open(Path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                      0666);
    while (Fd < 0 && errno == EINTR);
    if (Fd < 0)
        return LastSysError(CaptureStep::Open);
    const off_t Before = ::lseek(Fd, 0, SEEK_END);
    const int WriteError = WriteAll(Fd, Data);
    if (WriteError != 0 && Before >= 0) {
        int Cut;
        do
            Cut = ::ftruncate(Fd, Before);
        while (Cut != 0 && errno == EINTR);
    }
    // Not retried: on Linux the descriptor is gone even when close reports a failure, which may
    // be a write that a network file system could not finish.
    const int CloseError = ::close(Fd) == 0 ? 0 : errno;
    if (WriteError != 0)
        return TSysError{WriteError, CaptureStep::Write};
    if (CloseError != 0)
        return TSysError{CloseError, CaptureStep::Close};
    return {};
}
