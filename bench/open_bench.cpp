// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Open benchmark: what a port's open sends back to a far end that keeps sending. Each round a new
// pty comes as the kernel makes a terminal (echo, canonical input), a steady sender writes to it,
// and the port is opened and closed again. Until the open has made the device raw, the terminal
// layer echoes what arrives; the bytes that come back to the sender after its earlier echo was
// drained, just before the open, are counted: once for a bare open, once with the look for other
// programs that have the device open, as the window opens it.
//
//   varkolen_open_bench [opens, default 200]
#include "serial/CommInt.h"
#include "support/TestSupport.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

// Everything the master side holds now: the echo so far.
qint64 Drain(int Master)
{
    qint64 Got = 0;
    char Buffer[4096];
    for (;;) {
        const ssize_t N = read(Master, Buffer, sizeof Buffer);
        if (N > 0)
            Got += N;
        else if (N < 0 && errno == EINTR)
            continue;
        else
            return Got;
    }
}

struct TResult {
    qint64 Echoed = 0;
    int Rounds = 0; // opens that echoed anything
    double OpenMs = 0;
};

TResult Measure(int Opens, bool AskAboutSharing)
{
    TResult Result;
    double TotalMs = 0;
    for (int N = 0; N < Opens; ++N) {
        TPty Pty(TPty::KernelDefaults);
        fcntl(Pty.Master(), F_SETFL, fcntl(Pty.Master(), F_GETFL) | O_NONBLOCK);
        TComm Comm;
        Comm.SetDeviceName(Pty.SlavePath());
        if (AskAboutSharing)
            Comm.OnSharedDevice = [](const QList<THolder>&) { return true; };
        TSteadySender Sender(Pty.Master());
        // Let the sender's first chunks arrive and echo, then drop that echo: only what comes back
        // from here on is the open's.
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        Drain(Pty.Master());
        const auto Start = std::chrono::steady_clock::now();
        Comm.Open();
        TotalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
        // The echo of the last bytes before the raw mode may still be on its way.
        WaitUntil([] { return false; }, 5);
        const qint64 Echo = Drain(Pty.Master());
        Result.Echoed += Echo;
        Result.Rounds += Echo > 0;
        Comm.Close();
    }
    Result.OpenMs = TotalMs / Opens;
    return Result;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication App(argc, argv);
    const int Opens = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    for (bool Ask : {false, true}) {
        const TResult R = Measure(Opens, Ask);
        std::printf("%d opens of a pty in the kernel's defaults under a steady sender, %s: %lld bytes "
                    "echoed, in %d opens; open takes %.3f ms on average\n",
                    Opens, Ask ? "looking for sharers" : "bare", static_cast<long long>(R.Echoed), R.Rounds,
                    R.OpenMs);
    }
    return 0;
}
