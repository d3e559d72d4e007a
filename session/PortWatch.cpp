// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/PortWatch.h"

#include "base/Catching.h"
#include "serial/NetAddress.h"
#include "serial/PortNames.h"
#include "system/DeviceHolders.h"
#include "system/PathWatch.h"

#include <QScopeGuard>
#include <QTime>
#include <algorithm>

namespace {

QString Now()
{
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
}

// The pauses between tries of a lost connection double from the first up to the last.
constexpr int FirstRetryS = 1;
constexpr int LastRetryS = 30;

} // namespace

template <typename F>
void TPortWatch::Run(F&& Step)
{
    Catching(std::forward<F>(Step), [this](const std::exception& E) { emit Failed(QString::fromUtf8(E.what())); });
}

TPortWatch::TPortWatch(TComm* Comm, const TDeviceRoots& Roots, QObject* Parent)
    : QObject(Parent), FComm(Comm), FRoots(Roots)
{
    FReconnectTimer.setSingleShot(true);
    connect(&FReconnectTimer, &QTimer::timeout, this, [this] { Run([this] { ReconnectTick(); }); });
    connect(FComm, &TCustomComm::Connected, this, [this] { Run([this] { NetConnected(); }); });
    connect(FComm, &TCustomComm::ConnectFailed, this, [this](int) {
        if (FReconnecting)
            Run([this] { RetryFailed(); });
    });
}

TPortWatch::~TPortWatch() = default;

void TPortWatch::DeviceLost()
{
    const QString Path = FComm->DevicePath();
    if (IsNetAddress(Path)) {
        NetLost();
        return;
    }
    // Read at the opening where the window was told of it; else now, while the port holds it.
    ReadAdapter();
    // Taken while the port still holds the node: a pty's number is not free before the close, so
    // whatever its path leads to afterwards is told apart from it.
    FLostTrace = TPathTrace::Take(Path, FComm->Handle());
    FComm->Close();
    emit Lost();
    FLostNote = QStringLiteral("%1: utracono urządzenie o %2").arg(FComm->DeviceName(), Now());
    if (FLostTrace.DirectPty()) {
        SetNote(FLostNote + QStringLiteral("; pty nie jest otwierany ponownie (jego numer może dostać inny program)"));
        return;
    }
    Watch(Path);
    NoteWaiting(QString());
    // A device that came back before the watch was armed told the watch nothing: one more look,
    // once the hand-over of the loss has returned.
    TPathWatch* Armed = FPathWatch.get();
    QTimer::singleShot(0, Armed, [this, Armed] {
        Run([&] {
            if (FPathWatch.get() == Armed)
                Look();
        });
    });
}

void TPortWatch::Watch(const QString& Path)
{
    FPathWatch = std::make_unique<TPathWatch>(Path);
    connect(FPathWatch.get(), &TPathWatch::Changed, this, [this] { Run([this] { Look(); }); });
    if (FAdapter.Identity().isEmpty())
        return;
    FAdapterWatch = std::make_unique<TPathWatch>(FAdapter.Path);
    connect(FAdapterWatch.get(), &TPathWatch::Changed, this, [this] { Run([this] { Look(); }); });
}

void TPortWatch::End()
{
    EndReconnect();
    SetNote(QString());
    for (std::unique_ptr<TPathWatch>* Watch : {&FPathWatch, &FAdapterWatch}) {
        if (!*Watch)
            continue;
        (*Watch)->disconnect(this);
        Watch->release()->deleteLater();
    }
}

// Without an adapter's identity the port opens only on the path that was lost, and only where
// that path leads anew: a "Com" name may meanwhile stand for another device, and a node behind
// unchanged links is the lost one or a stranger's pty under its number. An adapter opens wherever
// it comes back, and only it: another adapter under its old name is not it.
void TPortWatch::Look()
{
    if (!FPathWatch)
        return;
    const QString Lost = FPathWatch->Path();
    const QString Named = NamedPath();
    const TAdapter Adapter = FAdapter;
    QString Path;
    if (Adapter.Identity().isEmpty()) {
        if (Named == Lost && FLostTrace.LeadsAnew(TPathTrace::Take(Named)))
            Path = Named;
    } else {
        for (const TAdapter& Present : DescribeAdapters(FRoots))
            if (Present.Identity() == Adapter.Identity())
                Path = Present.Path;
        // The lost node itself, still there for a moment after an unplug, is no return.
        if (!Path.isEmpty() && SameDevice(Path, Lost) && !FLostTrace.LeadsAnew(TPathTrace::Take(Lost)))
            Path.clear();
        const TAdapter There = Path.isEmpty() ? DescribeAdapter(Lost, FRoots) : TAdapter();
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
        FPathWatch->WatchCloses(Path);
        NoteWaiting(QStringLiteral("wróciło, lecz jest otwarte przez: %1, czekam na jego zamknięcie").arg(HolderNames(Holders)));
        return;
    }
    // The port's own failed open closes the node too: that close is no news.
    FPathWatch->StopWatchingCloses();
    // Through the name where it still stands for the adapter; else through the adapter's node.
    const auto Lookup = FComm->DeviceLookup;
    if (!SameDevice(Named, Path))
        FComm->DeviceLookup = [Path](const QString&) { return Path; };
    // No question while nobody may be at the bench: a holder that came meanwhile keeps the node,
    // and the watch waits for it to let go as above.
    const auto Ask = FComm->OnSharedDevice;
    FComm->OnSharedDevice = [](const QList<THolder>&) { return false; };
    const auto Restore = qScopeGuard([&] {
        FComm->DeviceLookup = Lookup;
        FComm->OnSharedDevice = Ask;
    });
    try {
        FComm->Open();
    } catch (const ECommError&) {
        FComm->Close();
    }
    if (!FComm->IsOpen()) {
        NoteWaiting(QString());
        return;
    }
    ReadAdapter();
    End();
    emit Opened();
    const QString Note = QStringLiteral("%1: port otwarty ponownie o %2").arg(FComm->DeviceName(), Now());
    SetNote(FAdapter.Path == Adapter.Path ? Note : Note + QStringLiteral(" jako ") + FAdapter.Path);
}

void TPortWatch::NetLost()
{
    const QString Address = FComm->DevicePath();
    FComm->Close();
    emit Lost();
    FLostNote = QStringLiteral("%1: utracono połączenie z %2 o %3").arg(FComm->DeviceName(), Address, Now());
    FReconnecting = true;
    FReconnectDelayS = FirstRetryS;
    FReconnectTimer.start(FReconnectDelayS * 1000);
    SetNote(FLostNote + QStringLiteral(", ponowna próba za %1 s").arg(FReconnectDelayS));
}

void TPortWatch::ReconnectTick()
{
    SetNote(FLostNote + QStringLiteral(", łączenie…"));
    try {
        FComm->Open();
    } catch (const ECommError&) {
        RetryFailed();
        return;
    }
    emit Tried();
}

void TPortWatch::RetryFailed()
{
    emit Tried();
    FReconnectDelayS = std::min(FReconnectDelayS * 2, LastRetryS);
    FReconnectTimer.start(FReconnectDelayS * 1000);
    SetNote(FLostNote + QStringLiteral(", ponowna próba za %1 s").arg(FReconnectDelayS));
}

void TPortWatch::NetConnected()
{
    const bool Again = FReconnecting;
    End();
    emit Opened();
    if (Again)
        SetNote(QStringLiteral("%1: port otwarty ponownie o %2").arg(NetPortName(), Now()));
}

void TPortWatch::EndReconnect()
{
    FReconnecting = false;
    FReconnectTimer.stop();
}

void TPortWatch::PortChanged()
{
    ReadAdapter();
    if (!FReconnecting && !FPathWatch && (NetworkOpen() || FNetNoteShown))
        SetNote(QString());
}

void TPortWatch::ReadAdapter()
{
    if (!FComm->IsOpen() || FAdapterOpens == FComm->Opens())
        return;
    FAdapter = DescribeAdapter(FComm->DevicePath(), FRoots);
    FAdapterOpens = FComm->Opens();
}

QString TPortWatch::NetPortName() const
{
    return QStringLiteral("%1 (%2)").arg(FComm->DeviceName(), FComm->DevicePath());
}

void TPortWatch::NoteWaiting(const QString& Why)
{
    if (!Why.isEmpty())
        SetNote(FLostNote + QStringLiteral("; ") + Why);
    else
        SetNote(FPathWatch && FPathWatch->Watching() ? FLostNote + QStringLiteral(", czekam na jego powrót") : FLostNote);
}

void TPortWatch::SetNote(const QString& Text)
{
    // An open network port is named with its address while nothing else is to be said.
    const bool Network = NetworkOpen();
    const QString Shown = Text.isEmpty() && Network ? NetPortName() : Text;
    FNetNoteShown = Text.isEmpty() && Network;
    if (Shown == FNote)
        return;
    FNote = Shown;
    emit NoteChanged();
}

bool TPortWatch::NetworkOpen() const
{
    return IsNetAddress(FComm->DevicePath()) && (FComm->IsOpen() || FComm->Connecting());
}

QString TPortWatch::NamedPath() const
{
    return FComm->DeviceLookup ? FComm->DeviceLookup(FComm->DeviceName()) : DevicePathFor(FComm->DeviceName(), nullptr, FRoots);
}
