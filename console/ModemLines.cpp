// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The modem lines at hand: "DTR", "RTS", the reset pulses and "BREAK" in "Połączenie", and the
// panel of the lines in the status bar, DTR and RTS to click, CTS, DSR, DCD and RI as lamps.
#include "console/main.h"

#include "ui/ErrorBox.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <sys/ioctl.h>

namespace {

struct TLampInfo {
    int Line;
    const char* Name;
    const char* Meaning;
};

const TLampInfo InputLampInfo[4] = {{TIOCM_CTS, "CTS", "gotowość do nadawania"},
                                    {TIOCM_DSR, "DSR", "gotowość urządzenia"},
                                    {TIOCM_CAR, "DCD", "wykryta fala nośna"},
                                    {TIOCM_RNG, "RI", "sygnał dzwonienia"}};

enum class TLampState { Lit, Dark, Unknown };

const QString LitStyle = QStringLiteral("background-color: #30c030; color: black;");
const QString DarkStyle = QStringLiteral("background-color: #204020; color: #a0c0a0;");
const QString UnknownStyle = QStringLiteral("background-color: #c0c0c0; color: #808080;");

void ShowLamp(QWidget* Lamp, TLampState State, const QString& Why)
{
    switch (State) {
    case TLampState::Lit:
        Lamp->setStyleSheet(LitStyle);
        Lamp->setAccessibleDescription(QStringLiteral("włączona"));
        break;
    case TLampState::Dark:
        Lamp->setStyleSheet(DarkStyle);
        Lamp->setAccessibleDescription(QStringLiteral("wyłączona"));
        break;
    case TLampState::Unknown:
        Lamp->setStyleSheet(UnknownStyle);
        Lamp->setAccessibleDescription(QStringLiteral("nieznana"));
        break;
    }
    Lamp->setToolTip(Why);
}

QString LampName(const char* Name, const char* Meaning)
{
    return QStringLiteral("Linia %1 (%2)").arg(QLatin1String(Name), QString::fromUtf8(Meaning));
}

} // namespace

void TTermForm::BuildModemLines()
{
    N9 = Poczenie1->addSeparator();
    mnuDtr = Poczenie1->addAction(QStringLiteral("DTR"));
    mnuDtr->setCheckable(true);
    mnuRts = Poczenie1->addAction(QStringLiteral("RTS"));
    mnuRts->setCheckable(true);
    mnuPulseDtr = Poczenie1->addAction(QStringLiteral("&Reset: impuls DTR"));
    mnuPulseRts = Poczenie1->addAction(QStringLiteral("Reset: impuls RTS"));
    mnuBreak = Poczenie1->addAction(QStringLiteral("&BREAK"));
    Bind(mnuDtr, &TTermForm::mnuDtrClick);
    Bind(mnuRts, &TTermForm::mnuRtsClick);
    Bind(mnuPulseDtr, &TTermForm::mnuPulseDtrClick);
    Bind(mnuPulseRts, &TTermForm::mnuPulseRtsClick);
    Bind(mnuBreak, &TTermForm::mnuBreakClick);

    ModemPanel = new QWidget(sbStatus);
    auto* Row = new QHBoxLayout(ModemPanel);
    Row->setContentsMargins(0, 0, 0, 0);
    Row->setSpacing(2);
    auto MakeButton = [this, Row](const char* Name, const char* Meaning) {
        auto* Button = new QToolButton(ModemPanel);
        Button->setText(QLatin1String(Name));
        Button->setAccessibleName(LampName(Name, Meaning));
        Button->setCheckable(true);
        Button->setAutoRaise(false);
        Button->setFocusPolicy(Qt::NoFocus);
        Row->addWidget(Button);
        return Button;
    };
    DtrLamp = MakeButton("DTR", "gotowość terminala");
    RtsLamp = MakeButton("RTS", "żądanie nadawania");
    Bind(DtrLamp, &TTermForm::mnuDtrClick);
    Bind(RtsLamp, &TTermForm::mnuRtsClick);
    for (size_t N = 0; N < InputLamps.size(); ++N) {
        auto* Lamp = new QLabel(QLatin1String(InputLampInfo[N].Name), ModemPanel);
        Lamp->setAccessibleName(LampName(InputLampInfo[N].Name, InputLampInfo[N].Meaning));
        Lamp->setAlignment(Qt::AlignCenter);
        Lamp->setMinimumWidth(30);
        Lamp->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        Row->addWidget(Lamp);
        InputLamps[N] = Lamp;
    }
    sbStatus->addPermanentWidget(ModemPanel);
    DsrHeldPanel = new QLabel(QStringLiteral("Nadawanie wstrzymane (DSR)"), sbStatus);
    DsrHeldPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    DsrHeldPanel->setToolTip(QStringLiteral("Przy kontroli Dtr/Dsr program czeka z nadawaniem, aż urządzenie podniesie DSR"));
    sbStatus->addPermanentWidget(DsrHeldPanel);
    DsrHeldPanel->hide();
    connect(Comm1, &TCustomComm::OutputStoppedChanged, this, [this] { GuardedLater(Boxes(), this, [this] { ShowModemLines(); }); });
    WatchModemLines();

    const auto Follow = [this](QObject*) { GuardedLater(Boxes(), this, [this] { ShowModemLines(); }); };
    Comm1->OnCts = Follow;
    Comm1->OnDsr = Follow;
    Comm1->OnRing = Follow;
    Comm1->OnRlsd = Follow;
    ShowModemLines();
}

// The line parameters dialog sets the events by the flow control; the lamps need all four.
void TTermForm::WatchModemLines()
{
    if (Comm1->IsOpen())
        return;
    TCommEventTypes Events = Comm1->MonitorEvents();
    for (TCommEventType Event : {evCts, evDsr, evRing, evRlsd})
        Events.Include(Event);
    Comm1->SetMonitorEvents(Events);
}

void TTermForm::ShowModemLines()
{
    const bool Open = Comm1->IsOpen();
    std::optional<int> Lines;
    QString Why;
    if (!Open) {
        Why = QStringLiteral("Port zamknięty");
    } else {
        try {
            Lines = Comm1->ModemLines();
            if (!Lines)
                Why = QStringLiteral("Sterownik tego portu nie ma linii modemowych");
            else if (Comm1->ModemLinesPolled())
                Why = QStringLiteral("Sterownik nie powiadamia o zmianach linii: odczyt co %1 ms")
                          .arg(TCustomComm::ModemPollMs);
        } catch (const ECommError& Error) {
            Why = QStringLiteral("Nie można odczytać linii modemowych: %1").arg(Error.Message());
        }
    }
    auto StateOf = [&Lines](int Line) {
        if (!Lines)
            return TLampState::Unknown;
        return (*Lines & Line) ? TLampState::Lit : TLampState::Dark;
    };
    for (size_t N = 0; N < InputLamps.size(); ++N)
        ShowLamp(InputLamps[N], StateOf(InputLampInfo[N].Line), Why);

    // The flow control drives RTS under Rts/Cts and DTR under Dtr/Dsr: a hand on it would fight it.
    const bool DtrFree = Open && Comm1->FlowControl() != fcDTR;
    const bool RtsFree = Open && Comm1->FlowControl() != fcCTS;
    const QString Driven = QStringLiteral("Linią steruje kontrola przepływu");
    const struct {
        QToolButton* Lamp;
        QAction* Toggle;
        QAction* Pulse;
        int Line;
        bool Free;
    } Outputs[2] = {{DtrLamp, mnuDtr, mnuPulseDtr, TIOCM_DTR, DtrFree},
                    {RtsLamp, mnuRts, mnuPulseRts, TIOCM_RTS, RtsFree}};
    for (const auto& Output : Outputs) {
        const bool Raised = Lines && (*Lines & Output.Line);
        ShowLamp(Output.Lamp, StateOf(Output.Line), Open && !Output.Free ? Driven : Why);
        Output.Lamp->setChecked(Raised);
        Output.Lamp->setEnabled(Output.Free);
        Output.Toggle->setChecked(Raised);
        Output.Toggle->setEnabled(Output.Free);
        Output.Pulse->setEnabled(Output.Free);
    }
    mnuBreak->setEnabled(Open);
    DsrHeldPanel->setVisible(Comm1->OutputStopped());
}

std::optional<int> TTermForm::LinesAtHand()
{
    const std::optional<int> Lines = Comm1->IsOpen() ? Comm1->ModemLines() : std::nullopt;
    if (!Lines)
        Beep();
    return Lines;
}

void TTermForm::ToggleLine(int Line)
{
    // The check shows the line as it stands: whatever moves it, it is set again from the driver.
    const auto Shown = qScopeGuard([this] { ShowModemLines(); });
    const std::optional<int> Lines = LinesAtHand();
    if (!Lines)
        return;
    const bool Raise = !(*Lines & Line);
    if (Line == TIOCM_DTR)
        Comm1->SetDtr(Raise);
    else
        Comm1->SetRts(Raise);
}

// The line low for PulseMs, then back where it stood; the window does not wait meanwhile. A close
// or another open in between ends the pulse: that port's lines are set by its own open.
void TTermForm::PulseLine(int Line)
{
    const auto Shown = qScopeGuard([this] { ShowModemLines(); });
    const std::optional<int> Lines = LinesAtHand();
    if (!Lines)
        return;
    // A second pulse before the first ends would take the low line for where it stood.
    if (FPulsing & Line) {
        Beep();
        return;
    }
    const bool Was = *Lines & Line;
    auto Move = [this, Line](bool Raised) {
        if (Line == TIOCM_DTR)
            Comm1->SetDtr(Raised);
        else
            Comm1->SetRts(Raised);
    };
    Move(false);
    FPulsing |= Line;
    QTimer::singleShot(PulseMs, this, [this, Line, Was, Move, Opens = Comm1->Opens()] {
        FPulsing &= ~Line;
        Guarded(Boxes(), [&] {
            if (Comm1->IsOpen() && Comm1->Opens() == Opens)
                Move(Was);
            ShowModemLines();
        });
    });
}

void TTermForm::mnuDtrClick(QObject*)
{
    ToggleLine(TIOCM_DTR);
}

void TTermForm::mnuRtsClick(QObject*)
{
    ToggleLine(TIOCM_RTS);
}

void TTermForm::mnuPulseDtrClick(QObject*)
{
    PulseLine(TIOCM_DTR);
}

void TTermForm::mnuPulseRtsClick(QObject*)
{
    PulseLine(TIOCM_RTS);
}

void TTermForm::mnuBreakClick(QObject*)
{
    // A pty takes a break and does nothing with it: a driver without modem lines is no line to
    // break.
    if (LinesAtHand())
        Comm1->SetBreak(BreakMs);
}
