// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Received blocks go to the screen and then to the capture log; the log command picks the file or
// stops the capture.
#include "console/main.h"

#include "dialogs/PlacesOpenDialog.h"
#include "base/FileNameBytes.h"
#include "base/InOutError.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QStatusBar>
#include <QScopeGuard>
#include <algorithm>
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

void TTermForm::Comm1RxChar(QObject*, int Count)
{
    if (RxBusy)
        return;
    RxBusy = true;
    const auto Done = qScopeGuard([] { RxBusy = false; });
    // What does not fit waits in the port for the next received-data event.
    QByteArray Block(std::max(Comm1->ReadBufSize(), 0), Qt::Uninitialized);
    const int Read = Comm1->Read(Block.data(), std::min(Count, int(Block.size())));
    // The component's contract allows -1 (a read time-out), though this port never gives it.
    if (Read < 0)
        return;
    Block.truncate(Read);
    DisplayBlock(Block, Comm1->ReadTime());
    // A log that cannot be written fails with every block: the first failure of a run is
    // reported, panel 5 shows that it lasts, and each block tries again.
    try {
        AppendToLog(Block);
    } catch (const EInOutError& E) {
        if (!LogError.isEmpty())
            return;
        LogError = E.Message();
        ShowLogPanel();
        throw;
    }
    if (!LogError.isEmpty()) {
        LogError.clear();
        ShowLogPanel();
    }
}

void TTermForm::AppendToLog(const QByteArray& Data)
{
    if (LogFileName.isEmpty())
        return;
    // The name goes to the system as it stands: O_APPEND never truncates and always writes at
    // the end, also when another program extends the file meanwhile. O_NONBLOCK changes nothing
    // for a file, but a named pipe without a reader is refused instead of stopping the window.
    const QByteArray Path = FileNameBytes(LogFileName);
    int Fd;
    do
        Fd = ::open(Path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                      0666);
    while (Fd < 0 && errno == EINTR);
    if (Fd < 0)
        throw EInOutError(QStringLiteral("Nie można otworzyć pliku"), LogFileName, errno);
    // A block goes in whole or not at all: one that a full disk took only in part is cut off
    // again, so that what a failing log loses is whole blocks and the next one does not run on
    // from a torn one.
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
        throw EInOutError(QStringLiteral("Nie można zapisać pliku"), LogFileName, WriteError);
    if (CloseError != 0)
        throw EInOutError(QStringLiteral("Nie można zamknąć pliku"), LogFileName, CloseError);
}

void TTermForm::mnuLogClick(QObject*)
{
    const auto Status = qScopeGuard([this] { UpdateStatusBar(); });
    // A failure belongs to the capture it happened in: stopped or replaced, it is forgotten.
    LogError.clear();
    if (mnuLog->isChecked()) {
        mnuLog->setChecked(false);
        LogFileName.clear();
        SaveOptions();
        return;
    }
    odOpenLog->SetFilter(QStringLiteral("Pliki typu log (*.log)|*.log|Wszystkie pliki (*.*)|*.*"));
    odOpenLog->SetDefaultExt(QStringLiteral("log"));
    odOpenLog->SetFileName(QStringLiteral("*.log"));
    if (!odOpenLog->Execute())
        return;
    LogFileName = odOpenLog->FileName();
    mnuLog->setChecked(true);
    SaveOptions();
}

// Panel 5: the log file's name while capture is on; while its blocks cannot be written, it says
// so in red, with the reason as its tip.
void TTermForm::ShowLogPanel()
{
    QLabel* Panel = StatusPanels[5];
    const bool Failing = mnuLog->isChecked() && !LogError.isEmpty();
    if (!mnuLog->isChecked())
        Panel->setText(QString());
    else
        Panel->setText(Failing ? QStringLiteral("Błąd zapisu: ") + LogFileName : LogFileName);
    Panel->setToolTip(Failing ? LogError : QString());
    QPalette Colours = sbStatus->palette();
    if (Failing)
        Colours.setColor(QPalette::WindowText, QColor(192, 0, 0));
    Panel->setPalette(Colours);
}
