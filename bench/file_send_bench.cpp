// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// File-send benchmark. A 64 MiB file sent raw by the real main window, offscreen, to a reader at
// the far end of a pty, beside `cat file > pty` to the same kind of reader in the same run; while
// the window sends, a thread of its own types a key every 20 ms and measures, from outside the main
// thread, how long the window takes to handle it. Then a file sent by XMODEM-1K and by YMODEM
// (1 KiB blocks) to lrzsz's rx and rb, beside lrzsz's `sx -k` and `sb -k` sending the same file to
// them through a pty in the same way. The main thread waits in its event loop, as the program's
// does, never in a sleep. Each measurement is made in several rounds, the window's and its limit's
// taken in turn, and the median share of the rounds is reported.
//
//   varkolen_file_send_bench [MiB, default 64] [protocol MiB, default 4] [rounds, default 3]
#include "console/main.h"
#include "screen/ScreenText.h"
#include "session/FileTransfer.h"
#include "Measure.h"
#include "support/FarEnd.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {


// Counts what arrives at the master side of a pty, from a thread of its own, with the time of
// the last arrival.
class TCounter {
public:
    explicit TCounter(int Master)
        : FThread([this, Master] {
              std::vector<char> Buffer(1 << 16);
              while (!FStop.load()) {
                  pollfd P{Master, POLLIN, 0};
                  if (poll(&P, 1, 20) <= 0)
                      continue;
                  const ssize_t N = read(Master, Buffer.data(), Buffer.size());
                  if (N > 0) {
                      FLast.store(TClock::now().time_since_epoch().count());
                      FCount += N;
                  }
              }
          })
    {
    }
    ~TCounter()
    {
        FStop.store(true);
        FThread.join();
    }
    qint64 Count() const { return FCount.load(); }
    TClock::time_point Last() const { return TClock::time_point(TClock::duration(FLast.load())); }

private:
    std::atomic<bool> FStop{false};
    std::atomic<qint64> FCount{0};
    std::atomic<TClock::rep> FLast{0};
    std::thread FThread;
};

// Seconds until Bytes have arrived at the far end of a fresh pty that `cat File` writes to; Cpu
// gets the CPU seconds of cat and of this process (the reader's) meanwhile.
double CatSeconds(const QString& File, qint64 Bytes, double& Cpu)
{
    TPty Pty;
    TCounter Counter(Pty.Master());
    const double Before = CpuSeconds();
    const auto Start = TClock::now();
    const pid_t Pid = fork();
    if (Pid == 0) {
        const int Out = open(QFile::encodeName(Pty.SlavePath()).constData(), O_WRONLY | O_NOCTTY);
        dup2(Out, 1);
        execlp("cat", "cat", QFile::encodeName(File).constData(), static_cast<char*>(nullptr));
        _exit(127);
    }
    rusage Cat{};
    wait4(Pid, nullptr, 0, &Cat);
    while (Counter.Count() < Bytes)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    Cpu = CpuSeconds() - Before + double(Cat.ru_utime.tv_sec + Cat.ru_stime.tv_sec)
          + double(Cat.ru_utime.tv_usec + Cat.ru_stime.tv_usec) / 1e6;
    return Seconds(Counter.Last() - Start);
}

// The window sends File raw to the reader at Pty's master while a thread types a key every 20 ms
// and notes, in KeyMs, how long each took to be handled. Seconds until the file and the keys have
// all arrived; Cpu gets the CPU seconds of this process meanwhile (the reader's and the typist's
// included).
double WindowRawSeconds(TTermForm* Form, TPty& Pty, const QString& File, qint64 Bytes, std::vector<double>& KeyMs,
                        double& Cpu)
{
    TCounter Counter(Pty.Master());
    const double Before = CpuSeconds();
    std::atomic<int> Handled{0};
    const auto Keys = QObject::connect(Form->Memo1, &TScreenText::KeyPressed, [&Handled](char) { ++Handled; });
    QEventLoop Loop;
    const auto Ended = QObject::connect(Form->Transfer, &TFileTransfer::Finished, &Loop, &QEventLoop::quit);
    std::atomic<bool> Done{false};
    const auto Start = TClock::now();
    Form->SendFileRaw(File, {});
    std::thread Typist([&] {
        while (!Done.load()) {
            const int Before = Handled.load();
            const auto Typed = TClock::now();
            QCoreApplication::postEvent(Form->Memo1,
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_K, Qt::NoModifier, QStringLiteral("k")));
            while (Handled.load() == Before && !Done.load())
                std::this_thread::sleep_for(std::chrono::microseconds(20));
            if (Handled.load() != Before)
                KeyMs.push_back(Seconds(TClock::now() - Typed) * 1000);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    if (Form->Transfer->Running())
        Loop.exec();
    Done.store(true);
    Typist.join();
    // A key typed last may still wait in the queue: it goes out now, so that it is counted here and
    // does not reach the next round's far end.
    QCoreApplication::sendPostedEvents(Form->Memo1, QEvent::KeyPress);
    QObject::disconnect(Ended);
    QObject::disconnect(Keys);
    // Every key typed went out between the file's chunks.
    const qint64 Expected = Bytes + Handled.load();
    if (!WaitUntil([&] { return Counter.Count() >= Expected; }, 10000))
        std::printf("  %lld of %lld bytes arrived.\n", Counter.Count(), Expected);
    Cpu = CpuSeconds() - Before;
    return Seconds(Counter.Last() - Start);
}

// Seconds lrzsz's Sender takes to hand File to Receiver through a pty: the sender on the slave side,
// the receiver behind the master, as the window's send has them.
double LrzszSeconds(const QString& Sender, const QString& Receiver, const QStringList& ReceiverArgs,
                    const QString& File, const QString& Folder)
{
    TPty Pty;
    const auto Start = TClock::now();
    TFarEnd Far(Pty.Master(), FindProgram(Receiver), ReceiverArgs, Folder);
    const pid_t Pid = fork();
    if (Pid == 0) {
        const int Line = open(QFile::encodeName(Pty.SlavePath()).constData(), O_RDWR | O_NOCTTY);
        dup2(Line, 0);
        dup2(Line, 1);
        const int Null = open("/dev/null", O_WRONLY);
        dup2(Null, 2);
        const QByteArray Program = QFile::encodeName(FindProgram(Sender));
        const QByteArray Arg = QFile::encodeName(File);
        // 1 KiB blocks, as the window's XMODEM-1K and YMODEM send them.
        execl(Program.constData(), Program.constData(), "-k", Arg.constData(), static_cast<char*>(nullptr));
        _exit(127);
    }
    Far.Wait(600000);
    const double Took = Seconds(TClock::now() - Start);
    waitpid(Pid, nullptr, 0);
    return Took;
}

// Seconds the window takes to send File by Kind to Receiver behind Pty's master, until the
// receiver has ended; Ok tells whether the transfer said so.
double WindowProtocolSeconds(TTermForm* Form, TPty& Pty, TProtocolKind Kind, const QString& Receiver,
                             const QStringList& ReceiverArgs, const QString& File, const QString& Folder, bool& Ok)
{
    QEventLoop Loop;
    Ok = false;
    const auto Ended = QObject::connect(Form->Transfer, &TFileTransfer::Finished, &Loop, [&](bool Done, const QString&) {
        Ok = Done;
        Loop.quit();
    });
    QTimer::singleShot(600000, &Loop, &QEventLoop::quit);
    const auto Start = TClock::now();
    double Took = 0;
    {
        TFarEnd Far(Pty.Master(), FindProgram(Receiver), ReceiverArgs, Folder);
        Form->SendFileByProtocol(File, Kind);
        if (Form->Transfer->Running())
            Loop.exec();
        Far.Wait(60000);
        Took = Seconds(TClock::now() - Start);
    }
    QObject::disconnect(Ended);
    return Took;
}

// The received file holds the sent one (an XMODEM file may be padded at its end).
bool Arrived(const QString& Sent, const QString& Got)
{
    QFile A(Sent);
    QFile B(Got);
    if (!A.open(QIODevice::ReadOnly) || !B.open(QIODevice::ReadOnly))
        return false;
    const QByteArray Bytes = A.readAll();
    return B.readAll().left(Bytes.size()) == Bytes;
}

// CPU seconds of this process and of its children that have ended.
double AllCpuSeconds()
{
    rusage Children{};
    getrusage(RUSAGE_CHILDREN, &Children);
    return CpuSeconds() + double(Children.ru_utime.tv_sec + Children.ru_stime.tv_sec)
           + double(Children.ru_utime.tv_usec + Children.ru_stime.tv_usec) / 1e6;
}

QString MakeFile(const QString& Path, qint64 Bytes)
{
    QFile File(Path);
    if (!File.open(QIODevice::WriteOnly))
        return {};
    QByteArray Block(1 << 20, '\0');
    for (int N = 0; N < Block.size(); ++N)
        Block[N] = char(N * 7);
    for (qint64 Done = 0; Done < Bytes; Done += Block.size())
        File.write(Block.constData(), std::min<qint64>(Block.size(), Bytes - Done));
    return Path;
}

QString Rounds(const std::vector<double>& Values)
{
    QStringList Texts;
    for (const double Value : Values)
        Texts << QString::number(Value, 'f', 2);
    return Texts.join(QStringLiteral(", "));
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const qint64 RawBytes = (argc > 1 ? std::max(1, std::atoi(argv[1])) : 64) * qint64(1 << 20);
    const qint64 ProtocolBytes = (argc > 2 ? std::max(1, std::atoi(argv[2])) : 4) * qint64(1 << 20);
    const int RoundCount = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;

    QTemporaryDir Folder;
    const QString Raw = MakeFile(Folder.filePath(QStringLiteral("raw.bin")), RawBytes);
    const QString Small = MakeFile(Folder.filePath(QStringLiteral("small.bin")), ProtocolBytes);
    const QString Far = Folder.filePath(QStringLiteral("far"));
    // The window's file dialogs watch the current folder from the start: a busy one (a shared
    // /tmp) would cost the window time that no transfer asks for.
    QDir(Folder.path()).mkpath(QStringLiteral("quiet"));
    QDir::setCurrent(Folder.filePath(QStringLiteral("quiet")));

    TPty Pty;
    if (!MapCom1(SettingsIn(Folder), Pty.SlavePath()))
        return 1;
    auto* Form = new TTermForm(ServicesIn(Folder));
    Form->show();
    Form->btOpenClick(Form);
    if (!Form->Comm1->IsOpen()) {
        std::fprintf(stderr, "the port did not open\n");
        return 1;
    }
    // The first key event makes Qt's keyboard device, which belongs to the main thread.
    const QKeyEvent FirstKey(QEvent::KeyPress, Qt::Key_K, Qt::NoModifier);
    // The first key the window ever handles costs it more than any later one, send or not: it is
    // typed, timed the same way, and its byte taken from the line before the rounds.
    {
        std::atomic<bool> Handled{false};
        const auto Keys = QObject::connect(Form->Memo1, &TScreenText::KeyPressed, [&Handled](char) { Handled = true; });
        std::atomic<double> FirstMs{0};
        std::thread Typist([&] {
            const auto Typed = TClock::now();
            QCoreApplication::postEvent(Form->Memo1,
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_K, Qt::NoModifier, QStringLiteral("k")));
            while (!Handled.load())
                std::this_thread::sleep_for(std::chrono::microseconds(20));
            FirstMs = Seconds(TClock::now() - Typed) * 1000;
        });
        WaitUntil([&Handled] { return Handled.load(); }, 10000);
        Typist.join();
        QObject::disconnect(Keys);
        Pty.Receive(1);
        std::printf("The first key the window handles, no send running: %.3f ms.\n", FirstMs.load());
    }

    std::vector<double> Cats, Windows, Shares, KeyMs, CatCpu, WindowCpu;
    for (int Round = 0; Round < RoundCount; ++Round) {
        double Cpu = 0;
        Cats.push_back(CatSeconds(Raw, RawBytes, Cpu));
        CatCpu.push_back(Cpu);
        Windows.push_back(WindowRawSeconds(Form, Pty, Raw, RawBytes, KeyMs, Cpu));
        WindowCpu.push_back(Cpu);
        Shares.push_back(Cats.back() / Windows.back());
    }
    std::sort(KeyMs.begin(), KeyMs.end());
    std::printf("Raw send of %lld MiB, median of %d rounds: cat %.3f s (%.1f MB/s), the window %.3f s (%.1f MB/s): "
                "%.2f of cat's rate (rounds: %s).\n",
                RawBytes >> 20, RoundCount, Median(Cats), RawBytes / Median(Cats) / 1e6, Median(Windows),
                RawBytes / Median(Windows) / 1e6, Median(Shares), qPrintable(Rounds(Shares)));
    std::printf("  CPU seconds (median): cat and its reader %.3f, the window and its reader %.3f.\n", Median(CatCpu),
                Median(WindowCpu));
    if (!KeyMs.empty())
        std::printf("  a key typed meanwhile handled in median %.3f ms, 90th percentile %.3f ms, max %.3f ms (%zu keys).\n",
                    KeyMs[KeyMs.size() / 2], KeyMs[KeyMs.size() * 9 / 10], KeyMs.back(), KeyMs.size());

    struct TProtocol {
        const char* Name;
        TProtocolKind Kind;
        const char* Sender;
        const char* Receiver;
        QStringList Args;
        const char* Got;
    };
    const TProtocol Protocols[2] = {
        {"XMODEM-1K", TProtocolKind::Xmodem1K, "sx", "rx", {QStringLiteral("-c"), QStringLiteral("got.bin")}, "got.bin"},
        {"YMODEM", TProtocolKind::Ymodem, "sb", "rb", {}, "small.bin"}};
    for (const TProtocol& Protocol : Protocols) {
        const QString Receiver = QString::fromLatin1(Protocol.Receiver);
        if (FindProgram(Receiver).isEmpty()) {
            std::printf("%s: lrzsz is not installed.\n", Protocol.Name);
            continue;
        }
        const QString Got = QDir(Far).filePath(QString::fromLatin1(Protocol.Got));
        std::vector<double> Peers, Ours, ProtocolShares, PeerCpu, OurCpu;
        for (int Round = 0; Round < RoundCount; ++Round) {
            QDir(Far).removeRecursively();
            QDir(Folder.path()).mkpath(QStringLiteral("far"));
            double Before = AllCpuSeconds();
            Peers.push_back(LrzszSeconds(QString::fromLatin1(Protocol.Sender), Receiver, Protocol.Args, Small, Far));
            if (!Arrived(Small, Got))
                std::printf("  %s: lrzsz's file did not arrive whole.\n", Protocol.Name);
            PeerCpu.push_back(AllCpuSeconds() - Before);
            QDir(Far).removeRecursively();
            QDir(Folder.path()).mkpath(QStringLiteral("far"));
            bool Ok = false;
            Before = AllCpuSeconds();
            Ours.push_back(WindowProtocolSeconds(Form, Pty, Protocol.Kind, Receiver, Protocol.Args, Small, Far, Ok));
            if (!Ok || !Arrived(Small, Got))
                std::printf("  %s: the window's file did not arrive whole.\n", Protocol.Name);
            OurCpu.push_back(AllCpuSeconds() - Before);
            ProtocolShares.push_back(Peers.back() / Ours.back());
        }
        std::printf("%s of %lld MiB, median of %d rounds: %s -k to %s %.3f s, the window to %s %.3f s: "
                    "%.2f of lrzsz's rate (rounds: %s).\n",
                    Protocol.Name, ProtocolBytes >> 20, RoundCount, Protocol.Sender, Protocol.Receiver, Median(Peers),
                    Protocol.Receiver, Median(Ours), Median(ProtocolShares), qPrintable(Rounds(ProtocolShares)));
        std::printf("  CPU seconds (median, the relay's and %s's included): lrzsz's pair %.3f, the window's %.3f.\n",
                    Protocol.Receiver, Median(PeerCpu), Median(OurCpu));
    }
    delete Form;
    return 0;
}
