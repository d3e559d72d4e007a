// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Coming back after an unplug: the window watches the lost device's path and opens the port again,
// with the same parameters, once the device is back; a port command of the user's ends the watch.
#include "console/main.h"

#include "ui/ErrorBox.h"
#include "system/PathWatch.h"
#include "serial/PortNames.h"
#include "storage/PortBindings.h"

#include <QAction>
#include <QFile>
#include <QScopeGuard>
#include <QTime>
#include <QTimer>
#include <sys/stat.h>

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
    const QString Path = Comm1->DevicePath();
    struct stat Gone {};
    const bool Known = fstat(Comm1->Handle(), &Gone) == 0;
    Comm1->Close();
    mnuStart->setChecked(false);
    ShowPortState();
    WatchForPort(Path);
    const QString Lost = QStringLiteral("%1: utracono urządzenie o %2").arg(Comm1->DeviceName(), Now());
    NotePort(PortWatch->Watching() ? Lost + QStringLiteral(", czekam na jego powrót") : Lost);
    // A device that came back before the watch was armed told the watch nothing: one more look,
    // once the hand-over of the loss has returned. The lost node itself, still there for a
    // moment after an unplug, is no return.
    if (!Known)
        return;
    TPathWatch* Watch = PortWatch.get();
    QTimer::singleShot(0, Watch, [this, Watch, Gone] {
        Guarded([&] {
            if (PortWatch.get() != Watch)
                return;
            struct stat Found {};
            const bool Back = stat(QFile::encodeName(Watch->Path()).constData(), &Found) == 0
                              && (Found.st_dev != Gone.st_dev || Found.st_ino != Gone.st_ino);
            // An adapter known by its serial number may as well be back under another name.
            if (Back || !PortAdapter.Identity().isEmpty())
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
    NotePort(QString());
    for (std::unique_ptr<TPathWatch>* Watch : {&PortWatch, &AdapterWatch}) {
        if (!*Watch)
            continue;
        (*Watch)->disconnect(this);
        Watch->release()->deleteLater();
    }
}

// Something changed where the device lives. The port opens only on the path that was lost: a
// "Com" name may meanwhile stand for another device. An adapter with a serial number opens
// wherever it comes back, and only it: another adapter under its old name is not it.
void TTermForm::PortWatchChanged()
{
    if (!PortWatch)
        return;
    const QString Named = DevicePathFor(Comm1->DeviceName(), BoundPortPath);
    const TAdapter Lost = PortAdapter;
    QString Path = Named;
    if (Lost.Identity().isEmpty()) {
        if (Named != PortWatch->Path())
            return;
    } else {
        Path.clear();
        for (const TAdapter& Present : DescribeAdapters())
            if (Present.Identity() == Lost.Identity())
                Path = Present.Path;
        if (Path.isEmpty())
            return;
    }
    // Through the name where it still stands for the adapter; else through the adapter's node.
    const auto Lookup = Comm1->DeviceLookup;
    if (!SameDevice(Named, Path))
        Comm1->DeviceLookup = [Path](const QString&) { return Path; };
    const auto Restore = qScopeGuard([&] { Comm1->DeviceLookup = Lookup; });
    try {
        Comm1->Open();
    } catch (const ECommError&) {
        Comm1->Close();
    }
    if (!Comm1->IsOpen())
        return;
    EndPortWatch();
    mnuStart->setChecked(true);
    ShowPortState();
    const QString Note = QStringLiteral("%1: port otwarty ponownie o %2").arg(Comm1->DeviceName(), Now());
    NotePort(PortAdapter.Path == Lost.Path ? Note : Note + QStringLiteral(" jako ") + PortAdapter.Path);
}

void TTermForm::NotePort(const QString& Text)
{
    setWindowTitle(Text.isEmpty() ? QStringLiteral("Varkolen") : QStringLiteral("Varkolen – ") + Text);
}
