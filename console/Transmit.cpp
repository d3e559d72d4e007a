// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/main.h"

#include "macros/MacroLanguage.h"
#include "macros/MakroDef.h"
#include "session/MacroJob.h"
#include "session/Transmitter.h"
#include "ui/ErrorBox.h"
#include "base/Cp1250.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QToolButton>
#include <QWindow>
#include <memory>

void TTermForm::ConnectTransmitter()
{
    Transmitter = new TTransmitter(Comm1, this);
    // A pause whose time is up while a modal window is open goes on when the window closes, as
    // the window's own commands do.
    Transmitter->SetHold([] { return QApplication::activeModalWidget() != nullptr; });
    connect(qApp, &QGuiApplication::focusWindowChanged, Transmitter, &TTransmitter::Release);

    connect(Transmitter, &TTransmitter::CharSent, this, [this](uint8_t Value) {
        if (Session->Echo())
            DisplayChar(Value);
    });
    connect(Transmitter, &TTransmitter::TextSent, this, [this](const QByteArray& Text) {
        if (Session->Echo())
            DisplayBlock(Text);
    });
    // The note stays until the queue has drained; with nothing queued there is nothing to wait
    // for, and no drain would take it away.
    connect(Transmitter, &TTransmitter::Refused, this, [this] {
        Beep();
        if (Comm1->OutputQueued() > 0)
            TxHeldPanel->show();
    });
    connect(Comm1, &TCustomComm::OutputDrained, TxHeldPanel, &QWidget::hide);
    connect(Transmitter, &TTransmitter::JobStarted, this,
            [this] { StatusPanels[4]->setText(QStringLiteral("MAKRO")); });
    connect(Transmitter, &TTransmitter::JobEnded, this, [this] {
        StatusPanels[4]->setText(QString());
        if (FCloseWhenSent)
            close();
    });
    connect(Transmitter, &TTransmitter::Failed, this,
            [this](const QString& Message) { ShowException(Boxes(), Exception(Message)); });
}

void TTermForm::Memo1KeyPress(QObject*, char& Key)
{
    if (LineTaken()) {
        Key = 0;
        return;
    }
    SendChar(static_cast<uint8_t>(Key));
    Key = 0;
}

void TTermForm::SendChar(uint8_t Value)
{
    Transmitter->SendChar(Value);
}

bool TTermForm::SendText(const QByteArray& Text)
{
    return Transmitter->SendText(Text) != TTransmitter::NoRoom;
}

void TTermForm::Makro01Click(QObject* Sender)
{
    if (LineTaken())
        return;
    // A file sent raw plays as a job too: the macro is refused as during another macro.
    if (Transmitter->MacroRunning()) {
        Beep();
        return;
    }
    if (!qobject_cast<QAction*>(Sender) && !qobject_cast<QToolButton*>(Sender))
        return;
    const int Tag = Sender->property("Tag").toInt();
    // The steps are worked out from a copy taken now: editing the macros during a pause does
    // not change what plays. A window made without the macro editor has no macros.
    std::vector<TSendStep> Steps;
    for (const TMacroStep& Step : ExpandMacro(ToAnsi(DefMakro ? DefMakro->MacroText(Tag) : QString())))
        Steps.push_back(Step.Kind == TMacroStep::Send ? TSendStep{TSendStep::Send, Step.Bytes, 0}
                                                      : TSendStep{TSendStep::Pause, {}, Step.Ticks});
    Transmitter->Submit(std::make_unique<TMacroJob>(std::move(Steps)));
}
