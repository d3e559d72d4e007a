// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The plot window live, in the real main window, offscreen: lines of 4 comma-separated values
// arrive through a pty at a real line's rate (1 MB/s, about 70,000 lines a second) in ASCII with a
// capture log, once with the plot window open and once with it closed, the runs of a round in
// turn. It reports the CPU share of one core of each run (less the writer's), the samples each
// series got against the lines sent, the frames the chart painted a second, and the bytes the log
// lost. The idle run counts the wake-ups of every thread with the plot window open and the port
// open on a silent line, from /proc/self/task/*/status.
//
//   varkolen_plot_live_bench [seconds per run, default 30] [rounds, default 1] [bytes per second,
//                            default 1000000]
//   varkolen_plot_live_bench idle [seconds, default 10]
#include "console/main.h"
#include "plot/PlotView.h"
#include "plot/PlotWindow.h"
#include "storage/SettingsPath.h"
#include "Measure.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <memory>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

// The window's services: the settings file in the benchmark's own folder.
TServices Services;

// A run whose log makes no progress for this long has lost bytes for good.
constexpr int StallMs = 10000;

// Lines of 4 values as a board prints them ("51,-3,0.25,7e2"), about 14 bytes each, to Size
// bytes, ending with a whole line; Lines is set to their count.
QByteArray MakeLines(qint64 Size, qint64& Lines)
{
    std::mt19937 Random(70);
    std::uniform_int_distribution<int> Number(0, 999);
    QByteArray Stream;
    Stream.reserve(Size + 64);
    Lines = 0;
    while (Stream.size() < Size) {
        char Line[64];
        const int N = std::snprintf(Line, sizeof Line, "%d,%d,%d.%d,%de2\r\n", Number(Random) % 100,
                                    Number(Random) % 19 - 9, Number(Random) % 10, Number(Random) % 100,
                                    Number(Random) % 10);
        Stream.append(Line, N);
        ++Lines;
    }
    return Stream;
}

// Pushes Stream into the pty's master side at Rate bytes a second in 1 ms ticks, on a thread of
// its own.
class TWriter {
public:
    TWriter(int Master, const QByteArray& Stream, qint64 Rate) : FMaster(Master), FStream(Stream), FRate(Rate)
    {
        FThread = std::thread([this] { Run(); });
    }
    ~TWriter() { Finish(); }
    void Finish()
    {
        FStop = true;
        if (FThread.joinable())
            FThread.join();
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
            Tick.tv_nsec += 1000000;
            if (Tick.tv_nsec >= 1000000000) {
                Tick.tv_nsec -= 1000000000;
                ++Tick.tv_sec;
            }
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &Tick, nullptr);
            const qsizetype Due = std::min<qsizetype>(FStream.size(), ++Ticks * FRate / 1000);
            while (Done < Due) {
                const ssize_t N = write(FMaster, FStream.constData() + Done, size_t(Due - Done));
                if (N > 0)
                    Done += N;
                else if (N < 0 && errno != EAGAIN && errno != EINTR)
                    return;
                else
                    break;
            }
        }
        FCpu = ThreadCpu() - Cpu0;
    }

    int FMaster;
    const QByteArray& FStream;
    const qint64 FRate;
    std::atomic<bool> FStop{false};
    std::atomic<double> FCpu{0};
    std::thread FThread;
};

// Counts the paint events of a widget: the chart's frames.
class TPaintCount : public QObject {
public:
    int Count = 0;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() == QEvent::Paint)
            ++Count;
        return QObject::eventFilter(Watched, Event);
    }
};

void WriteSettings(const QString& Device, const QString& LogPath)
{
    QFile Ini(Services.SettingsFile);
    if (!Ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    Ini.write("[Porty]\nCom1=" + QFile::encodeName(Device) + "\n[Port]\nNumer=1\n[Opcje]\nVarkolen=ASCII\nEcho=0\nLog=" +
              QFile::encodeName(LogPath) + "\n");
}

struct TResult {
    double CpuShare = 0;
    double MainShare = 0;
    double Frames = 0;
    // The fewest and the most samples a series got.
    qint64 Fewest = 0;
    qint64 Most = 0;
    qint64 Lost = 0;
};

TResult RunOnce(const QByteArray& Stream, qint64 Rate, bool PlotOpen, const QDir& Folder)
{
    TResult Result;
    Result.Lost = Stream.size();
    TPty Pty;
    const QString LogPath = Folder.filePath(QStringLiteral("plot.log"));
    QFile::remove(LogPath);
    WriteSettings(Pty.SlavePath(), LogPath);
    std::unique_ptr<TTermForm> Form(new TTermForm(Services));
    Form->setAttribute(Qt::WA_DeleteOnClose, false);
    Form->show();
    Form->btOpenClick(Form.get());
    if (!Form->Comm1->IsOpen()) {
        std::fprintf(stderr, "the port did not open\n");
        return Result;
    }
    TPaintCount Paints;
    if (PlotOpen) {
        Form->mnuPlotClick(Form.get());
        Form->PlotWindow->View->viewport()->installEventFilter(&Paints);
    }
    QCoreApplication::processEvents();
    fcntl(Pty.Master(), F_SETFL, fcntl(Pty.Master(), F_GETFL) | O_NONBLOCK);

    Paints.Count = 0;
    const double Cpu0 = ProcessCpu();
    const double MainCpu0 = ThreadCpu();
    const auto Start = TClock::now();
    TWriter Writer(Pty.Master(), Stream, Rate);
    // Until the log holds every byte, or stops growing.
    QEventLoop Loop;
    QTimer Check;
    qint64 Last = -1;
    auto LastGrowth = TClock::now();
    QObject::connect(&Check, &QTimer::timeout, [&] {
        const qint64 Now = FileSize(LogPath);
        if (Now != Last) {
            Last = Now;
            LastGrowth = TClock::now();
        }
        if (Now >= Stream.size() || TClock::now() - LastGrowth > std::chrono::milliseconds(StallMs))
            Loop.quit();
    });
    Check.start(20);
    Loop.exec();
    const auto End = TClock::now();
    Writer.Finish();
    const double Wall = Seconds(End - Start);
    Result.CpuShare = (ProcessCpu() - Cpu0 - Writer.Cpu()) / Wall;
    Result.MainShare = (ThreadCpu() - MainCpu0) / Wall;
    Result.Frames = Paints.Count / Wall;
    if (PlotOpen) {
        // The last block's frame is still to come.
        Form->PlotWindow->Frame();
        const TSampleStore& Store = Form->PlotWindow->Model().Store();
        Result.Fewest = Store.SeriesCount() > 0 ? Store.Series(0).Size() : 0;
        for (int S = 0; S < Store.SeriesCount(); ++S) {
            Result.Fewest = std::min(Result.Fewest, Store.Series(S).Size());
            Result.Most = std::max(Result.Most, Store.Series(S).Size());
        }
        if (Store.SeriesCount() != 4)
            std::fprintf(stderr, "%d series instead of 4\n", Store.SeriesCount());
    }
    Form->Comm1->Close();
    QFile Log(LogPath);
    if (Log.open(QIODevice::ReadOnly)) {
        const QByteArray Got = Log.readAll();
        Result.Lost = std::abs(Got.size() - Stream.size());
        for (qsizetype I = 0; I < std::min(Got.size(), Stream.size()); ++I)
            Result.Lost += Got[I] != Stream[I];
    }
    return Result;
}

int RunRate(const QDir& Folder, int Seconds, int Rounds, qint64 Rate)
{
    qint64 Lines = 0;
    const QByteArray Stream = MakeLines(Rate * Seconds, Lines);
    std::printf("%lld lines of 4 values (%.1f MB) at %.2f MB/s: %.0f lines a second, %d s a run, %d rounds\n\n",
                static_cast<long long>(Lines), Stream.size() / 1e6, Rate / 1e6, double(Lines) / Seconds, Seconds,
                Rounds);
    std::printf("| round | plot | CPU share of one core | of it the main thread | frames a second | samples a series "
                "(fewest, most) | lines sent | bytes lost |\n|---:|---|---:|---:|---:|---:|---:|---:|\n");
    std::vector<double> Open;
    std::vector<double> Closed;
    for (int Round = 1; Round <= Rounds; ++Round) {
        for (const bool PlotOpen : {false, true}) {
            const TResult R = RunOnce(Stream, Rate, PlotOpen, Folder);
            (PlotOpen ? Open : Closed).push_back(R.CpuShare);
            if (PlotOpen)
                std::printf("| %d | open | %.1f %% | %.1f %% | %.1f | %lld, %lld | %lld | %lld |\n", Round,
                            R.CpuShare * 100, R.MainShare * 100, R.Frames, static_cast<long long>(R.Fewest),
                            static_cast<long long>(R.Most), static_cast<long long>(Lines),
                            static_cast<long long>(R.Lost));
            else
                std::printf("| %d | closed | %.1f %% | %.1f %% | — | — | %lld | %lld |\n", Round, R.CpuShare * 100,
                            R.MainShare * 100, static_cast<long long>(Lines), static_cast<long long>(R.Lost));
            std::fflush(stdout);
        }
    }
    std::printf("\nMedian CPU share: plot closed %.1f %%, open %.1f %%: open / closed = %.2f\n", Median(Closed) * 100,
                Median(Open) * 100, Median(Open) / Median(Closed));
    return 0;
}

// Wake-ups per second of every thread with the plot window open, before any data and after some
// samples were drawn, the port open on a silent line.
int RunIdle(int Seconds)
{
    TPty Pty;
    QFile Ini(Services.SettingsFile);
    if (Ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
        Ini.write("[Porty]\nCom1=" + QFile::encodeName(Pty.SlavePath()) + "\n");
    Ini.close();
    std::unique_ptr<TTermForm> Form(new TTermForm(Services));
    Form->setAttribute(Qt::WA_DeleteOnClose, false);
    Form->show();
    Form->btOpenClick(Form.get());
    Form->mnuPlotClick(Form.get());
    std::printf("| plot window | thread | wake-ups per second |\n|---|---|---:|\n");
    for (const bool Samples : {false, true}) {
        if (Samples)
            Pty.Send("1,2,3,4\r\n5,6,7,8\r\n");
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
            const qint64 Woke = Count - (Was == Before.end() ? 0 : Was->second) -
                                (Thread == QStringLiteral("varkolen_plot_l") ? 1 : 0);
            std::printf("| %s | %s | %.2f |\n", Samples ? "open, 2 lines drawn, line silent" : "open, no data",
                        qPrintable(Thread), double(Woke) / Seconds);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir Folder;
    const QByteArray Runtime = (Folder.path() + QStringLiteral("/run")).toLocal8Bit();
    mkdir(Runtime.constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", Runtime);
    QApplication App(argc, argv);
    const QDir Work(Folder.path());
    Services.SettingsFile = Work.filePath(QStringLiteral("varkolen.ini"));
    if (argc > 1 && qstrcmp(argv[1], "idle") == 0)
        return RunIdle(argc > 2 ? std::max(1, std::atoi(argv[2])) : 10);
    return RunRate(Work, argc > 1 ? std::max(1, std::atoi(argv[1])) : 30, argc > 2 ? std::max(1, std::atoi(argv[2])) : 1,
                   argc > 3 ? std::max(1000LL, std::atoll(argv[3])) : 1000000);
}
