// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The idle window in a busy start folder. The window, offscreen with its port closed, is made
// in a folder of a few hundred files, as /tmp or a folder of logs usually is; another process
// then, every millisecond, either appends a line to a file there, opening and closing it each
// time as the capture log does, or creates a temporary file there and removes it again, as other
// programs do in /tmp. Reports the window's CPU share of one core under each load.
//
//   varkolen_start_folder_bench [seconds per run, default 10] [files in the folder, default 300]
#include "console/main.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

double ProcessCpu()
{
    rusage Usage{};
    getrusage(RUSAGE_SELF, &Usage);
    return double(Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec) +
           double(Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) / 1e6;
}

void Wait(int Ms)
{
    QEventLoop Loop;
    QTimer::singleShot(Ms, &Loop, &QEventLoop::quit);
    Loop.exec();
}

// A process of its own, so that its work is not counted as the window's. Every millisecond it
// appends a line to Path, or with Remove writes Path anew and removes it.
pid_t StartWriter(const QByteArray& Path, bool Remove)
{
    const pid_t Child = fork();
    if (Child != 0)
        return Child;
    const char Line[] = "00:00:00.000 odebrano 64 bajty danych z portu szeregowego ......\n";
    const timespec Tick{0, 1000000};
    for (;;) {
        const int Fd = open(Path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (Fd >= 0) {
            if (write(Fd, Line, sizeof Line - 1) < 0)
                _exit(1);
            close(Fd);
        }
        if (Remove)
            unlink(Path.constData());
        nanosleep(&Tick, nullptr);
    }
}

// The window's CPU share of one core over Seconds.
double Share(int Seconds)
{
    const double Cpu0 = ProcessCpu();
    Wait(Seconds * 1000);
    return (ProcessCpu() - Cpu0) / Seconds;
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const int Seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const int Files = argc > 2 ? std::max(0, std::atoi(argv[2])) : 300;
    QTemporaryDir Folder;
    const QByteArray Runtime = (Folder.path() + QStringLiteral("/run")).toLocal8Bit();
    mkdir(Runtime.constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", Runtime);
    // Qt's file dialog opens where it was last, as its settings file says; a fresh one here, so
    // that it opens in the start folder.
    const QByteArray Config = (Folder.path() + QStringLiteral("/config")).toLocal8Bit();
    mkdir(Config.constData(), 0700);
    qputenv("XDG_CONFIG_HOME", Config);
    QApplication App(argc, argv);
    const QDir Work(Folder.path());
    for (int I = 0; I < Files; ++I) {
        QFile File(Work.filePath(QStringLiteral("plik%1.%2").arg(I).arg(I % 3 ? "log" : "txt")));
        if (File.open(QIODevice::WriteOnly))
            File.write("dane\n");
    }
    if (!QDir::setCurrent(Work.path()))
        return 1;

    std::unique_ptr<TTermForm> Form(new TTermForm(ServicesIn(Work)));
    Form->setAttribute(Qt::WA_DeleteOnClose, false);
    Form->show();
    Wait(1000);
    std::printf("Start folder: %d files, %d s per run\n\n| start folder | CPU share of one core |\n|---|---:|\n",
                Files, Seconds);
    std::printf("| quiet | %.1f %% |\n", Share(Seconds) * 100.0);
    std::fflush(stdout);
    for (const bool Remove : {false, true}) {
        const pid_t Writer = StartWriter(QFile::encodeName(Work.filePath(Remove ? QStringLiteral("tmp.123")
                                                                                 : QStringLiteral("zapis.log"))),
                                         Remove);
        Wait(500);
        std::printf("| %s | %.1f %% |\n",
                    Remove ? "a file created and removed every 1 ms" : "a line appended every 1 ms",
                    Share(Seconds) * 100.0);
        std::fflush(stdout);
        kill(Writer, SIGTERM);
        waitpid(Writer, nullptr, 0);
        Wait(1000);
    }
    return 0;
}
