// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// Held-line benchmark. The real main window, offscreen, has its port open on a pty whose other
// side stops reading, as a line held by CTS or XOFF: the pty's own buffers are filled first. A
// thread of its own then types keys and plays the 2047-byte macro Alt+1, one at a time, and
// measures from outside the main thread how long the window takes to handle each (taken into the
// port's output queue, or refused with a beep once the queue is full). At the end the other side
// reads again, and every byte the window took must arrive, in order.
//
//   varkolen_held_bench [keys, default 100] [macros, default 40]
#include "console/main.h"
#include "macros/MakroDef.h"
#include "screen/ScreenText.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QTableWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <thread>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

double Ms(TClock::duration D)
{
    return std::chrono::duration<double, std::milli>(D).count();
}

QString Summary(std::vector<double> Values)
{
    if (Values.empty())
        return QStringLiteral("none");
    std::sort(Values.begin(), Values.end());
    return QStringLiteral("median %1 ms, max %2 ms (%3)")
        .arg(Values[Values.size() / 2], 0, 'f', 3)
        .arg(Values.back(), 0, 'f', 3)
        .arg(Values.size());
}

// Reads what the other side has waiting, without waiting for more; true when it read anything.
bool Drain(int Master, QByteArray& Into)
{
    bool Any = false;
    char Buffer[65536];
    for (;;) {
        pollfd P{Master, POLLIN, 0};
        if (poll(&P, 1, 0) <= 0)
            return Any;
        const ssize_t N = read(Master, Buffer, sizeof Buffer);
        if (N <= 0)
            return Any;
        Into.append(Buffer, N);
        Any = true;
    }
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int Keys = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    const int Macros = argc > 2 ? std::max(1, std::atoi(argv[2])) : 40;

    QTemporaryDir Folder;
    TPty Pty;
    if (!MapCom1(SettingsIn(Folder), Pty.SlavePath()))
        return 1;
    std::atomic<int> Beeps{0};
    TServices Services;
    Services.Beep = [&Beeps] { ++Beeps; };
    auto* Form = new TTermForm(ServicesIn(Folder, Services));
    DefMakro = new TDefMakro(Form, SettingsIn(Folder), Form->Boxes());
    Form->AttachMacroEditor(DefMakro);
    QByteArray Macro;
    for (int N = 0; Macro.size() < 2047; ++N)
        Macro += QByteArray::number(N, 36) + '.';
    Macro.truncate(2047);
    DefMakro->Macros.SetText(1, QString::fromLatin1(Macro));
    Form->UpdateMacroCommands(*DefMakro);
    Form->show();
    Form->btOpenClick(Form);
    TComm* Comm = Form->Comm1;
    if (!Comm->IsOpen()) {
        std::fprintf(stderr, "the port did not open\n");
        return 1;
    }

    // The other side does not read: the pty's buffers fill, then the port's queue takes the rest.
    QByteArray Accepted;
    while (Comm->OutputQueued() == 0) {
        Form->Makro11->trigger();
        Accepted += Macro;
    }
    std::printf("The pty held %lld bytes before the port's queue took any.\n",
                static_cast<long long>(Accepted.size() - Comm->OutputQueued()));

    std::vector<double> KeyMs, MacroMs, RefusedMs;
    int KeysTaken = 0, MacrosTaken = 0;
    std::atomic<bool> Done{false};
    // Connected after the window's own handlers, so they run once the window has done its part.
    std::atomic<int> Handled{0};
    QObject::connect(Form->Memo1, &TScreenText::KeyPressed, [&Handled](char) { ++Handled; });
    QObject::connect(Form->Makro11, &QAction::triggered, [&Handled] { ++Handled; });
    // The first key event makes Qt's keyboard device, which belongs to the main thread.
    const QKeyEvent FirstKey(QEvent::KeyPress, Qt::Key_K, Qt::NoModifier);
    // Each action waits until the window has handled it; a beep meanwhile says it was refused.
    std::thread Typist([&] {
        const auto Act = [&](bool IsMacro) {
            const int Before = Handled.load();
            const int Beeped = Beeps.load();
            const auto Start = TClock::now();
            if (IsMacro)
                QMetaObject::invokeMethod(Form->Makro11, "trigger", Qt::QueuedConnection);
            else
                QCoreApplication::postEvent(
                    Form->Memo1, new QKeyEvent(QEvent::KeyPress, Qt::Key_K, Qt::NoModifier, QStringLiteral("k")));
            while (Handled.load() == Before)
                std::this_thread::sleep_for(std::chrono::microseconds(20));
            const double Took = Ms(TClock::now() - Start);
            if (Beeps.load() != Beeped) {
                RefusedMs.push_back(Took);
                return;
            }
            (IsMacro ? MacroMs : KeyMs).push_back(Took);
            (IsMacro ? MacrosTaken : KeysTaken) += 1;
            Accepted += IsMacro ? Macro : QByteArray("k");
        };
        for (int N = 0; N < std::max(Keys, Macros); ++N) {
            if (N < Keys)
                Act(false);
            if (N < Macros)
                Act(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Done.store(true);
    });
    while (!Done.load())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    Typist.join();

    std::printf("While the far end is held (output queue bound %d bytes):\n", Comm->OutputRoom() + Comm->OutputQueued());
    std::printf("  a typed key handled in   %s\n", qPrintable(Summary(KeyMs)));
    std::printf("  an Alt+1 macro handled in %s\n", qPrintable(Summary(MacroMs)));
    std::printf("  a refused send beeped in  %s\n", qPrintable(Summary(RefusedMs)));
    std::printf("  taken: %d keys, %d macros; refused: %zu; note shown: %s\n", KeysTaken, MacrosTaken,
                RefusedMs.size(), Form->TxHeldPanel->isVisible() ? "yes" : "no");

    // The other side reads again: everything taken must arrive, in order.
    QByteArray Got;
    const auto Start = TClock::now();
    auto LastProgress = Start;
    while (Got.size() < Accepted.size() && Ms(TClock::now() - LastProgress) < 10000) {
        if (Drain(Pty.Master(), Got))
            LastProgress = TClock::now();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    Drain(Pty.Master(), Got);
    std::printf("After the far end reads again: %lld of %lld bytes arrived in %.1f ms, %s; lost %lld.\n",
                static_cast<long long>(Got.size()), static_cast<long long>(Accepted.size()), Ms(TClock::now() - Start),
                Got == Accepted ? "in order" : "NOT AS SENT",
                static_cast<long long>(std::max<qsizetype>(0, Accepted.size() - Got.size())));
    const bool NoteGone = WaitUntil([&] { return !Form->TxHeldPanel->isVisible(); }, 2000);
    std::printf("The note is %s once the queue has drained.\n", NoteGone ? "gone" : "STILL SHOWN");
    delete Form;
    return Got == Accepted ? 0 : 1;
}
