// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/main.h"

#include "macros/MacroLanguage.h"
#include "macros/MakroDef.h"
#include "ui/Beep.h"
#include "base/Cp1250.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

namespace {

// A macro plays inside its command's handler and dispatches events during its pauses. While it
// plays, MacroRunning is set and the status bar reads "MAKRO"; both are put back however
// playback ends, a write error included, so later macros are not refused. A close of the
// window asked for meanwhile is held back and done when the macro has ended: a window closed
// in a pause would be deleted under the running handler.
class TPlayback : public QObject {
public:
    explicit TPlayback(TTermForm* Form) : FForm(Form)
    {
        MacroRunning = true;
        FForm->StatusPanels[4]->setText(QStringLiteral("MAKRO"));
        FForm->installEventFilter(this);
    }
    ~TPlayback() override
    {
        FForm->removeEventFilter(this);
        PauseTicks = 0;
        FForm->Timer1->stop();
        FForm->StatusPanels[4]->setText(QString());
        MacroRunning = false;
        if (FCloseHeld)
            FForm->close();
    }
    TPlayback(const TPlayback&) = delete;
    TPlayback& operator=(const TPlayback&) = delete;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Watched != FForm || Event->type() != QEvent::Close)
            return false;
        Event->ignore();
        FCloseHeld = true;
        return true;
    }

private:
    TTermForm* FForm;
    bool FCloseHeld = false;
};

} // namespace

void TTermForm::Memo1KeyPress(QObject*, char& Key)
{
    SendChar(static_cast<uint8_t>(Key));
    Key = 0;
}

void TTermForm::SendChar(uint8_t Value)
{
    if (!Comm1->IsOpen() || !RoomToSend(1))
        return;
    Comm1->Write(&Value, 1);
    if (Session->Echo())
        DisplayChar(Value);
}

bool TTermForm::SendText(const QByteArray& Text)
{
    if (!Comm1->IsOpen())
        return true;
    if (!RoomToSend(int(Text.size())))
        return false;
    Comm1->Write(Text.constData(), int(Text.size()));
    if (Session->Echo())
        DisplayBlock(Text);
    return true;
}

// A far end that does not read fills the port's output queue; what does not fit is refused
// rather than waited for, so the window never stops on the line.
bool TTermForm::RoomToSend(int Count)
{
    if (Comm1->OutputRoom() >= Count)
        return true;
    MessageBeep(0);
    TxHeldPanel->show();
    TxHeldTimer->start();
    return false;
}

void TTermForm::TxHeldTimerTimer()
{
    if (Comm1->IsOpen() && Comm1->OutputQueued() > 0)
        return;
    TxHeldTimer->stop();
    TxHeldPanel->hide();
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
    // not change what plays. A window made without the macro editor has no macros.
    const std::vector<TMacroStep> Steps =
        ExpandMacro(ToAnsi(DefMakro ? DefMakro->MacroText(Tag) : QString()));

    const TPlayback Playback(this);
    // A macro belongs to the port it started on: once that is closed or lost, the rest of it
    // would go to whatever device is opened next.
    const bool StartedOpen = Comm1->IsOpen();
    const quint64 Opens = Comm1->Opens();
    const auto PortGone = [&] { return Comm1->Opens() != Opens || (StartedOpen && !Comm1->IsOpen()); };
    for (const TMacroStep& Step : Steps) {
        if (PortGone())
            break;
        if (Step.Kind == TMacroStep::Send) {
            // A part that does not fit ends the macro: what follows it would arrive without it.
            if (!SendText(Step.Bytes))
                break;
            continue;
        }
        // Timer1 counts the pause down; it ticks every 50 ms from the pause's start, so the wait
        // for the next event always ends, and the window goes on handling keys, received data and
        // commands.
        PauseTicks = Step.Ticks;
        Timer1->start();
        while (PauseTicks > 0 && !PortGone())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}
