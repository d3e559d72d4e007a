// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/TerminationSignal.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The pipe's write end, for the handler.
volatile sig_atomic_t WriteEnd = -1;

void OnTerminate(int)
{
    // write may change errno under the code that the signal interrupted, so the old value is put
    // back at the end.
    const int Saved = errno;
    const char Byte = 1;
    // A full pipe already holds a report: this one is not needed.
    [[maybe_unused]] ssize_t Done = write(WriteEnd, &Byte, 1);
    errno = Saved;
}

} // namespace

TTerminationSignal::TTerminationSignal(QObject* Parent) : QObject(Parent)
{
    // WriteEnd is shared by the whole process: a second object finds it set and stays inactive.
    if (WriteEnd >= 0)
        return;
    int Ends[2];
    if (pipe2(Ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    // Set before the handler is installed, so that a SIGTERM arriving at once already finds the
    // pipe.
    WriteEnd = Ends[1];
    struct sigaction Action {};
    Action.sa_handler = OnTerminate;
    sigemptyset(&Action.sa_mask);
    Action.sa_flags = SA_RESTART;
    if (sigaction(SIGTERM, &Action, nullptr) != 0) {
        WriteEnd = -1;
        close(Ends[0]);
        close(Ends[1]);
        return;
    }
    FRead = Ends[0];
    FNotifier = new QSocketNotifier(FRead, QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TTerminationSignal::Take);
}

TTerminationSignal::~TTerminationSignal()
{
    // An inactive object must not undo the handler and pipe of the active one.
    if (!FNotifier)
        return;
    // The handler goes first, because it writes to the pipe closed below.
    signal(SIGTERM, SIG_DFL);
    delete FNotifier;
    close(FRead);
    const int End = WriteEnd;
    WriteEnd = -1;
    close(End);
}

void TTerminationSignal::Take()
{
    char Bytes[64];
    bool Got = false;
    ssize_t N;
    // Empties the pipe, so signals that piled up give one Received. The read does not block: once
    // nothing is left it fails with EAGAIN and ends the loop.
    while ((N = read(FRead, Bytes, sizeof Bytes)) > 0 || (N < 0 && errno == EINTR))
        Got = Got || N > 0;
    if (Got)
        emit Received();
}
