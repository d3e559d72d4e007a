// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A port on another machine: its connection is made off the main thread ("Łączenie…" in the
// status bar meanwhile, the open command cancels it), its failure shown in the open-failure box,
// and a dropped connection tried again with a growing pause until it stands or the user acts.
#include "console/main.h"

#include "console/OpenFailure.h"
#include "serial/NetAddress.h"
#include "serial/net/NetConnect.h"
#include "ui/ErrorBox.h"
#include "ui/MessageBoxes.h"

#include <QAction>
#include <QLabel>
#include <QStatusBar>
#include <QTime>
#include <QTimer>
#include <algorithm>

namespace {

QString Now()
{
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
}

// The pauses between tries double from the first up to the last.
constexpr int FirstRetryS = 1;
constexpr int LastRetryS = 30;

} // namespace

void TTermForm::ConnectNetPort()
{
    Comm1->NetConnector = MakeNetConnector();
    ReconnectTimer = new QTimer(this);
    ReconnectTimer->setSingleShot(true);
    connect(ReconnectTimer, &QTimer::timeout, this, [this] { Guarded([this] { ReconnectTick(); }); });
    connect(Comm1, &TCustomComm::Connected, this, [this] { Guarded([this] { NetPortConnected(); }); });
    connect(Comm1, &TCustomComm::ConnectFailed, this, [this](int Code) { Guarded([this, Code] { NetPortFailed(Code); }); });
    RefusedPanel = new QLabel(statusBar());
    RefusedPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    statusBar()->addPermanentWidget(RefusedPanel);
    RefusedPanel->hide();
}

QString TTermForm::NetPortName() const
{
    return QStringLiteral("%1 (%2)").arg(Comm1->DeviceName(), Comm1->DevicePath());
}

bool TTermForm::CancelConnecting()
{
    if (!Comm1->Connecting())
        return false;
    Comm1->Close();
    EndPortWatch();
    ShowPortState();
    return true;
}

void TTermForm::NetPortConnected()
{
    const bool Again = Reconnecting;
    EndPortWatch();
    mnuStart->setChecked(true);
    ShowPortState();
    if (Again)
        NotePort(QStringLiteral("%1: port otwarty ponownie o %2").arg(NetPortName(), Now()));
}

void TTermForm::NetPortFailed(int Code)
{
    ShowPortState();
    if (Reconnecting) {
        ReconnectDelayS = std::min(ReconnectDelayS * 2, LastRetryS);
        ReconnectTimer->start(ReconnectDelayS * 1000);
        NotePort(LostNote + QStringLiteral(", ponowna próba za %1 s").arg(ReconnectDelayS));
        return;
    }
    Beep();
    const QString Failure = OpenFailureText(Comm1->DeviceName(), Comm1->DevicePath(), Code, Session->Services().Roots,
                                            PortBindings());
    // Not from inside the port's report: the box waits for the user in an event loop of its own.
    QMetaObject::invokeMethod(this, [this, Failure] { ErrorBox(Failure, AnchorPoint(this)); }, Qt::QueuedConnection);
}

// No box: the user may be away from the bench. The title says what happened and when.
void TTermForm::NetPortLost()
{
    const QString Address = Comm1->DevicePath();
    Comm1->Close();
    mnuStart->setChecked(false);
    ShowPortState();
    LostNote = QStringLiteral("%1: utracono połączenie z %2 o %3").arg(Comm1->DeviceName(), Address, Now());
    Reconnecting = true;
    ReconnectDelayS = FirstRetryS;
    ReconnectTimer->start(ReconnectDelayS * 1000);
    NotePort(LostNote + QStringLiteral(", ponowna próba za %1 s").arg(ReconnectDelayS));
}

void TTermForm::ReconnectTick()
{
    NotePort(LostNote + QStringLiteral(", łączenie…"));
    try {
        Comm1->Open();
    } catch (const ECommError& Error) {
        NetPortFailed(Error.ErrorCode);
        return;
    }
    ShowPortState();
}

void TTermForm::EndReconnect()
{
    Reconnecting = false;
    if (ReconnectTimer)
        ReconnectTimer->stop();
}

void TTermForm::ShowNetPort()
{
    const bool Network = IsNetAddress(Comm1->DevicePath()) && (Comm1->IsOpen() || Comm1->Connecting());
    if (Network)
        StatusPanels[0]->setToolTip(NetPortName());
    const QString Refused = Comm1->RefusedSettings();
    RefusedPanel->setText(QStringLiteral("Serwer nie przyjął: ") + Refused);
    RefusedPanel->setVisible(!Refused.isEmpty());
    if (!Reconnecting && !PortWatch && (Network || NetTitleShown))
        NotePort(QString());
}
