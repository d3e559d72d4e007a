// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Received blocks go to the session, which publishes them to the screen and the capture log; the
// log command picks the file or stops the capture.
#include "console/main.h"

#include "dialogs/PlacesOpenDialog.h"

#include <QAction>
#include <QLabel>
#include <QStatusBar>
#include <QScopeGuard>

void TTermForm::Comm1RxChar(QObject*, int)
{
    TCaptureOutcome Outcome;
    Session->Receive(Outcome);
    // Only the first failure of a run comes back here; panel 5 shows that it lasts.
    if (!Outcome.ok())
        throw Exception(CaptureFailure(Outcome, Session->LogFileName()));
}

void TTermForm::mnuLogClick(QObject*)
{
    const auto Status = qScopeGuard([this] { UpdateStatusBar(); });
    if (Session->Logging()) {
        Session->SetLogFileName(QString());
        SaveOptions();
        return;
    }
    odOpenLog->SetFilter(QStringLiteral("Pliki typu log (*.log)|*.log|Wszystkie pliki (*.*)|*.*"));
    odOpenLog->SetDefaultExt(QStringLiteral("log"));
    odOpenLog->SetFileName(QStringLiteral("*.log"));
    if (!odOpenLog->Execute())
        return;
    Session->SetLogFileName(odOpenLog->FileName());
    SaveOptions();
}

// Panel 5: the log file's name while capture is on; while its blocks cannot be written, it says
// so in red, with the reason as its tip.
void TTermForm::ShowLogPanel()
{
    QLabel* Panel = StatusPanels[5];
    const bool Failing = Session->Logging() && !Session->LogError().isEmpty();
    if (!Session->Logging())
        Panel->setText(QString());
    else
        Panel->setText(Failing ? QStringLiteral("Błąd zapisu: ") + Session->LogFileName() : Session->LogFileName());
    Panel->setToolTip(Failing ? Session->LogError() : QString());
    QPalette Colours = sbStatus->palette();
    if (Failing)
        Colours.setColor(QPalette::WindowText, QColor(192, 0, 0));
    Panel->setPalette(Colours);
}
