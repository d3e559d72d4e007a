// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A port on another machine: its connection is made off the main thread ("Łączenie…" in the
// status bar meanwhile, the open command cancels it) and its failure shown in the open-failure
// box; a dropped connection is tried again by the session's port watch.
#include "console/main.h"

#include "console/OpenFailure.h"
#include "serial/NetAddress.h"
#include "serial/net/NetConnect.h"
#include "ui/ErrorBox.h"
#include "ui/MessageBoxes.h"

#include <QLabel>
#include <QStatusBar>

void TTermForm::ConnectNetPort()
{
    Comm1->NetConnector = MakeNetConnector();
    connect(Comm1, &TCustomComm::ConnectFailed, this, [this](int Code) { Guarded(Boxes(), [this, Code] { NetPortFailed(Code); }); });
    RefusedPanel = new QLabel(statusBar());
    RefusedPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    statusBar()->addPermanentWidget(RefusedPanel);
    RefusedPanel->hide();
}

bool TTermForm::CancelConnecting()
{
    if (!Comm1->Connecting())
        return false;
    Comm1->Close();
    Session->PortWatch()->End();
    ShowPortState();
    return true;
}

// A failed try of a lost connection is the port watch's; this is the failure of the user's open.
void TTermForm::NetPortFailed(int Code)
{
    if (Session->PortWatch()->Reconnecting())
        return;
    ShowPortState();
    Beep();
    const QString Failure = OpenFailureText(Comm1->DeviceName(), Comm1->DevicePath(), Code, Session->Services().Roots,
                                            PortBindings());
    // Not from inside the port's report: the box waits for the user in an event loop of its own.
    QMetaObject::invokeMethod(this, [this, Failure] { ErrorBox(Boxes(), Failure, AnchorPoint(this)); }, Qt::QueuedConnection);
}

void TTermForm::ShowNetPort()
{
    if (IsNetAddress(Comm1->DevicePath()) && (Comm1->IsOpen() || Comm1->Connecting()))
        StatusPanels[0]->setToolTip(Session->PortWatch()->NetPortName());
    const QString Refused = Comm1->RefusedSettings();
    RefusedPanel->setText(QStringLiteral("Serwer nie przyjął: ") + Refused);
    RefusedPanel->setVisible(!Refused.isEmpty());
}
