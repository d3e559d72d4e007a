// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// File-send benchmark. A 64 MiB file sent raw by the real main window, offscreen, to a reader at
// the far end of a pty, beside `cat file > pty` to the same kind of reader in the same run; while
// the window sends, a thread of its own types a key every 20 ms and measures, from outside the main
// thread, how long the window takes to handle it. Then a file sent by XMODEM-1K and by YMODEM
// to lrzsz's rx and rb, beside lrzsz's sx and sb sending the same file to them through a pty.
//
//   varkolen_file_send_bench [MiB, default 64] [protocol MiB, default 4]
#include "console/main.h"
#include "screen/ScreenText.h"
#include "session/FileTransfer.h"
#include "support/FarEnd.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

double Seconds(TClock::duration D)
{
    return std::chrono::duration<double>(D).count();
}

// Counts what arrives at the master side of a pty, from a thread of its own.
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
                  if (N > 0)
                      FCount += N;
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

private:
    std::atomic<bool> FStop{false};
    std::atomic<qint64> FCount{0};
    std::thread FThread;
};

// Seconds until Bytes have arrived at the far end of a fresh pty that `cat File` writes to.
double CatSeconds(const QString& File, qint64 Bytes)
{
    TPty Pty;
    TCounter Counter(Pty.Master());
    const auto Start = TClock::now();
    const pid_t Pid = fork();
    if (Pid == 0) {
        const int Out = open(QFile::encodeName(Pty.SlavePath()).constData(), O_WRONLY | O_NOCTTY);
        dup2(Out, 1);
        execlp("cat", "cat", QFile::encodeName(File).constData(), static_cast<char*>(nullptr));
        _exit(127);
    }
    while (Counter.Count() < Bytes)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    const double Took = Seconds(TClock::now() - Start);
    waitpid(Pid, nullptr, 0);
    return Took;
}

// Seconds lrzsz's Sender takes to hand File to Receiver through a pty: the sender on the slave side,
// the receiver behind the master.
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
        execl(Program.constData(), Program.constData(), Sender == QStringLiteral("sx") ? "-k" : Arg.constData(),
              Sender == QStringLiteral("sx") ? Arg.constData() : nullptr, static_cast<char*>(nullptr));
        _exit(127);
    }
    Far.Wait(600000);
    const double Took = Seconds(TClock::now() - Start);
    waitpid(Pid, nullptr, 0);
    return Took;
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

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const qint64 RawBytes = (argc > 1 ? std::max(1, std::atoi(argv[1])) : 64) * qint64(1 << 20);
    const qint64 ProtocolBytes = (argc > 2 ? std::max(1, std::atoi(argv[2])) : 4) * qint64(1 << 20);

    QTemporaryDir Folder;
    const QString Raw = MakeFile(Folder.filePath(QStringLiteral("raw.bin")), RawBytes);
    const QString Small = MakeFile(Folder.filePath(QStringLiteral("small.bin")), ProtocolBytes);
    QDir(Folder.path()).mkpath(QStringLiteral("far"));
    const QString Far = Folder.filePath(QStringLiteral("far"));

    const double Cat = CatSeconds(Raw, RawBytes);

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
    std::vector<double> KeyMs;
    double Window = 0;
    {
        TCounter Counter(Pty.Master());
        std::atomic<int> Handled{0};
        QObject::connect(Form->Memo1, &TScreenText::KeyPressed, [&Handled](char) { ++Handled; });
        std::atomic<bool> Done{false};
        // The first key event makes Qt's keyboard device, which belongs to the main thread.
        const QKeyEvent FirstKey(QEvent::KeyPress, Qt::Key_K, Qt::NoModifier);
        const auto Start = TClock::now();
        Form->SendFileRaw(Raw, {});
        std::thread Typist([&] {
            while (!Done.load()) {
                const int Before = Handled.load();
                const auto Typed = TClock::now();
                QCoreApplication::postEvent(Form->Memo1,
                                            new QKeyEvent(QEvent::KeyPress, Qt::Key_K, Qt::NoModifier, QStringLiteral("k")));
                while (Handled.load() == Before && !Done.load())
                    std::this_thread::sleep_for(std::chrono::microseconds(20));
                KeyMs.push_back(Seconds(TClock::now() - Typed) * 1000);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        while (Counter.Count() < RawBytes)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        Window = Seconds(TClock::now() - Start);
        Done.store(true);
        Typist.join();
    }
    std::sort(KeyMs.begin(), KeyMs.end());
    std::printf("Raw send of %lld MiB: cat %.3f s (%.1f MB/s), the window %.3f s (%.1f MB/s): %.2f of cat's rate.\n",
                RawBytes >> 20, Cat, RawBytes / Cat / 1e6, Window, RawBytes / Window / 1e6, Cat / Window);
    if (!KeyMs.empty())
        std::printf("  a key typed meanwhile handled in median %.3f ms, max %.3f ms (%zu keys).\n",
                    KeyMs[KeyMs.size() / 2], KeyMs.back(), KeyMs.size());

    // The protocols: the window against rx and rb, beside sx and sb against them.
    struct TProtocol {
        const char* Name;
        TProtocolKind Kind;
        const char* Sender;
        const char* Receiver;
        QStringList Args;
    };
    const TProtocol Protocols[2] = {
        {"XMODEM-1K", TProtocolKind::Xmodem1K, "sx", "rx", {QStringLiteral("-c"), QStringLiteral("got.bin")}},
        {"YMODEM", TProtocolKind::Ymodem, "sb", "rb", {}}};
    for (const TProtocol& Protocol : Protocols) {
        if (FindProgram(QString::fromLatin1(Protocol.Receiver)).isEmpty()) {
            std::printf("%s: lrzsz is not installed.\n", Protocol.Name);
            continue;
        }
        QDir(Far).removeRecursively();
        QDir(Folder.path()).mkpath(QStringLiteral("far"));
        const double Peer = LrzszSeconds(QString::fromLatin1(Protocol.Sender), QString::fromLatin1(Protocol.Receiver),
                                         Protocol.Args, Small, Far);
        QDir(Far).removeRecursively();
        QDir(Folder.path()).mkpath(QStringLiteral("far"));
        bool Ended = false;
        const auto Connection = QObject::connect(Form->Transfer, &TFileTransfer::Finished, [&Ended] { Ended = true; });
        const auto Start = TClock::now();
        {
            TFarEnd Receiver(Pty.Master(), FindProgram(QString::fromLatin1(Protocol.Receiver)), Protocol.Args, Far);
            Form->SendFileByProtocol(Small, Protocol.Kind);
            Receiver.Wait(600000);
            WaitUntil([&Ended] { return Ended; }, 60000);
        }
        const double Ours = Seconds(TClock::now() - Start);
        QObject::disconnect(Connection);
        std::printf("%s of %lld MiB: %s to %s %.3f s, the window to %s %.3f s: %.2f of lrzsz's rate.\n", Protocol.Name,
                    ProtocolBytes >> 20, Protocol.Sender, Protocol.Receiver, Peer, Protocol.Receiver, Ours, Peer / Ours);
    }
    delete Form;
    return 0;
}
