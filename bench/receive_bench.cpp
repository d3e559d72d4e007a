// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Receive-path benchmark. The real main window, offscreen, opens a pty as its port exactly as a
// user's copy opens "Com1"; a writer thread pushes a fixed stream into the other side as fast as
// the path takes it. For each mode (ASCII, HEX, FAST), all with a capture log, it reports
// throughput, CPU per megabyte and the bytes the log lost; a plain copy of the same pty into a
// file, on the same run, is the limit each mode is compared with. It also measures the screen's
// memory per line and how quickly the window answers typed keys while HEX draws at full speed,
// and on a quiet line.
// The paced run sends at a real line's rate instead, in 1 ms ticks, and reports the CPU share of
// one core that each mode costs beside the plain copy and beside two other serial terminals,
// picocom and tio (where installed), reading the same stream from a pty of their own. The drawn
// run does the same at 1.2 MB/s with everything painting on an Xvfb of its own: the window, and
// picocom and tio each inside an xterm with a log, the terminal emulator's CPU counted with the
// peer's. The search run times one search through a
// million screen rows; the copy run copies a million rows with their times to the clipboard and
// reports the longest the window's event loop waited meanwhile; the idle run counts the wake-ups
// of each thread of an idle window, from /proc/self/task/*/status.
//
//   varkolen_bench [megabytes per run, default 32] [rounds, default 5]
//   varkolen_bench paced [seconds per run, default 10] [rounds, default 3]
//   varkolen_bench drawn [seconds per run, default 8] [rounds, default 3]
//   varkolen_bench search
//   varkolen_bench copy
//   varkolen_bench idle [seconds, default 10]
#include "Measure.h"
#include "console/main.h"
#include "screen/Renderer.h"
#include "screen/ScreenText.h"
#include "screen/Search.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <malloc.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr double MiB = 1024.0 * 1024.0;
// A run that makes no progress for this long has lost bytes for good.
constexpr int StallMs = 10000;

// Every byte value, text lines with CR LF, and long runs, repeated to Size bytes.
QByteArray MakeStream(qint64 Size)
{
    QByteArray Pattern;
    for (int V = 0; V < 256; ++V)
        Pattern.append(char(V));
    for (int Line = 0; Line < 32; ++Line)
        Pattern.append(QByteArray("Linia ") + QByteArray::number(Line).rightJustified(4, '0') +
                       ": The quick brown fox jumps over the lazy dog 0123456789\r\n");
    Pattern.append(QByteArray(2048, 'A'));
    Pattern.append(QByteArray(1024, '\0'));
    Pattern.append(QByteArray(512, char(0xFF)));
    QByteArray Stream;
    Stream.reserve(Size);
    while (Stream.size() < Size)
        Stream.append(Pattern);
    Stream.truncate(Size);
    return Stream;
}

// Pushes Stream into the pty's master side on a thread of its own, as fast as it is taken.
class TWriter {
public:
    // BytesPerSecond 0 writes flat out; otherwise the stream goes at that rate in 1 ms ticks.
    TWriter(int Master, const QByteArray& Stream, int BytesPerSecond = 0)
        : FMaster(Master), FStream(Stream), FRate(BytesPerSecond)
    {
        FThread = std::thread([this] { Run(); });
    }
    ~TWriter() { Finish(); }
    // Stops the writer and waits for it; its CPU time is known afterwards.
    void Finish()
    {
        FStop = true;
        if (FThread.joinable())
            FThread.join();
    }
    // Waits until the whole stream is written, for at most TimeoutMs; then stops the writer.
    void Wait(int TimeoutMs)
    {
        const auto Deadline = TClock::now() + std::chrono::milliseconds(TimeoutMs);
        while (!FDone && TClock::now() < Deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Finish();
    }
    double Cpu() const { return FCpu; }

private:
    void Run()
    {
        const double Cpu0 = ThreadCpu();
        qsizetype Done = 0;
        timespec Tick{};
        clock_gettime(CLOCK_MONOTONIC, &Tick);
        qint64 Ticks = 0;
        while (Done < FStream.size() && !FStop) {
            qsizetype Due = FStream.size();
            if (FRate > 0) {
                Tick.tv_nsec += 1000000;
                if (Tick.tv_nsec >= 1000000000) {
                    Tick.tv_nsec -= 1000000000;
                    ++Tick.tv_sec;
                }
                clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &Tick, nullptr);
                Due = std::min<qsizetype>(FStream.size(), ++Ticks * FRate / 1000);
                if (Due <= Done)
                    continue;
            }
            const size_t Piece = size_t(std::min<qsizetype>(Due - Done, 65536));
            const ssize_t N = write(FMaster, FStream.constData() + Done, Piece);
            if (N > 0) {
                Done += N;
            } else if (N < 0 && (errno == EAGAIN || errno == EINTR)) {
                pollfd P{FMaster, POLLOUT, 0};
                if (FRate == 0)
                    poll(&P, 1, 100);
            } else {
                break;
            }
        }
        FCpu = ThreadCpu() - Cpu0;
        FDone = true;
    }

    int FMaster;
    const QByteArray& FStream;
    const qint64 FRate;
    std::atomic<bool> FStop{false};
    std::atomic<bool> FDone{false};
    std::atomic<double> FCpu{0};
    std::thread FThread;
};

// Reads what the program sends down the line and notes when each byte arrived.
class TWireReader {
public:
    explicit TWireReader(int Master) : FMaster(Master)
    {
        FThread = std::thread([this] { Run(); });
    }
    ~TWireReader() { Finish(); }
    void Finish()
    {
        FStop = true;
        if (FThread.joinable())
            FThread.join();
    }
    double Cpu() const { return FCpu; }
    const std::vector<TClock::time_point>& Arrivals() const { return FArrivals; }

private:
    void Run()
    {
        const double Cpu0 = ThreadCpu();
        while (!FStop) {
            pollfd P{FMaster, POLLIN, 0};
            if (poll(&P, 1, 50) <= 0 || !(P.revents & POLLIN))
                continue;
            char Buf[256];
            const ssize_t N = read(FMaster, Buf, sizeof Buf);
            const auto Now = TClock::now();
            for (ssize_t I = 0; I < N; ++I)
                FArrivals.push_back(Now);
        }
        FCpu = ThreadCpu() - Cpu0;
    }

    int FMaster;
    std::atomic<bool> FStop{false};
    std::atomic<double> FCpu{0};
    std::vector<TClock::time_point> FArrivals;
    std::thread FThread;
};

// Runs the event loop until the file at Path holds Size bytes or stops growing. The file is
// watched from a thread of its own, whose CPU time is measured apart, so that the main thread,
// whose CPU is the window's, wakes for nothing but the window.
class TFileWatch {
public:
    TFileWatch(const QString& Path, qint64 Size) : FPath(Path), FSize(Size) {}
    // Gives the time the file last grew.
    TClock::time_point Wait()
    {
        QEventLoop Loop;
        std::thread Watch([&] {
            const double Cpu0 = ThreadCpu();
            qint64 Last = -1;
            FLastGrowth = TClock::now();
            for (;;) {
                const qint64 Now = FileSize(FPath);
                const auto Time = TClock::now();
                if (Now != Last) {
                    Last = Now;
                    FLastGrowth = Time;
                }
                if (Now >= FSize || Time - FLastGrowth > std::chrono::milliseconds(StallMs))
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            FCpu = ThreadCpu() - Cpu0;
            QMetaObject::invokeMethod(&Loop, "quit", Qt::QueuedConnection);
        });
        Loop.exec();
        Watch.join();
        return FLastGrowth;
    }
    double Cpu() const { return FCpu; }

private:
    const QString FPath;
    const qint64 FSize;
    TClock::time_point FLastGrowth;
    double FCpu = 0;
};

// Bytes of Sent missing from or wrong in the file: 0 when it holds Sent byte for byte.
qint64 BytesLost(const QString& Path, const QByteArray& Sent)
{
    QFile Log(Path);
    if (!Log.open(QIODevice::ReadOnly))
        return Sent.size();
    const QByteArray Got = Log.readAll();
    qint64 Lost = std::max<qint64>(0, Sent.size() - Got.size()) + std::max<qint64>(0, Got.size() - Sent.size());
    const qsizetype Common = std::min(Got.size(), Sent.size());
    for (qsizetype I = 0; I < Common; ++I)
        Lost += Got[I] != Sent[I];
    return Lost;
}

struct TRunResult {
    QString Name;
    double MBps = 0;
    double CpuPerMB = 0;
    // CPU time over wall time: the share of one core the run took, and the main thread's part.
    double CpuShare = 0;
    double MainShare = 0;
    // The X server's CPU over the same time, for a run that draws on one (else 0).
    double XShare = 0;
    qint64 Lost = 0;
};

struct TLatency {
    int Typed = 0;
    std::vector<double> HandledMs;
    std::vector<double> WireMs;
};

QString Summary(std::vector<double> Ms)
{
    if (Ms.empty())
        return QStringLiteral("none arrived");
    std::sort(Ms.begin(), Ms.end());
    return QStringLiteral("median %1 ms, max %2 ms (%3 keys)")
        .arg(Ms[Ms.size() / 2], 0, 'f', 2)
        .arg(Ms.back(), 0, 'f', 2)
        .arg(Ms.size());
}

void WriteSettings(const QString& SettingsFile, const QString& Device, const QString& Mode, const QString& LogPath)
{
    QFile Ini(SettingsFile);
    if (!Ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    Ini.write("[Porty]\nCom1=" + QFile::encodeName(Device) + "\n[Port]\nNumer=1\n" +
              "[Opcje]\nVarkolen=" + Mode.toLatin1() + "\nEcho=0\nLog=" +
              QFile::encodeName(LogPath) + "\n");
}

// How long the keys are typed on a quiet line.
constexpr int QuietMs = 1500;

// CPU seconds a process has used so far, all its threads, from /proc: -1 when it is gone.
double PeerCpu(qint64 Pid)
{
    double Seconds = 0;
    bool Any = false;
    QDirIterator Tasks(QStringLiteral("/proc/%1/task").arg(Pid), QDir::Dirs | QDir::NoDotAndDotDot);
    while (Tasks.hasNext()) {
        QFile Stat(Tasks.next() + QStringLiteral("/schedstat"));
        if (!Stat.open(QIODevice::ReadOnly))
            continue;
        Seconds += Stat.readAll().split(' ').value(0).toDouble() / 1e9;
        Any = true;
    }
    return Any ? Seconds : -1;
}

// One mode through the real window, capturing into a log. With Latency it also types a key
// every 100 ms and notes when the window took it and when it reached the other end. An empty
// Stream is a quiet line: the keys alone, for QuietMs. With the pid of the X server the window
// draws on, that server's CPU over the run is noted too.
TRunResult RunMode(const QString& Mode, const QByteArray& Stream, const QDir& Folder,
                   TLatency* Latency, int BytesPerSecond = 0, qint64 XServer = 0)
{
    TRunResult Result;
    Result.Name = Mode + QStringLiteral(" + log");
    Result.Lost = Stream.size();
    TPty Pty;
    const QString LogPath = Folder.filePath(Mode + QStringLiteral(".log"));
    QFile::remove(LogPath);
    WriteSettings(SettingsIn(Folder), Pty.SlavePath(), Mode, LogPath);

    std::unique_ptr<TTermForm> Form(new TTermForm(ServicesIn(Folder)));
    Form->setAttribute(Qt::WA_DeleteOnClose, false);
    Form->show();
    Form->btOpenClick(Form.get());
    if (!Form->Comm1->IsOpen()) {
        std::fprintf(stderr, "%s: the port did not open\n", qPrintable(Mode));
        return Result;
    }
    fcntl(Pty.Master(), F_SETFL, fcntl(Pty.Master(), F_GETFL) | O_NONBLOCK);

    std::vector<TClock::time_point> Posted;
    std::vector<double> HandledMs;
    QTimer Typist;
    if (Latency) {
        QObject::connect(Form->Memo1, &TScreenText::KeyPressed, [&](char) {
            if (HandledMs.size() < Posted.size())
                HandledMs.push_back(Seconds(TClock::now() - Posted[HandledMs.size()]) * 1000.0);
        });
        QObject::connect(&Typist, &QTimer::timeout, [&] {
            Posted.push_back(TClock::now());
            QCoreApplication::postEvent(
                Form->Memo1,
                new QKeyEvent(QEvent::KeyPress, Qt::Key_K, Qt::NoModifier, QStringLiteral("k")));
        });
    }

    const double XCpu0 = XServer ? PeerCpu(XServer) : 0;
    const double Cpu0 = ProcessCpu();
    const double MainCpu0 = ThreadCpu();
    const auto Start = TClock::now();
    TWireReader Wire(Pty.Master());
    TWriter Writer(Pty.Master(), Stream, BytesPerSecond);
    if (Latency)
        Typist.start(100);
    TFileWatch Watch(LogPath, Stream.size());
    auto End = Start;
    if (Stream.isEmpty()) {
        QEventLoop Quiet;
        QTimer::singleShot(QuietMs, &Quiet, &QEventLoop::quit);
        Quiet.exec();
        End = TClock::now();
    } else {
        End = Watch.Wait();
    }
    Typist.stop();
    Writer.Finish();
    Wire.Finish();
    const double Cpu = ProcessCpu() - Cpu0 - Writer.Cpu() - Wire.Cpu() - Watch.Cpu();
    const double MainCpu = ThreadCpu() - MainCpu0;
    const double XCpu = XServer ? PeerCpu(XServer) - XCpu0 : 0;
    Form->Comm1->Close();

    const double MB = double(FileSize(LogPath)) / MiB;
    Result.MBps = MB / Seconds(End - Start);
    Result.CpuPerMB = MB > 0 ? Cpu / MB : 0;
    Result.CpuShare = Cpu / Seconds(End - Start);
    Result.MainShare = MainCpu / Seconds(End - Start);
    Result.XShare = XCpu / Seconds(End - Start);
    Result.Lost = BytesLost(LogPath, Stream);
    if (Latency) {
        Latency->Typed += int(Posted.size());
        Latency->HandledMs.insert(Latency->HandledMs.end(), HandledMs.begin(), HandledMs.end());
        const auto& Arrivals = Wire.Arrivals();
        for (size_t I = 0; I < Arrivals.size() && I < Posted.size(); ++I)
            Latency->WireMs.push_back(Seconds(Arrivals[I] - Posted[I]) * 1000.0);
    }
    return Result;
}

// The limit: the same stream through a pty straight into a file, read as fast as it comes.
TRunResult RunPlainCopy(const QByteArray& Stream, const QDir& Folder, int BytesPerSecond = 0)
{
    TRunResult Result;
    Result.Name = QStringLiteral("plain copy pty -> file");
    TPty Pty;
    const QString CopyPath = Folder.filePath(QStringLiteral("copy.bin"));
    const int Slave = open(QFile::encodeName(Pty.SlavePath()).constData(), O_RDWR | O_NOCTTY);
    const int Out = open(QFile::encodeName(CopyPath).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (Slave < 0 || Out < 0) {
        Result.Lost = Stream.size();
        return Result;
    }
    termios Raw{};
    tcgetattr(Slave, &Raw);
    cfmakeraw(&Raw);
    tcsetattr(Slave, TCSANOW, &Raw);
    fcntl(Pty.Master(), F_SETFL, fcntl(Pty.Master(), F_GETFL) | O_NONBLOCK);

    const double Cpu0 = ProcessCpu();
    const auto Start = TClock::now();
    auto End = Start;
    {
        TWriter Writer(Pty.Master(), Stream, BytesPerSecond);
        std::vector<char> Buf(65536);
        qint64 Got = 0;
        while (Got < Stream.size()) {
            pollfd P{Slave, POLLIN, 0};
            if (poll(&P, 1, StallMs) <= 0)
                break;
            const ssize_t N = read(Slave, Buf.data(), Buf.size());
            if (N <= 0 || write(Out, Buf.data(), size_t(N)) != N)
                break;
            Got += N;
        }
        End = TClock::now();
        Writer.Finish();
        const double Cpu = ProcessCpu() - Cpu0 - Writer.Cpu();
        const double MB = double(Got) / MiB;
        Result.MBps = MB / Seconds(End - Start);
        Result.CpuPerMB = MB > 0 ? Cpu / MB : 0;
        Result.CpuShare = Cpu / Seconds(End - Start);
        Result.MainShare = Result.CpuShare;
    }
    close(Out);
    close(Slave);
    Result.Lost = BytesLost(CopyPath, Stream);
    return Result;
}

// Whether the process holds the file at Path open.
bool Holds(qint64 Pid, const QString& Path)
{
    QDirIterator Fds(QStringLiteral("/proc/%1/fd").arg(Pid), QDir::Files | QDir::System);
    while (Fds.hasNext())
        if (QFileInfo(Fds.next()).symLinkTarget() == Path)
            return true;
    return false;
}

// Another serial terminal as the peer to compare with: started on the pty's slave (its input a
// pipe that stays open and silent, its output to /dev/null), then the stream at the given rate;
// its CPU is read from /proc. Bytes lost are not known (-1).
TRunResult RunPeer(const QString& Program, QStringList Arguments, const QByteArray& Stream, int BytesPerSecond)
{
    TRunResult Result;
    Result.Name = Program;
    Result.Lost = -1;
    const QString Path = QStandardPaths::findExecutable(Program);
    if (Path.isEmpty()) {
        Result.Name += QStringLiteral(" (not installed)");
        return Result;
    }
    TPty Pty;
    QProcess Peer;
    Peer.setStandardOutputFile(QProcess::nullDevice());
    Peer.setStandardErrorFile(QProcess::nullDevice());
    Arguments.append(Pty.SlavePath());
    Peer.start(Path, Arguments);
    if (!Peer.waitForStarted(5000))
        return Result;
    const qint64 Pid = Peer.processId();
    const auto Deadline = TClock::now() + std::chrono::seconds(5);
    while (!Holds(Pid, Pty.SlavePath()) && TClock::now() < Deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Time for its settings of the line, made right after the open.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    fcntl(Pty.Master(), F_SETFL, fcntl(Pty.Master(), F_GETFL) | O_NONBLOCK);
    const double Cpu0 = PeerCpu(Pid);
    const auto Start = TClock::now();
    {
        TWriter Writer(Pty.Master(), Stream, BytesPerSecond);
        Writer.Wait(int(Stream.size() * 2000 / std::max(1, BytesPerSecond)) + StallMs);
    }
    // The last tick's bytes are read.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto End = TClock::now();
    const double Cpu = PeerCpu(Pid) - Cpu0;
    Peer.kill();
    Peer.waitForFinished(5000);
    if (Cpu0 < 0 || Cpu < 0)
        return Result;
    Result.CpuShare = Cpu / Seconds(End - Start);
    Result.MainShare = Result.CpuShare;
    Result.MBps = double(Stream.size()) / MiB / Seconds(End - Start);
    return Result;
}

// Pid and all its descendants, from /proc/*/task/*/children.
std::vector<qint64> ProcessTree(qint64 Pid)
{
    std::vector<qint64> Tree{Pid};
    for (size_t At = 0; At < Tree.size(); ++At) {
        QDirIterator Tasks(QStringLiteral("/proc/%1/task").arg(Tree[At]), QDir::Dirs | QDir::NoDotAndDotDot);
        while (Tasks.hasNext()) {
            QFile Children(Tasks.next() + QStringLiteral("/children"));
            if (!Children.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray& Child : Children.readAll().split(' '))
                if (const qint64 Id = Child.trimmed().toLongLong(); Id > 0)
                    Tree.push_back(Id);
        }
    }
    return Tree;
}

// CPU seconds of the processes in Tree that still run.
double TreeCpu(const std::vector<qint64>& Tree)
{
    double Seconds = 0;
    for (const qint64 Pid : Tree)
        Seconds += std::max(0.0, PeerCpu(Pid));
    return Seconds;
}

// Ends the processes of Tree but its root (the children of a terminal emulator, started by it),
// and waits until each is gone.
void EndDescendants(const std::vector<qint64>& Tree)
{
    for (size_t I = 1; I < Tree.size(); ++I)
        kill(pid_t(Tree[I]), SIGTERM);
    for (size_t I = 1; I < Tree.size(); ++I) {
        const QString Proc = QStringLiteral("/proc/%1").arg(Tree[I]);
        const auto Deadline = TClock::now() + std::chrono::seconds(5);
        while (QFileInfo::exists(Proc) && TClock::now() < Deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (QFileInfo::exists(Proc))
            kill(pid_t(Tree[I]), SIGKILL);
    }
}

// Another serial terminal as a user runs it: inside xterm (80x24, its defaults) on the X server
// of pid XServer, drawing what arrives, with its capture log at LogOption's path. The CPU counted
// is the peer's and the terminal emulator's together; the X server's is noted apart. The run ends
// when the log holds the whole stream (or stops growing), and the log is checked byte for byte.
TRunResult RunPeerInTerminal(const QString& Program, const QStringList& Arguments, const QStringList& LogOption,
                             const QByteArray& Stream, int BytesPerSecond, const QDir& Folder, qint64 XServer)
{
    TRunResult Result;
    Result.Name = Program + QStringLiteral(" in xterm + log");
    Result.Lost = -1;
    const QString Path = QStandardPaths::findExecutable(Program);
    const QString Terminal = QStandardPaths::findExecutable(QStringLiteral("xterm"));
    if (Path.isEmpty() || Terminal.isEmpty()) {
        Result.Name += Path.isEmpty() ? QStringLiteral(" (not installed)") : QStringLiteral(" (no xterm)");
        return Result;
    }
    TPty Pty;
    const QString LogPath = Folder.filePath(Program + QStringLiteral("-term.log"));
    QFile::remove(LogPath);
    QProcess Term;
    Term.setStandardOutputFile(QProcess::nullDevice());
    Term.setStandardErrorFile(QProcess::nullDevice());
    // Killed with the benchmark, however it ends; the peer then loses its terminal and ends too.
    Term.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    QStringList Command{QStringLiteral("-geometry"), QStringLiteral("80x24"), QStringLiteral("-e"), Path};
    Command << Arguments;
    for (const QString& Option : LogOption)
        Command << QString(Option).replace(QStringLiteral("%log"), LogPath);
    Command << Pty.SlavePath();
    Term.start(Terminal, Command);
    if (!Term.waitForStarted(5000))
        return Result;
    const auto Deadline = TClock::now() + std::chrono::seconds(10);
    std::vector<qint64> Tree;
    const auto Opened = [&] {
        Tree = ProcessTree(Term.processId());
        return std::any_of(Tree.begin() + 1, Tree.end(), [&](qint64 Pid) { return Holds(Pid, Pty.SlavePath()); });
    };
    while (!Opened() && TClock::now() < Deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Time for its settings of the line and for the terminal's first frame.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Tree = ProcessTree(Term.processId());
    fcntl(Pty.Master(), F_SETFL, fcntl(Pty.Master(), F_GETFL) | O_NONBLOCK);
    const double Cpu0 = TreeCpu(Tree);
    const double XCpu0 = PeerCpu(XServer);
    const auto Start = TClock::now();
    TWriter Writer(Pty.Master(), Stream, BytesPerSecond);
    TFileWatch Watch(LogPath, Stream.size());
    const auto End = Watch.Wait();
    const double Cpu = TreeCpu(Tree) - Cpu0;
    const double XCpu = PeerCpu(XServer) - XCpu0;
    Writer.Finish();
    EndDescendants(Tree);
    Term.terminate();
    if (!Term.waitForFinished(5000)) {
        Term.kill();
        Term.waitForFinished(5000);
    }
    Result.CpuShare = Cpu / Seconds(End - Start);
    Result.MainShare = Result.CpuShare;
    Result.XShare = XCpu / Seconds(End - Start);
    Result.MBps = double(FileSize(LogPath)) / MiB / Seconds(End - Start);
    Result.Lost = BytesLost(LogPath, Stream);
    return Result;
}

// Heap bytes per screen line once a million 70-column lines have been drawn.
double ScreenBytesPerLine(const QDir& Work, int Lines)
{
    TTermForm Form(ServicesIn(Work));
    Form.setAttribute(Qt::WA_DeleteOnClose, false);
    Form.SetModeFromName(QStringLiteral("ASCII"));
    const size_t Before = mallinfo2().uordblks;
    const QByteArray Line = QByteArray(68, 'x') + "\r\n";
    QByteArray Block;
    for (int I = 0; I < 1000; ++I)
        Block.append(Line);
    for (int Drawn = 0; Drawn < Lines; Drawn += 1000)
        Form.DisplayBlock(Block);
    const size_t After = mallinfo2().uordblks;
    return double(After - Before) / double(std::max(1, Form.Memo1->Model().LineCount()));
}

// Median throughput and CPU of one run's rounds; bytes lost is the worst round's.
TRunResult Median(std::vector<TRunResult> Runs)
{
    TRunResult Result = Runs.front();
    const auto Middle = [&](auto Field) {
        std::vector<double> Values;
        for (const TRunResult& Run : Runs)
            Values.push_back(Run.*Field);
        std::sort(Values.begin(), Values.end());
        return Values[Values.size() / 2];
    };
    Result.MBps = Middle(&TRunResult::MBps);
    Result.CpuPerMB = Middle(&TRunResult::CpuPerMB);
    Result.CpuShare = Middle(&TRunResult::CpuShare);
    Result.MainShare = Middle(&TRunResult::MainShare);
    Result.XShare = Middle(&TRunResult::XShare);
    for (const TRunResult& Run : Runs)
        Result.Lost = std::max(Result.Lost, Run.Lost);
    return Result;
}

QString MachineText()
{
    QString Cpu;
    QFile Info(QStringLiteral("/proc/cpuinfo"));
    if (Info.open(QIODevice::ReadOnly)) {
        for (const QByteArray& Line : Info.readAll().split('\n'))
            if (Line.startsWith("model name")) {
                Cpu = QString::fromLatin1(Line.mid(Line.indexOf(':') + 1).trimmed());
                break;
            }
    }
    utsname Name{};
    uname(&Name);
    return QStringLiteral("%1, %2 cores, Linux %3")
        .arg(Cpu.isEmpty() ? QStringLiteral("unknown CPU") : Cpu)
        .arg(std::thread::hardware_concurrency())
        .arg(QString::fromLatin1(Name.release));
}

// Each mode with a log, and the plain copy, at a real line's rate: 25.6 KB/s (256000 baud) and
// 1.2 MB/s (a 12 Mbaud adapter), sent in 1 ms ticks for Seconds seconds.
int RunPaced(const QDir& Work, int Seconds, int Rounds)
{
    const int Rates[] = {25600, 1200000};
    const QString Modes[] = {QStringLiteral("ASCII"), QStringLiteral("HEX"), QStringLiteral("FAST")};
    std::printf("Paced: %d s per run, %d rounds; each figure is the median of its rounds\n\n", Seconds,
                Rounds);
    std::printf("| rate | run | CPU share of one core | of it the main thread | × plain copy | bytes lost |\n"
                "|---|---|---:|---:|---:|---:|\n");
    for (const int Rate : Rates) {
        const QByteArray Stream = MakeStream(qint64(Rate) * Seconds);
        std::vector<std::vector<TRunResult>> Results(6);
        for (int Round = 0; Round < Rounds; ++Round) {
            Results[0].push_back(RunPlainCopy(Stream, Work, Rate));
            for (int M = 0; M < 3; ++M)
                Results[M + 1].push_back(RunMode(Modes[M], Stream, Work, nullptr, Rate));
            // The peers read the same stream the same way; neither is told the line's rate.
            Results[4].push_back(RunPeer(QStringLiteral("picocom"), {QStringLiteral("--quiet"), QStringLiteral("--noreset")},
                                         Stream, Rate));
            Results[5].push_back(RunPeer(QStringLiteral("tio"), {QStringLiteral("--mute")}, Stream, Rate));
        }
        const double Plain = Median(Results[0]).CpuShare;
        for (std::vector<TRunResult>& Runs : Results) {
            const TRunResult Run = Median(Runs);
            std::printf("| %.1f KB/s | %s | %.1f %% | %.1f %% | %.2f | %s |\n", Rate / 1000.0, qPrintable(Run.Name),
                        Run.CpuShare * 100.0, Run.MainShare * 100.0, Plain > 0 ? Run.CpuShare / Plain : 0.0,
                        Run.Lost < 0 ? "–" : qPrintable(QString::number(Run.Lost)));
            std::fflush(stdout);
        }
    }
    return 0;
}

// The load average of the machine, as uptime gives it.
QString Load()
{
    QFile Average(QStringLiteral("/proc/loadavg"));
    if (!Average.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(Average.readAll().split(' ').mid(0, 3).join(' '));
}

// An X server of the benchmark's own for the runs that draw: an Xvfb on the first free display
// (it writes the number to a pipe once it takes clients). Started before any thread, stopped
// when this goes, and killed by the kernel if the benchmark dies first.
class TXvfb {
public:
    TXvfb()
    {
        int Pipe[2];
        if (pipe(Pipe) != 0)
            return;
        const pid_t Parent = getpid();
        FPid = fork();
        if (FPid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != Parent)
                _exit(1);
            close(Pipe[0]);
            const int Null = open("/dev/null", O_RDWR);
            dup2(Null, STDIN_FILENO);
            dup2(Null, STDOUT_FILENO);
            dup2(Null, STDERR_FILENO);
            const std::string Fd = std::to_string(Pipe[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", Fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(Pipe[1]);
        QByteArray Number;
        const auto Deadline = TClock::now() + std::chrono::seconds(30);
        while (FPid > 0 && !Number.endsWith('\n') && TClock::now() < Deadline) {
            pollfd P{Pipe[0], POLLIN, 0};
            if (poll(&P, 1, 100) <= 0)
                continue;
            char Buf[16];
            const ssize_t N = read(Pipe[0], Buf, sizeof Buf);
            if (N <= 0)
                break;
            Number.append(Buf, N);
        }
        close(Pipe[0]);
        if (Number.endsWith('\n'))
            FDisplay = ":" + Number.trimmed();
    }
    ~TXvfb()
    {
        if (FPid <= 0)
            return;
        kill(FPid, SIGTERM);
        for (int Waited = 0; Waited < 500; ++Waited) {
            if (waitpid(FPid, nullptr, WNOHANG) == FPid)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(FPid, SIGKILL);
        waitpid(FPid, nullptr, 0);
    }
    TXvfb(const TXvfb&) = delete;
    TXvfb& operator=(const TXvfb&) = delete;
    // ":N", or empty when the server did not come up.
    const QByteArray& Display() const { return FDisplay; }
    qint64 Pid() const { return FPid; }

private:
    pid_t FPid = -1;
    QByteArray FDisplay;
};

// At 1.2 MB/s, everything drawn on a real X server: the window (on the Xvfb, not offscreen) in
// each mode with a log, picocom and tio each inside an xterm with their logs, and beside them the
// plain copy and picocom and tio to /dev/null as the paced run has them. Rounds interleave the
// runs; each run's figures are given for every round, and the ratios from the medians.
int RunDrawn(const QDir& Work, int Seconds, int Rounds, const TXvfb& XServer)
{
    const int Rate = 1200000;
    const QString Modes[] = {QStringLiteral("ASCII"), QStringLiteral("HEX"), QStringLiteral("FAST")};
    const QByteArray Stream = MakeStream(qint64(Rate) * Seconds);
    std::printf("Drawn on Xvfb %s at %.1f MB/s: %d s per run, %d rounds\n", XServer.Display().constData(),
                Rate / 1e6, Seconds, Rounds);
    std::vector<std::vector<TRunResult>> Results(8);
    for (int Round = 0; Round < Rounds; ++Round) {
        std::printf("round %d, load average %s\n", Round + 1, qPrintable(Load()));
        std::fflush(stdout);
        Results[0].push_back(RunPlainCopy(Stream, Work, Rate));
        for (int M = 0; M < 3; ++M)
            Results[M + 1].push_back(RunMode(Modes[M], Stream, Work, nullptr, Rate, XServer.Pid()));
        Results[4].push_back(RunPeer(QStringLiteral("picocom"), {QStringLiteral("--quiet"), QStringLiteral("--noreset")},
                                     Stream, Rate));
        Results[5].push_back(RunPeer(QStringLiteral("tio"), {QStringLiteral("--mute")}, Stream, Rate));
        Results[6].push_back(RunPeerInTerminal(QStringLiteral("picocom"),
                                               {QStringLiteral("--quiet"), QStringLiteral("--noreset")},
                                               {QStringLiteral("--logfile"), QStringLiteral("%log")}, Stream, Rate,
                                               Work, XServer.Pid()));
        Results[7].push_back(RunPeerInTerminal(QStringLiteral("tio"), {QStringLiteral("--mute")},
                                               {QStringLiteral("--log"), QStringLiteral("--log-file"), QStringLiteral("%log")},
                                               Stream, Rate, Work, XServer.Pid()));
    }
    std::printf("load average at the end %s\n\n", qPrintable(Load()));
    const double Plain = Median(Results[0]).CpuShare;
    // The better peer of each kind: the one that costs less.
    const auto Better = [&](size_t A, size_t B) {
        const TRunResult First = Median(Results[A]), Second = Median(Results[B]);
        return First.CpuShare > 0 && (Second.CpuShare <= 0 || First.CpuShare <= Second.CpuShare) ? First : Second;
    };
    const TRunResult Quiet = Better(4, 5), Drawn = Better(6, 7);
    std::printf("Better peer to /dev/null: %s; better peer in xterm: %s\n\n", qPrintable(Quiet.Name),
                qPrintable(Drawn.Name));
    std::printf("| run | MB/s | CPU share of one core, each round | median | × plain copy | × %s | × %s | X server | "
                "with the X server × %s with it | bytes lost |\n|---|---:|---|---:|---:|---:|---:|---:|---:|---:|\n",
                qPrintable(Quiet.Name), qPrintable(Drawn.Name), qPrintable(Drawn.Name));
    for (std::vector<TRunResult>& Runs : Results) {
        const TRunResult Run = Median(Runs);
        QStringList Each;
        for (const TRunResult& One : Runs)
            Each << QString::number(One.CpuShare * 100.0, 'f', 1);
        const auto Ratio = [](double A, double B) { return B > 0 ? A / B : 0.0; };
        std::printf("| %s | %.2f | %s %% | %.1f %% | %.2f | %.2f | %.2f | %.1f %% | %.2f | %s |\n", qPrintable(Run.Name),
                    Run.MBps, qPrintable(Each.join(QStringLiteral(", "))), Run.CpuShare * 100.0, Ratio(Run.CpuShare, Plain),
                    Ratio(Run.CpuShare, Quiet.CpuShare), Ratio(Run.CpuShare, Drawn.CpuShare), Run.XShare * 100.0,
                    Ratio(Run.CpuShare + Run.XShare, Drawn.CpuShare + Drawn.XShare),
                    Run.Lost < 0 ? "–" : qPrintable(QString::number(Run.Lost)));
    }
    return 0;
}

// Search through a million rows: the time of one Find (it counts every match and finds the
// next) for a term that is there, one that is nowhere, and hex bytes in a dump.
int RunSearch()
{
    const int Rows = 1000000;
    TScreen Text;
    int Column = 1;
    int Gap = 0;
    TRenderer Renderer(Text, Column, Gap);
    QByteArray Block;
    for (int I = 0; I < Rows; ++I) {
        Block += "[" + QByteArray::number(I) + "] sensor " + QByteArray::number(I % 977) +
                 (I % 1000 == 999 ? " ERROR overheat\r\n" : " temperature ok\r\n");
        if (Block.size() > 65536) {
            Renderer.Block(TLayout::Ascii, Block, 1);
            Block.clear();
        }
    }
    Renderer.Block(TLayout::Ascii, Block, 1);
    TScreen Dump;
    Column = 1;
    Gap = 0;
    TRenderer Hex(Dump, Column, Gap);
    const QByteArray Stream = MakeStream(16LL * Rows);
    for (qint64 At = 0; At < Stream.size(); At += 65536)
        Hex.Block(TLayout::Hex, Stream.mid(At, 65536), 1);
    const auto Time = [](const TScreen& Screen, const QString& Term, bool MatchCase, bool InHex) {
        TSearch Search(Screen);
        Search.SetTerm(Term, MatchCase, InHex);
        std::vector<double> Ms;
        int Count = 0;
        for (int Round = 0; Round < 5; ++Round) {
            const auto Start = TClock::now();
            Count = Search.Find(Screen.LineIndex(Screen.LineCount() / 2), false).Count;
            Ms.push_back(Seconds(TClock::now() - Start) * 1000.0);
        }
        std::sort(Ms.begin(), Ms.end());
        std::printf("| %s | %d | %d | %.1f ms |\n", qPrintable(Term), Screen.LineCount(), Count, Ms[Ms.size() / 2]);
    };
    std::printf("| term | rows | matches | one search (median of 5) |\n|---|---:|---:|---:|\n");
    Time(Text, QStringLiteral("error"), false, false);
    Time(Text, QStringLiteral("ERROR"), true, false);
    Time(Text, QStringLiteral("nowhere"), false, false);
    Time(Dump, QStringLiteral("0D 0A"), false, true);
    return 0;
}

// The process's resident memory in megabytes, from /proc/self/status.
double ResidentMB()
{
    QFile Status(QStringLiteral("/proc/self/status"));
    if (!Status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& Line : Status.readAll().split('\n'))
        if (Line.startsWith("VmRSS:"))
            return Line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Copying a million rows with their times ("Zaznacz wszystko", Ctrl+Insert): how long the window's
// event loop is kept from running (a 1 ms timer's longest gap), how long until the clipboard
// holds the text, and the memory it takes.
int RunCopy()
{
    const int Rows = 1000000;
    TScreenText Screen(nullptr, LineWidth);
    Screen.resize(600, 300);
    Screen.show();
    Screen.SetTimesShown(true);
    int Column = 1;
    int Gap = 0;
    TRenderer Renderer(Screen.Model(), Column, Gap);
    const qint64 Start = QDateTime::currentMSecsSinceEpoch() - Rows;
    QByteArray Block;
    for (int I = 0; I < Rows; ++I) {
        Block = "[" + QByteArray::number(I) + "] sensor " + QByteArray::number(I % 977) + " temperature ok\r\n";
        Renderer.Block(TLayout::Ascii, Block, Start + I);
    }
    QCoreApplication::processEvents();
    std::printf("| round | longest event-loop wait | until on the clipboard | characters | memory before → after |\n"
                "|---:|---:|---:|---:|---:|\n");
    for (int Round = 1; Round <= 3; ++Round) {
        QApplication::clipboard()->clear();
        QCoreApplication::processEvents();
        malloc_trim(0);
        const double Before = ResidentMB();
        double LongestMs = 0;
        auto Last = TClock::now();
        QTimer Tick;
        Tick.setInterval(1);
        QObject::connect(&Tick, &QTimer::timeout, [&] {
            const auto Now = TClock::now();
            LongestMs = std::max(LongestMs, Seconds(Now - Last) * 1000.0);
            Last = Now;
        });
        Tick.start();
        QCoreApplication::processEvents();
        const auto Begun = TClock::now();
        Last = Begun;
        Screen.SelectAll();
        Screen.CopyToClipboard();
        LongestMs = std::max(LongestMs, Seconds(TClock::now() - Last) * 1000.0);
        Last = TClock::now();
        while (QApplication::clipboard()->text().isEmpty())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        const double TotalMs = Seconds(TClock::now() - Begun) * 1000.0;
        Tick.stop();
        const qsizetype Characters = QApplication::clipboard()->text().size();
        std::printf("| %d | %.0f ms | %.0f ms | %lld | %.0f → %.0f MB |\n", Round, LongestMs, TotalMs,
                    static_cast<long long>(Characters), Before, ResidentMB());
        std::fflush(stdout);
    }
    return 0;
}

// Wake-ups of the idle window per second, with the port closed and open on a silent line.
int RunIdle(const QDir& Work, int Seconds)
{
    TPty Pty;
    QFile Ini(SettingsIn(Work));
    if (Ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
        Ini.write("[Porty]\nCom1=" + QFile::encodeName(Pty.SlavePath()) + "\n");
    Ini.close();
    std::unique_ptr<TTermForm> Form(new TTermForm(ServicesIn(Work)));
    Form->setAttribute(Qt::WA_DeleteOnClose, false);
    Form->show();
    std::printf("| window | thread | wake-ups per second |\n|---|---|---:|\n");
    for (const bool Open : {false, true}) {
        if (Open)
            Form->btOpenClick(Form.get());
        QEventLoop Settle;
        QTimer::singleShot(1000, &Settle, &QEventLoop::quit);
        Settle.exec();
        const auto Before = ThreadSwitches();
        QEventLoop Idle;
        QTimer::singleShot(Seconds * 1000, &Idle, &QEventLoop::quit);
        Idle.exec();
        const auto After = ThreadSwitches();
        for (const auto& [Thread, Count] : After) {
            const auto Was = Before.find(Thread);
            // The measuring timer's own wake-up is the one at the end.
            const qint64 Woke = Count - (Was == Before.end() ? 0 : Was->second) - (Thread == QStringLiteral("varkolen_bench") ? 1 : 0);
            std::printf("| %s | %s | %.2f |\n", Open ? "port open, line silent" : "port closed",
                        qPrintable(Thread), double(Woke) / Seconds);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The drawn run paints on an X server of its own; every other run offscreen.
    const bool Drawn = argc > 1 && qstrcmp(argv[1], "drawn") == 0;
    std::optional<TXvfb> XServer;
    if (Drawn) {
        XServer.emplace();
        if (XServer->Display().isEmpty()) {
            std::fprintf(stderr, "Xvfb did not start\n");
            return 1;
        }
        qputenv("DISPLAY", XServer->Display());
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QTemporaryDir Folder;
    const QByteArray Runtime = (Folder.path() + QStringLiteral("/run")).toLocal8Bit();
    mkdir(Runtime.constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", Runtime);
    QApplication App(argc, argv);
    const QDir Work(Folder.path());

    std::printf("Machine: %s\n", qPrintable(MachineText()));
    if (argc > 1 && qstrcmp(argv[1], "search") == 0)
        return RunSearch();
    if (argc > 1 && qstrcmp(argv[1], "copy") == 0)
        return RunCopy();
    if (argc > 1 && qstrcmp(argv[1], "idle") == 0)
        return RunIdle(Work, argc > 2 ? std::max(1, std::atoi(argv[2])) : 10);
    if (Drawn)
        return RunDrawn(Work, argc > 2 ? std::max(1, std::atoi(argv[2])) : 8,
                        argc > 3 ? std::max(1, std::atoi(argv[3])) : 3, *XServer);
    if (argc > 1 && qstrcmp(argv[1], "paced") == 0)
        return RunPaced(Work, argc > 2 ? std::max(1, std::atoi(argv[2])) : 10,
                        argc > 3 ? std::max(1, std::atoi(argv[3])) : 3);
    const int Megabytes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 32;
    const int Rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const QByteArray Stream = MakeStream(qint64(Megabytes) * 1024 * 1024);

    std::printf("Stream: %d MiB per run, %d rounds; each figure is the median of its rounds\n\n",
                Megabytes, Rounds);
    // Rounds interleave the runs, so a slow moment of the machine touches all of them alike.
    std::vector<std::vector<TRunResult>> Results(4);
    TLatency Latency;
    for (int Round = 0; Round < Rounds; ++Round) {
        Results[0].push_back(RunPlainCopy(Stream, Work));
        Results[1].push_back(RunMode(QStringLiteral("ASCII"), Stream, Work, nullptr));
        Results[2].push_back(RunMode(QStringLiteral("HEX"), Stream, Work, &Latency));
        Results[3].push_back(RunMode(QStringLiteral("FAST"), Stream, Work, nullptr));
    }
    TLatency Quiet;
    for (int Round = 0; Round < Rounds; ++Round)
        RunMode(QStringLiteral("HEX"), QByteArray(), Work, &Quiet);
    std::vector<TRunResult> Medians;
    for (std::vector<TRunResult>& Runs : Results)
        Medians.push_back(Median(Runs));
    const double Limit = Medians[0].MBps;

    std::printf("| run | MB/s | CPU s per MB | bytes lost | share of plain copy |\n");
    std::printf("|---|---:|---:|---:|---:|\n");
    for (const TRunResult& Run : Medians)
        std::printf("| %s | %.1f | %.4f | %lld | %.2f |\n", qPrintable(Run.Name), Run.MBps, Run.CpuPerMB,
                    static_cast<long long>(Run.Lost), Limit > 0 ? Run.MBps / Limit : 0.0);
    std::printf("\nKeys typed while HEX draws at full speed: %d\n", Latency.Typed);
    std::printf("  taken by the window: %s\n", qPrintable(Summary(Latency.HandledMs)));
    std::printf("  on the wire:         %s\n", qPrintable(Summary(Latency.WireMs)));
    std::printf("Keys typed in HEX on a quiet line: %d\n", Quiet.Typed);
    std::printf("  taken by the window: %s\n", qPrintable(Summary(Quiet.HandledMs)));
    std::printf("  on the wire:         %s\n", qPrintable(Summary(Quiet.WireMs)));
    std::printf("\nScreen memory: %.1f bytes per line after a million lines\n",
                ScreenBytesPerLine(Work, 1000000));
    return 0;
}
