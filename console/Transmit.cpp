#include "console/main.h"

#include "console/MacroLanguage.h"
#include "macros/MakroDef.h"
#include "platform/Beep.h"
#include "platform/Cp1250.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QScopeGuard>
#include <QToolButton>

void TTermForm::Memo1KeyPress(QObject*, char& Key)
{
    SendChar(static_cast<uint8_t>(Key));
    Key = 0;
}

void TTermForm::SendChar(uint8_t Value)
{
    if (!Comm1->IsOpen())
        return;
    Comm1->Write(&Value, 1);
    if (mnuEcho->isChecked())
        DisplayChar(Value);
}

void TTermForm::SendText(const QByteArray& Text)
{
    if (!Comm1->IsOpen())
        return;
    Comm1->Write(Text.constData(), int(Text.size()));
    if (mnuEcho->isChecked())
        DisplayBlock(Text);
}

void TTermForm::Makro01Click(QObject* Sender)
{
    if (MacroRunning) {
        MessageBeep(0);
        return;
    }
    if (!qobject_cast<QAction*>(Sender) && !qobject_cast<QToolButton*>(Sender))
        return;
    const int Tag = Sender->property("Tag").toInt();
    // The steps are worked out from a copy taken now: editing the macros during a pause does
    // not change what plays.
    const std::vector<TMacroStep> Steps =
        ExpandMacro(ToAnsi(DefMakro ? DefMakro->MacroText(Tag) : QString()));

    MacroRunning = true;
    StatusPanels[4]->setText(QStringLiteral("MAKRO"));
    // A write error ends playback early; later macros must not be refused for it.
    const auto Done = qScopeGuard([this] {
        PauseTicks = 0;
        StatusPanels[4]->setText(QString());
        MacroRunning = false;
    });
    for (const TMacroStep& Step : Steps) {
        if (Step.Kind == TMacroStep::Send) {
            SendText(Step.Bytes);
            continue;
        }
        // Timer1 counts the pause down; it ticks every 50 ms, so the wait for the next event
        // always ends, and the window goes on handling keys, received data and commands.
        PauseTicks = Step.Ticks;
        while (PauseTicks > 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}
