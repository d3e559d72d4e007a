// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Unplug and replug benchmark. The real main window, offscreen, has its port open on a pty reached
// through a link as /dev/serial/by-id/ holds one. Each round the pty goes away as an unplugged
// adapter does (its link removed), and a new one comes back under a new link (made under a
// temporary name and renamed, as udev makes it). It reports the CPU the window uses while it waits
// for the device, the time from the loss to the port shown closed, and the time from the link's
// return to the port open again.
//
//   varkolen_replug_bench [rounds, default 20] [seconds of waiting measured, default 5]
#include "console/main.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

// The moment the window's title last changed to one holding Word.
class TTitleWatch : public QObject {
public:
    TTitleWatch(QWidget* Window, const QString& Word) : FWord(Word) { Window->installEventFilter(this); }
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() == QEvent::WindowTitleChange
            && static_cast<QWidget*>(Watched)->windowTitle().contains(FWord)) {
            At = TClock::now();
            Seen = true;
        }
        return false;
    }
    TClock::time_point At;
    bool Seen = false;

private:
    QString FWord;
};

double Ms(TClock::duration D)
{
    return std::chrono::duration<double, std::milli>(D).count();
}

void Report(const char* What, std::vector<double> Values)
{
    std::sort(Values.begin(), Values.end());
    std::printf("%s: median %.2f ms, at most %.2f ms (%zu rounds)\n", What, Values[Values.size() / 2],
                Values.back(), Values.size());
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    const int Rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const int WaitSeconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    QTemporaryDir Folder;
    QDir(Folder.path()).mkpath(QStringLiteral("serial/by-id"));
    const QString Link = Folder.filePath(QStringLiteral("serial/by-id/usb-Adapter_0001-if00-port0"));
    QFile Ini(SettingsIn(Folder));
    if (!Ini.open(QIODevice::WriteOnly))
        return 1;
    Ini.write("[Porty]\nCom1=" + QFile::encodeName(Link) + "\n");
    Ini.close();

    auto PointLinkAt = [&](const QString& Target) {
        const QString Temporary = Link + QStringLiteral(".tmp");
        QFile::link(Target, Temporary);
        std::rename(QFile::encodeName(Temporary).constData(), QFile::encodeName(Link).constData());
    };

    // The window's CPU over a wait, with its event loop running.
    auto CpuOverWait = [WaitSeconds] {
        const double Start = CpuSeconds();
        QEventLoop Wait;
        QTimer::singleShot(WaitSeconds * 1000, &Wait, &QEventLoop::quit);
        Wait.exec();
        return CpuSeconds() - Start;
    };

    auto Device = std::make_unique<TPty>();
    PointLinkAt(Device->SlavePath());
    auto* Form = new TTermForm(ServicesIn(Folder));
    // For comparison: the window idle with its port closed and nothing watched.
    const double IdleCpu = CpuOverWait();
    Form->sbOpen->click();
    if (!Form->Comm1->IsOpen()) {
        std::fprintf(stderr, "the port did not open\n");
        return 1;
    }
    TTitleWatch Lost(Form, QStringLiteral("utracono"));
    TTitleWatch Back(Form, QStringLiteral("ponownie"));

    std::vector<double> Closing;
    std::vector<double> Reopening;
    double WaitingCpu = 0;
    for (int Round = 0; Round < Rounds; ++Round) {
        Lost.Seen = false;
        const auto Unplugged = TClock::now();
        Device->CloseMaster();
        if (!WaitUntil([&] { return Lost.Seen; }, 10000)) {
            std::fprintf(stderr, "round %d: the loss was not noted\n", Round);
            return 1;
        }
        Closing.push_back(Ms(Lost.At - Unplugged));
        QFile::remove(Link);
        if (Round == 0)
            WaitingCpu = CpuOverWait();
        Device = std::make_unique<TPty>();
        Back.Seen = false;
        const auto Returned = TClock::now();
        PointLinkAt(Device->SlavePath());
        if (!WaitUntil([&] { return Back.Seen && Form->Comm1->IsOpen(); }, 10000)) {
            std::fprintf(stderr, "round %d: the port did not open again\n", Round);
            return 1;
        }
        Reopening.push_back(Ms(Back.At - Returned));
    }
    std::printf("CPU over %d s, window idle with the port closed: %.4f s (%.3f%% of a core)\n", WaitSeconds,
                IdleCpu, 100.0 * IdleCpu / WaitSeconds);
    std::printf("CPU over %d s, window waiting for the device: %.4f s (%.3f%% of a core)\n", WaitSeconds,
                WaitingCpu, 100.0 * WaitingCpu / WaitSeconds);
    Report("Loss to port shown closed", Closing);
    Report("Link back to port open again", Reopening);
    delete Form;
    return 0;
}
