// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Adapters benchmark, on a fake sysfs and /dev tree with eight USB adapters whose nodes are ptys:
// the time to describe them all, the time from the "Linia..." command to its dialog on screen,
// and the CPU the window uses while it waits for a lost adapter to come back (both its watches),
// beside the idle window.
//
//   varkolen_adapters_bench [rounds, default 200] [seconds of waiting measured, default 5]
#include "console/main.h"
#include "dialogs/CommParams.h"
#include "serial/posix/Adapters.h"
#include "support/FakeDevices.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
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

// One window and one fake device tree serve all the stages, and each stage changes them for the
// next, so their order matters. The dialog is timed on the empty tree, then eight adapters are
// added, described and the dialog timed again. The idle CPU is taken before the port is opened,
// and the waiting CPU after its adapter is pulled.
double Microseconds(TClock::duration Span)
{
    return std::chrono::duration<double, std::micro>(Span).count();
}

// Times must hold at least one value; main keeps its round count at 1 or more.
void Report(const char* What, std::vector<double> Times)
{
    std::sort(Times.begin(), Times.end());
    std::printf("%-40s median %8.1f us   max %8.1f us   (%zu rounds)\n", What, Times[Times.size() / 2],
                Times.back(), Times.size());
}

} // namespace

int main(int Count, char** Arguments)
{
    // A platform set by the user wins. This has to precede QApplication, which loads the platform
    // plugin.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(Count, Arguments);
    // atoi gives 0 for text that is no number, which max raises to 1.
    const int Rounds = Count > 1 ? std::max(1, std::atoi(Arguments[1])) : 200;
    const int Seconds = Count > 2 ? std::max(1, std::atoi(Arguments[2])) : 5;

    TFakeDevices Fake;
    TServices Services;
    Services.Roots = Fake.Roots();
    auto* Form = new TTermForm(ServicesIn(Fake.Folder, Services));
    const auto MeasureDialog = [&](const char* What) {
        std::vector<double> Dialog;
        // Capped at 50 rounds, so the default 200 opens the dialog 50 times.
        for (int R = 0; R < std::min(Rounds, 50); ++R) {
            TClock::time_point Shown;
            QTimer Poll;
            // An interval of 0 fires on each pass of the event loop, including the dialog's own
            // loop, which runs inside trigger() below.
            Poll.setInterval(0);
            QObject::connect(&Poll, &QTimer::timeout, [&] {
                if (auto* D = qobject_cast<TdlgParams*>(QApplication::activeModalWidget())) {
                    if (D->isVisible()) {
                        // The time is taken before the dialog is closed, so closing it is not
                        // counted.
                        Shown = TClock::now();
                        Poll.stop();
                        D->reject();
                    }
                }
            });
            Poll.start();
            const auto Start = TClock::now();
            Form->Port1->trigger();
            Dialog.push_back(Microseconds(Shown - Start));
        }
        Report(What, Dialog);
    };
    MeasureDialog("\"Linia...\" to its dialog, no adapter");

    std::vector<std::unique_ptr<TPty>> Ptys;
    for (int N = 0; N < 8; ++N) {
        // Ids takes a bare pointer into Serial, so Serial is a named local that outlives the
        // AddUsbSerial call.
        const QByteArray Serial = "A9XYZ" + QByteArray::number(N);
        const TUsbIds Ids{"0403", "6001", "FTDI", "FT232R USB UART", Serial.constData()};
        const QString Name = QStringLiteral("ttyUSB%1").arg(N);
        Fake.AddUsbSerial(Name, QStringLiteral("1-%1").arg(N + 1), Ids);
        Ptys.push_back(std::make_unique<TPty>());
        Fake.Plug(Name, Ptys.back()->SlavePath(),
                  QStringLiteral("usb-FTDI_FT232R_USB_UART_%1-if00-port0").arg(QLatin1String(Serial)));
    }

    std::vector<double> Describe;
    for (int R = 0; R < Rounds; ++R) {
        const auto Start = TClock::now();
        const QList<TAdapter> Adapters = DescribeAdapters(Fake.Roots());
        Describe.push_back(Microseconds(TClock::now() - Start));
        // Checked outside the timed span, so that an incomplete list ends the run instead of
        // passing for a fast one.
        if (Adapters.size() != 8 || Adapters.last().Description().isEmpty()) {
            std::fprintf(stderr, "expected 8 described adapters, got %d\n", int(Adapters.size()));
            return 1;
        }
    }
    Report("describe 8 adapters", Describe);
    MeasureDialog("\"Linia...\" to its dialog, 8 adapters");


    // Idle window, then the same window waiting for its lost adapter.
    const auto Wait = [&](const char* What) {
        const double Before = CpuSeconds();
        QTimer::singleShot(Seconds * 1000, &App, &QApplication::quit);
        App.exec();
        // For example, 0.05 CPU seconds over 5 s prints as 1.00 %.
        std::printf("%-40s %.2f %% of a core over %d s\n", What, 100 * (CpuSeconds() - Before) / Seconds, Seconds);
    };
    Wait("idle window");
    Form->sbOpen->click();
    if (!Form->Comm1->IsOpen()) {
        std::fprintf(stderr, "the port did not open\n");
        return 1;
    }
    // The link name must be the one plugged for N = 0, whose pty is Ptys.front(). Closing the
    // master hangs up the slave side.
    Fake.Unplug(QStringLiteral("ttyUSB0"), QStringLiteral("usb-FTDI_FT232R_USB_UART_A9XYZ0-if00-port0"));
    Ptys.front()->CloseMaster();
    // Measuring starts only once the watch for the adapter exists; otherwise the figure could
    // include time before the wait began.
    if (!WaitUntil([&] { return Form->Session->PortWatch()->AdapterWatch() != nullptr; })) {
        std::fprintf(stderr, "the window is not waiting for the adapter\n");
        return 1;
    }
    Wait("waiting for the lost adapter");
    // The window goes before App, Fake and the ptys, which are destroyed when main returns.
    delete Form;
    return 0;
}
