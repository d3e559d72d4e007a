// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Coming back after an unplug is the session's port watch (session/PortWatch.h); the window shows
// what it says: the note in the title, the port's state in the status bar and the check mark of
// the open command.
#include "console/main.h"

#include "base/Exception.h"
#include "session/CloseDrain.h"
#include "ui/ErrorBox.h"

#include <QScopeGuard>
#include <utility>

void TTermForm::ConnectPortWatch()
{
    TPortWatch* Watch = Session->PortWatch();
    connect(Watch, &TPortWatch::Lost, this, &TTermForm::ShowPortState);
    connect(Watch, &TPortWatch::Opened, this, &TTermForm::ShowPortState);
    connect(Watch, &TPortWatch::Tried, this, &TTermForm::ShowPortState);
    connect(Watch, &TPortWatch::NoteChanged, this, &TTermForm::ShowPortNote);
    connect(Watch, &TPortWatch::Failed, this, [this](const QString& Message) { ShowException(Boxes(), Exception(Message)); });
}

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
    Session->PortWatch()->DeviceLost();
}

void TTermForm::ShowPortNote()
{
    const QString& Note = Session->PortWatch()->Note();
    setWindowTitle(Note.isEmpty() ? QStringLiteral("Varkolen") : QStringLiteral("Varkolen – ") + Note);
}
