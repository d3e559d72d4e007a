// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Network port benchmark. The port component receives the same payload once through ser2net on
// loopback (RFC 2217, a pty behind it) and once straight from a local pty, flat out and paced at
// 25.6 KB/s, and reports bytes per second and the process's CPU seconds for each, with the bytes
// lost (must be 0). Then ser2net is stopped and started again, and the time from its return to
// the port open again is measured.
//
//   varkolen_net_bench [megabytes flat out, default 16] [seconds paced, default 5]
#include "serial/CommInt.h"
#include "serial/net/NetConnect.h"
#include "support/CoreSupport.h"
#include "support/NetServers.h"

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

using TClock = std::chrono::steady_clock;

double Seconds(TClock::duration D)
{
    return std::chrono::duration<double>(D).count();
}

// Byte N of the payload: a pattern that tells a lost or doubled byte.
char PatternByte(qint64 N)
{
    return char((N * 7 + (N >> 8)) & 0xFF);
}

struct TFigures {
    double Wall = 0;
    double Cpu = 0;
    qint64 Lost = 0;
};

// Sends Total bytes into the pty's master, at most Rate bytes a second where Rate > 0, and
// measures until the port has received them all.
TFigures Run(TComm& Comm, TPty& Pty, qint64 Total, int Rate)
{
    qint64 Got = 0;
    qint64 Wrong = 0;
    Comm.OnRxChar = [&](QObject*, int) {
        TReceivedBlock Block;
        while (Comm.TakeReceived(Block)) {
            for (const char C : Block.Bytes)
                Wrong += C != PatternByte(Got++);
        }
    };
    const double Cpu = CpuSeconds();
    const TClock::time_point Start = TClock::now();
    std::atomic<bool> Stop{false};
    std::thread Sender([&] {
        constexpr int Chunk = 256;
        QByteArray Bytes(Chunk, 0);
        for (qint64 Sent = 0; Sent < Total && !Stop.load(); Sent += Chunk) {
            for (int I = 0; I < Chunk; ++I)
                Bytes[I] = PatternByte(Sent + I);
            Pty.Send(Bytes.left(int(std::min<qint64>(Chunk, Total - Sent))));
            if (Rate > 0)
                std::this_thread::sleep_until(Start + std::chrono::microseconds((Sent + Chunk) * 1000000 / Rate));
        }
    });
    WaitUntil([&] { return Got >= Total; }, 600000);
    Stop.store(true);
    Sender.join();
    TFigures Figures;
    Figures.Wall = Seconds(TClock::now() - Start);
    Figures.Cpu = CpuSeconds() - Cpu;
    Figures.Lost = (Total - Got) + Wrong;
    Comm.OnRxChar = nullptr;
    return Figures;
}

void Print(const char* What, qint64 Total, const TFigures& F)
{
    std::printf("%-34s %10.0f B/s  %6.3f CPU s  %6.3f CPU s/MB  lost %lld\n", What, Total / F.Wall, F.Cpu,
                F.Cpu / (Total / 1048576.0), static_cast<long long>(F.Lost));
}

bool OpenOn(TComm& Comm, const QString& Name)
{
    Comm.SetDeviceName(Name);
    Comm.Open();
    return WaitUntil([&] { return Comm.IsOpen(); }, 15000);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication App(argc, argv);
    const qint64 Flat = (argc > 1 ? std::atoll(argv[1]) : 16) * 1048576;
    const int PacedSeconds = argc > 2 ? std::atoi(argv[2]) : 5;
    constexpr int PacedRate = 25600;

    TPty Remote;
    TSer2Net Server(Remote.SlavePath());
    if (!Server.Installed() || !Server.Start()) {
        std::fprintf(stderr, "ser2net is not installed or did not start\n");
        return 1;
    }
    TComm Net;
    Net.NetConnector = MakeNetConnector();
    Net.SetBaudRate(br256000);
    if (!OpenOn(Net, Server.Address())) {
        std::fprintf(stderr, "could not open %s\n", qPrintable(Server.Address()));
        return 1;
    }
    TPty Local;
    TComm Plain;
    Plain.SetBaudRate(br256000);
    if (!OpenOn(Plain, Local.SlavePath()))
        return 1;

    Print("flat out, local pty", Flat, Run(Plain, Local, Flat, 0));
    Print("flat out, ser2net rfc2217", Flat, Run(Net, Remote, Flat, 0));
    const qint64 Paced = qint64(PacedRate) * PacedSeconds;
    Print("paced 25.6 KB/s, local pty", Paced, Run(Plain, Local, Paced, PacedRate));
    Print("paced 25.6 KB/s, ser2net rfc2217", Paced, Run(Net, Remote, Paced, PacedRate));

    // The server goes and comes back: the time from its return to the port open again.
    bool Lost = false;
    Net.OnDeviceLost = [&](QObject*) { Lost = true; };
    Server.Stop();
    WaitUntil([&] { return Lost; }, 30000);
    Net.Close();
    const TClock::time_point Back = TClock::now();
    if (!Server.Start() || !OpenOn(Net, Server.Address())) {
        std::fprintf(stderr, "the port did not open again\n");
        return 1;
    }
    std::printf("%-34s %10.1f ms (ser2net started, listening, then the port's connection)\n", "reopen after the server's return",
                Seconds(TClock::now() - Back) * 1000);
    return 0;
}
