// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Coming back after an unplug: the window watches the lost device's path and opens the port again,
// with the same parameters, once the device is back; a port command of the user's ends the watch.
// What comes back must be the lost device: a pty named by its number is never taken again (the
// number goes to any program), a node that another program holds is left to it until it lets go,
// and an adapter is known by its ids and where it is plugged in, not by its name.
#include "console/main.h"

#include "console/OpenFailure.h"
#include "session/CloseDrain.h"
#include "ui/ErrorBox.h"
#include "system/DeviceHolders.h"
#include "system/PathWatch.h"
#include "serial/NetAddress.h"
#include "serial/PortNames.h"
#include "storage/PortBindings.h"

#include <QAction>
#include <QScopeGuard>
#include <QStringList>
#include <QTime>
#include <QTimer>
#include <utility>

namespace {

QString Now()
{
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
}

} // namespace

// No box: the user may be away from the bench. The title says what happened and when, and the
// port opens again by itself when its device comes back.
void TTermForm::Comm1DeviceLost(QObject*)
{
    // A lost device drops what was still to go out at once; a window that waited for it closes.
    Drain->Abandon();
    DrainPanel->hide();
    const bool CloseWindow = std::exchange(FCloseWhenDrained, false);
    const auto CloseAfter = qScopeGuard([this, CloseWindow] {
        if (CloseWindow)
            QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
    });
    const QString Path = Comm1->DevicePath();
    if (IsNetAddress(Path)) {
        NetPortLost();
        return;
    }
    // Taken while the port still holds the node: a pty's number is not free before the close, so
    // whatever its path leads to afterwards is told apart from it.
    LostTrace = TPathTrace::Take(Path, Comm1->Handle());
    Comm1->Close();
    mnuStart->setChecked(false);
    ShowPortState();
    LostNote = QStringLiteral("%1: utracono urządzenie o %2").arg(Comm1->DeviceName(), Now());
    if (LostTrace.DirectPty()) {
        NotePort(LostNote + QStringLiteral("; pty nie jest otwierany ponownie (jego numer może dostać inny program)"));
        return;
    }
    WatchForPort(Path);
    NoteWaiting(QString());
    // A device that came back before the watch was armed told the watch nothing: one more look,
    // once the hand-over of the loss has returned.
    TPathWatch* Watch = PortWatch.get();
    QTimer::singleShot(0, Watch, [this, Watch] {
        Guarded([&] {
            if (PortWatch.get() == Watch)
                PortWatchChanged();
        });
    });
}

void TTermForm::WatchForPort(const QString& Path)
{
    PortWatch = std::make_unique<TPathWatch>(Path);
    connect(PortWatch.get(), &TPathWatch::Changed, this, [this] { Guarded([this] { PortWatchChanged(); }); });
    if (PortAdapter.Identity().isEmpty())
        return;
    AdapterWatch = std::make_unique<TPathWatch>(PortAdapter.Path);
    connect(AdapterWatch.get(), &TPathWatch::Changed, this, [this] { Guarded([this] { PortWatchChanged(); }); });
}

// Also takes the note away. The watch goes later: it may be delivering its signal.
void TTermForm::EndPortWatch()
{
    EndReconnect();
    NotePort(QString());
    for (std::unique_ptr<TPathWatch>* Watch : {&PortWatch, &AdapterWatch}) {
        if (!*Watch)
            continue;
        (*Watch)->disconnect(this);
        Watch->release()->deleteLater();
    }
}

// Something changed where the device lives. Without an adapter's identity the port opens only on
// the path that was lost, and only where that path leads anew: a "Com" name may meanwhile stand
// for another device, and a node behind unchanged links is the lost one or a stranger's pty under
// its number. An adapter opens wherever it comes back, and only it: another adapter under its
// old name is not it.
void TTermForm::PortWatchChanged()
{
    if (!PortWatch)
        return;
    const QString Lost = PortWatch->Path();
    const TDeviceRoots& Roots = Session->Services().Roots;
    const QString Named = DevicePathFor(Comm1->DeviceName(), PortBindings(), Roots);
    const TAdapter Adapter = PortAdapter;
    QString Path;
    if (Adapter.Identity().isEmpty()) {
        if (Named == Lost && LostTrace.LeadsAnew(TPathTrace::Take(Named)))
            Path = Named;
    } else {
        for (const TAdapter& Present : DescribeAdapters(Roots))
            if (Present.Identity() == Adapter.Identity())
                Path = Present.Path;
        // The lost node itself, still there for a moment after an unplug, is no return.
        if (!Path.isEmpty() && SameDevice(Path, Lost) && !LostTrace.LeadsAnew(TPathTrace::Take(Lost)))
            Path.clear();
        const TAdapter There = Path.isEmpty() ? DescribeAdapter(Lost, Roots) : TAdapter();
        if (There.IsUsb() && There.Identity() != Adapter.Identity()) {
            NoteWaiting(QStringLiteral("pod %1 jest teraz inny adapter (%2), więc nie jest otwierany: port czeka na swój (%3)")
                            .arg(Lost, There.Ids(), Adapter.Ids()));
            return;
        }
    }
    if (Path.isEmpty()) {
        NoteWaiting(QString());
        return;
    }
    // ModemManager or brltty look at a new adapter for a moment; a terminal's shell may hold a pty
    // for good. Either is asked nothing: the port waits until the node is closed.
    const QList<THolder> Holders = OtherHolders(Path);
    if (!Holders.isEmpty()) {
        PortWatch->WatchCloses(Path);
        NoteWaiting(QStringLiteral("wróciło, lecz jest otwarte przez: %1, czekam na jego zamknięcie").arg(HolderNames(Holders)));
        return;
    }
    // The port's own failed open closes the node too: that close is no news.
    PortWatch->StopWatchingCloses();
    // Through the name where it still stands for the adapter; else through the adapter's node.
    const auto Lookup = Comm1->DeviceLookup;
    if (!SameDevice(Named, Path))
        Comm1->DeviceLookup = [Path](const QString&) { return Path; };
    // No box while nobody may be at the bench: a holder that came meanwhile keeps the node, and
    // the watch waits for it to let go as above.
    const auto Ask = Comm1->OnSharedDevice;
    Comm1->OnSharedDevice = [](const QList<THolder>&) { return false; };
    const auto Restore = qScopeGuard([&] {
        Comm1->DeviceLookup = Lookup;
        Comm1->OnSharedDevice = Ask;
    });
    try {
        Comm1->Open();
    } catch (const ECommError&) {
        Comm1->Close();
    }
    if (!Comm1->IsOpen()) {
        NoteWaiting(QString());
        return;
    }
    EndPortWatch();
    mnuStart->setChecked(true);
    ShowPortState();
    const QString Note = QStringLiteral("%1: port otwarty ponownie o %2").arg(Comm1->DeviceName(), Now());
    NotePort(PortAdapter.Path == Adapter.Path ? Note : Note + QStringLiteral(" jako ") + PortAdapter.Path);
}

void TTermForm::NoteWaiting(const QString& Why)
{
    if (!Why.isEmpty())
        NotePort(LostNote + QStringLiteral("; ") + Why);
    else
        NotePort(PortWatch && PortWatch->Watching() ? LostNote + QStringLiteral(", czekam na jego powrót") : LostNote);
}

void TTermForm::NotePort(const QString& Text)
{
    // An open network port is named with its address while nothing else is to be said.
    const bool Network = IsNetAddress(Comm1->DevicePath()) && (Comm1->IsOpen() || Comm1->Connecting());
    const QString Shown = Text.isEmpty() && Network ? NetPortName() : Text;
    NetTitleShown = Text.isEmpty() && Network;
    setWindowTitle(Shown.isEmpty() ? QStringLiteral("Varkolen") : QStringLiteral("Varkolen – ") + Shown);
}
