// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/main.h"

#include "session/CloseDrain.h"
#include "session/FileTransfer.h"
#include "system/TerminationSignal.h"
#include "ui/ErrorBox.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

namespace {

// How often a termination looks again whether the modal windows it closed have gone.
constexpr int ModalCloseMs = 20;

// A modal window's exec() runs an event loop on the stack of the handler that opened it: closing
// the window under it would pull the window from under that handler. So the modal windows are
// closed first, the top one each time, as Escape would close them, and the window only once their
// handlers have returned.
void CloseAfterModals(const QPointer<QWidget>& Window)
{
    if (!Window)
        return;
    if (QWidget* Modal = QApplication::activeModalWidget()) {
        if (auto* Dialog = qobject_cast<QDialog*>(Modal))
            Dialog->reject();
        else
            Modal->close();
        QTimer::singleShot(ModalCloseMs, Window, [Window] { CloseAfterModals(Window); });
        return;
    }
    Window->close();
}

} // namespace

void CloseOnTermination(QWidget* Window)
{
    auto* Signal = new TTerminationSignal(Window);
    QObject::connect(Signal, &TTerminationSignal::Received, Window,
                     [Window = QPointer<QWidget>(Window)] { CloseAfterModals(Window); });
}

void TTermForm::ConnectCloseDrain()
{
    Drain = new TCloseDrain(Comm1, Transmitter, this);
    DrainPanel = new QWidget(sbStatus);
    auto* Row = new QHBoxLayout(DrainPanel);
    Row->setContentsMargins(0, 0, 0, 0);
    DrainLabel = new QLabel(DrainPanel);
    DrainLabel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    DrainStop = new QPushButton(QStringLiteral("Przerwij"), DrainPanel);
    // The screen keeps the focus; the button is for the mouse.
    DrainStop->setFocusPolicy(Qt::NoFocus);
    Row->addWidget(DrainLabel);
    Row->addWidget(DrainStop);
    sbStatus->addPermanentWidget(DrainPanel);
    DrainPanel->hide();
    connect(DrainStop, &QPushButton::clicked, this, [this] { Guarded(Boxes(), [this] { Drain->Stop(); }); });
    connect(Drain, &TCloseDrain::Progress, this, [this](qint64 Left) {
        DrainLabel->setText(QStringLiteral("Wysyłanie reszty: %1 B").arg(Left));
        DrainPanel->show();
    });
    connect(Drain, &TCloseDrain::Finished, this, [this] { Guarded(Boxes(), [this] { DrainFinished(); }); });
}

// Alt+O on an open port: what was sent goes out first; the port closes when it has, and a second
// Alt+O meanwhile drops the rest.
void TTermForm::ClosePort()
{
    // A transfer does not outlive its port; a protocol's cancel still goes out before the close.
    Transfer->Cancel();
    if (Drain->Running())
        Drain->Stop();
    else
        Drain->Start();
}

void TTermForm::DrainFinished()
{
    DrainPanel->hide();
    ShowPortState();
    if (FCloseWhenDrained) {
        FCloseWhenDrained = false;
        close();
    }
}
