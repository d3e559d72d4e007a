// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/main.h"
#include "plot/PlotWindow.h"

#include "console/ToolbarPictures.h"
#include "dialogs/AboutBox.h"
#include "dialogs/MainAboutBox.h"
#include "dialogs/PlacesOpenDialog.h"
#include "ipc/IPCThrd.h"
#include "console/OpenFailure.h"
#include "serial/posix/Adapters.h"
#include "ui/ElidedLabel.h"
#include "ui/ErrorBox.h"
#include "ui/MessageBoxes.h"
#include "system/PathWatch.h"
#include "screen/FindBar.h"
#include "screen/ScreenText.h"
#include "session/CloseDrain.h"
#include "session/FileTransfer.h"
#include "session/Transmitter.h"
#include "serial/PortNames.h"
#include "storage/PortBindings.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstring>

// Builds the terminal's main window and ties its toolbar, menu and status bar to a session that
// holds the serial port, display mode, echo and log. A click passes through Bind to a handler, the
// handler changes the session or the port, and ShowSessionState, ShowPortState and UpdateStatusBar
// then draw the result back from that state. The constructor makes the widgets first, then the
// session and its callbacks, and loads the settings last. Closing may take several rounds:
// closeEvent puts it off while a macro plays or sent bytes drain, and the close is asked for again
// when they end.
int OtherInstanceRunning = 0;
// The first window built puts itself here. It is cleared by that same window's destructor, or by
// its constructor when FormCreate throws, so it does not outlive the window it points to.
TTermForm* TermForm = nullptr;

namespace {

// ShowPortState swaps these two as the port opens and closes, and takes the button's spoken name
// from the same text.
const QString OpenHint = QStringLiteral("Otwórz port (Alt+O)");
const QString CloseHint = QStringLiteral("Zamknij port (Alt+O)");
const QColor Navy(0, 0, 128);

// A button's name for a screen reader: its hint without the key, which the reader tells apart.
QString SpokenName(const QString& Hint)
{
    // "Otwórz port (Alt+O)" gives "Otwórz port". A hint with no " (" such as "HEX" comes back
    // whole, and "Makro 1  (Alt+1)" has two spaces before the bracket, the first of which
    // trimmed() takes off.
    return Hint.section(QStringLiteral(" ("), 0, 0).trimmed();
}

// Buttons are placed by hand, with no layout in the header: Left is the x position, and a top of 3
// with a height of 25 leaves 3 pixels below in the 31-pixel header. Parent owns the button.
QToolButton* MakeButton(QWidget* Parent, int Left, const QString& Hint)
{
    auto* Button = new QToolButton(Parent);
    Button->setGeometry(Left, 3, 25, 25);
    Button->setToolTip(Hint);
    Button->setAccessibleName(SpokenName(Hint));
    // A click must not take the keyboard from the screen, or the next keys typed would no longer
    // reach the line.
    Button->setFocusPolicy(Qt::NoFocus);
    Button->setIconSize(QSize(18, 18));
    return Button;
}

void SetLetterFace(QToolButton* Button, const QString& Letter, const QString& Family, int Pixels,
                   bool Underlined)
{
    QFont Face(Family);
    // The style hint picks a similar face where the named family is not installed: a serif one for
    // the Times names, sans-serif for the rest.
    Face.setStyleHint(Family.startsWith(QLatin1String("Times")) ? QFont::Serif : QFont::SansSerif);
    Face.setPixelSize(Pixels);
    Face.setUnderline(Underlined);
    Button->setFont(Face);
    // Navy while the button can be pressed; a disabled button keeps the style's disabled colour.
    QPalette Colours = Button->palette();
    Colours.setColor(QPalette::Active, QPalette::ButtonText, Navy);
    Colours.setColor(QPalette::Inactive, QPalette::ButtonText, Navy);
    Button->setPalette(Colours);
    Button->setText(Letter);
}

// Sets a button's down state; a button of an exclusive group may also be released.
void SetDown(QToolButton* Button, bool Down)
{
    if (Button->isChecked() == Down)
        return;
    QButtonGroup* Group = Button->group();
    const bool Exclusive = Group && Group->exclusive();
    // Qt refuses to release the checked button of an exclusive group, so setChecked(false) would
    // do nothing. The rule is lifted for this one call and put back at once. ShowSessionState
    // needs this: going from ASCII to HEX it releases sbASCII before it presses sbHEX.
    if (Exclusive && !Down)
        Group->setExclusive(false);
    Button->setChecked(Down);
    if (Exclusive && !Down)
        Group->setExclusive(true);
}

QAction* AddItem(QMenu* Menu, const QString& Caption, const QKeySequence& Shortcut = {})
{
    QAction* Item = Menu->addAction(Caption);
    Item->setShortcut(Shortcut);
    return Item;
}

} // namespace

int LeftInsideScreen(int ScreenWidth, int Left, int Width)
{
    // On a screen 1024 wide, a window of 564 at 600 would end at 1164, so it moves to 1024 - 564 -
    // 10 = 450. At 460 it ends exactly at 1024 and stays. A window 1100 wide gets -86.
    return ScreenWidth < Left + Width ? ScreenWidth - Width - 10 : Left;
}

TTermForm::TTermForm(const TServices& Services, QWidget* Parent) : QMainWindow(Parent), FBoxes(Services.Boxes)
{
    // A second window leaves the pointer with the first, which is why the destructor compares
    // before it clears.
    if (!TermForm)
        TermForm = this;
    // An accepted close deletes the window, so it has to be created with new and not touched after
    // close() has succeeded.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Varkolen"));
    resize(564, 351);

    auto* Client = new QWidget(this);
    auto* Column = new QVBoxLayout(Client);
    Column->setContentsMargins(0, 0, 0, 0);
    Column->setSpacing(0);
    pMenu = new QFrame(Client);
    pMenu->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pMenu->setLineWidth(1);
    pMenu->setFixedHeight(2);
    pHeader = new QWidget(Client);
    pHeader->setFixedHeight(31);
    Memo1 = new TScreenText(Client, LineWidth);
    Column->addWidget(pMenu);
    Column->addWidget(pHeader);
    // The stretch of 1 gives the screen all the spare height; the bars above it are of fixed
    // height.
    Column->addWidget(Memo1, 1);
    // The lambda looks at Session each time it is called, not now: the session is made further
    // down, and until then the null test answers that the mode is not HEX.
    FindBar = new TFindBar(Memo1, [this] { return Session && Session->Mode() == TDisplayMode::Hex; }, Client);
    Column->addWidget(FindBar);
    setCentralWidget(Client);
    Memo1->setFocus();

    BuildToolbar();
    BuildMenu();
    BuildStatusBar();

    // The session is a child of the window, so it is destroyed after the destructor's body has
    // run, and FormDestroy can still use it and its port.
    Session = new TConsoleSession(Services, this);
    Session->SetScreen(this);
    Comm1 = Session->Comm();
    BuildSendField();
    // Whatever changes the mode, echo or log, the marks follow through these signals. mnuEchoClick
    // counts on it, as it does not call ShowSessionState itself.
    connect(Session, &TConsoleSession::ModeChanged, this, &TTermForm::ShowSessionState);
    connect(Session, &TConsoleSession::EchoChanged, this, &TTermForm::ShowSessionState);
    connect(Session, &TConsoleSession::LogChanged, this, &TTermForm::ShowSessionState);
    // Starting values for the port; LoadPortSettings runs after them, from FormCreate.
    Comm1->SetDeviceName(QStringLiteral("Com1"));
    Comm1->SetMonitorEvents({evRxChar});
    Comm1->SetBaudRate(br2400);
    Comm1->SetOptions({});
    Comm1->SetFlowControl(fcNone);
    Comm1->OnRxChar = [this](QObject* Sender, int Count) {
        // The inner lambda refers to Sender and Count on this call's stack, so it may run only
        // before the call returns.
        GuardedLater(Boxes(), this, [&] { Comm1RxChar(Sender, Count); });
    };
    Comm1->OnDeviceLost = [this](QObject* Sender) {
        GuardedLater(Boxes(), this, [&] { Comm1DeviceLost(Sender); });
    };
    Comm1->OnHandlerError = [this](const std::exception& E) { ShowExceptionLater(Boxes(), E, this); };
    Comm1->DeviceLookup = [this](const QString& Name) {
        return DevicePathFor(Name, PortBindings(), Session->Services().Roots);
    };
    Comm1->InputWaiting = [this] { return Typing(); };
    Comm1->OnSharedDevice = [this](const QList<THolder>& Holders) {
        return QuestionBox(Boxes(), SharedPortQuestion(Holders), AnchorPoint(this));
    };
    // These steps use what was built above: ConnectTransmitter needs Comm1, the status panels and
    // TxHeldPanel, and BuildTextOptions adds its submenu to Varkolen1. Moved before BuildMenu,
    // BuildStatusBar or the session, they would work on null pointers.
    ConnectTransmitter();
    ConnectCloseDrain();
    ConnectPortWatch();
    ConnectNetPort();
    BuildModemLines();
    BuildTextOptions();
    BuildFileTransfer();

    AboutBox = new TAboutBox(this);
    AboutBox->SetBoxes(Boxes());
    ConfigureMainAboutBox(*AboutBox);
    odOpenLog = new TPlacesOpenDialog(this);
    odOpenLog->SetDefaultExt(QStringLiteral("log"));
    odOpenLog->SetFilter(QStringLiteral("Pliki typu log (*.log)|*.log|Wszystkie pliki (*.*)|*.*"));
    odOpenLog->SetShowPlacesBar(true);

    connect(Memo1, &TScreenText::CopyFailed, this, [this] { Beep(); });
    // Key is the lambda's own copy. Memo1KeyPress sets it to 0 when it is done with it, and that
    // does not travel back to the screen.
    connect(Memo1, &TScreenText::KeyPressed, this, [this](char Key) {
        NoteTyping();
        Guarded(Boxes(), [&] { Memo1KeyPress(Memo1, Key); });
    });

    // C++ does not run the destructor of an object whose constructor threw, so the global pointer
    // has to be cleared here or it would dangle. The exception then goes on to whoever creates the
    // window.
    try {
        FormCreate(this);
    } catch (...) {
        if (TermForm == this)
            TermForm = nullptr;
        throw;
    }
}

TTermForm::~TTermForm()
{
    // Guarded because an exception that left a destructor would end the program. The child
    // widgets, the session and FBoxes all still exist at this point.
    Guarded(Boxes(), [this] { FormDestroy(this); });
    if (TermForm == this)
        TermForm = nullptr;
}

void TTermForm::BuildToolbar()
{
    sbOpen = MakeButton(pHeader, 4, OpenHint);
    sbOpen->setIcon(OpenPortPicture());
    sbOpen->setCheckable(true);
    SpeedButton2 = MakeButton(pHeader, 28, QStringLiteral("Parametry portu (Alt+L)"));
    SpeedButton2->setIcon(LineParamsPicture());
    sbEcho = MakeButton(pHeader, 53, QStringLiteral("Echo (Alt+E)"));
    sbEcho->setIcon(EchoPicture());
    sbEcho->setCheckable(true);

    const QString Times = QStringLiteral("Times New Roman CE");
    sbASCII = MakeButton(pHeader, 84, QStringLiteral("ASCII"));
    SetLetterFace(sbASCII, QStringLiteral("A"), Times, 13, false);
    sbHEX = MakeButton(pHeader, 109, QStringLiteral("HEX"));
    SetLetterFace(sbHEX, QStringLiteral("H"), Times, 13, false);
    sbFAST = MakeButton(pHeader, 134, QStringLiteral("FAST"));
    SetLetterFace(sbFAST, QStringLiteral("F"), Times, 13, false);
    // A button group is exclusive by default: pressing one mode button releases the others before
    // any handler runs.
    auto* ModeButtons = new QButtonGroup(this);
    for (QToolButton* Button : {sbASCII, sbHEX, sbFAST}) {
        Button->setCheckable(true);
        ModeButtons->addButton(Button);
    }
    sbASCII->setChecked(true);

    sbCLRS = MakeButton(pHeader, 163, QStringLiteral("Czyść ekran (F5)"));
    SetLetterFace(sbCLRS, QStringLiteral("C"), QStringLiteral("MS Sans Serif"), 11, false);
    SpeedButton7 = MakeButton(pHeader, 192, QStringLiteral("Definiowanie makroinstrukcji (Alt+D)"));
    SetLetterFace(SpeedButton7, QStringLiteral("D"), Times, 13, true);

    const char* const MacroHints[10] = {
        "Makro 0 (Alt+0)", "Makro 1  (Alt+1)", "Makro 2  (Alt+2)", "Makro 3 (Alt+3)",
        "Makro 4 (Alt+4)", "Makro 5 (Alt+5)",  "Makro 6 (Alt+6)",  "Makro 7 (Alt+7)",
        "Makro 8 (Alt+8)", "Makro 9 (Alt+9)"};
    // Each entry is the address of a member, so the loop can fill the fields in order of macro
    // number. The members' spelling is uneven (sMakro11, SMAkro81) and has to match the header.
    QToolButton** const Slots[10] = {&SMakro01, &sMakro11, &SMakro21, &SMakro31, &SMakro41,
                                     &SMakro51, &SMakro61, &SMakro71, &SMAkro81, &SMAkro91};
    for (int N = 0; N < 10; ++N) {
        // Macro 0 stands at 223 and macro 9 at 223 + 225 = 448, ending at 473, just short of the
        // close button at 480.
        QToolButton* Button = MakeButton(pHeader, 223 + 25 * N, QString::fromUtf8(MacroHints[N]));
        SetLetterFace(Button, QString::number(N), Times, 15, N == 0);
        // Makro01Click serves all ten buttons and tells them apart by this number: button "4"
        // carries 5. An object without the property would read as 0, which no macro uses.
        Button->setProperty("Tag", N + 1);
        *Slots[N] = Button;
        Bind(Button, &TTermForm::Makro01Click);
    }
    SpeedButton1 = MakeButton(pHeader, 480, QStringLiteral("Zamknij (Alt+F4)"));
    SpeedButton1->setIcon(ClosePicture());

    Bind(sbOpen, &TTermForm::btOpenClick);
    Bind(SpeedButton2, &TTermForm::Port1Click);
    Bind(sbEcho, &TTermForm::mnuEchoClick);
    Bind(sbASCII, &TTermForm::mnuAsciiClick);
    Bind(sbHEX, &TTermForm::mnuHexClick);
    Bind(sbFAST, &TTermForm::mnuFastClick);
    Bind(sbCLRS, &TTermForm::Czyekran1Click);
    Bind(SpeedButton7, &TTermForm::Definiowanie1Click);
    Bind(SpeedButton1, &TTermForm::Koniec1Click);
}

void TTermForm::BuildMenu()
{
    QMenuBar* Bar = menuBar();
    Pliki1 = Bar->addMenu(QStringLiteral("&Pliki"));
    mnuLog = AddItem(Pliki1, QStringLiteral("Plik &log..."), QKeySequence(Qt::ALT | Qt::Key_F1));
    mnuLog->setCheckable(true);
    Plikmakro1 = AddItem(Pliki1, QStringLiteral("Plik &makro..."));
    N1 = Pliki1->addSeparator();
    Koniec1 = AddItem(Pliki1, QStringLiteral("&Koniec"), QKeySequence(Qt::ALT | Qt::Key_F4));

    Poczenie1 = Bar->addMenu(QStringLiteral("Połącze&nie"));
    mnuStart = AddItem(Poczenie1, QStringLiteral("Port &otwarty"), QKeySequence(Qt::ALT | Qt::Key_O));
    mnuStart->setCheckable(true);
    N2 = Poczenie1->addSeparator();
    Port1 = AddItem(Poczenie1, QStringLiteral("&Linia..."), QKeySequence(Qt::ALT | Qt::Key_L));
    mnuEcho = AddItem(Poczenie1, QStringLiteral("&Echo"), QKeySequence(Qt::ALT | Qt::Key_E));
    mnuEcho->setCheckable(true);

    Varkolen1 = Bar->addMenu(QStringLiteral("&Varkolen"));
    // The group makes the three modes exclusive, and UndoOwnCheck knows a mode item by its
    // membership.
    ModeGroup = new QActionGroup(this);
    mnuAscii = AddItem(Varkolen1, QStringLiteral("&ASCII"));
    mnuHex = AddItem(Varkolen1, QStringLiteral("&Hex"));
    mnuFast = AddItem(Varkolen1, QStringLiteral("&Fast"));
    for (QAction* Item : {mnuAscii, mnuHex, mnuFast}) {
        Item->setCheckable(true);
        ModeGroup->addAction(Item);
    }
    mnuAscii->setChecked(true);
    N5 = Varkolen1->addSeparator();
    Czyekran1 = AddItem(Varkolen1, QStringLiteral("&Czyść ekran"), QKeySequence(Qt::Key_F5));
    // Ctrl+F is the byte 0x06 for the line; the find bar takes Ctrl+Shift+F.
    N6 = Varkolen1->addSeparator();
    mnuFind = AddItem(Varkolen1, QStringLiteral("&Szukaj..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    mnuTimes = AddItem(Varkolen1, QStringLiteral("Czas &odbioru"));
    mnuTimes->setCheckable(true);
    mnuPlot = AddItem(Varkolen1, QStringLiteral("&Wykres"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W));

    Makroinstrukcje1 = Bar->addMenu(QStringLiteral("&Makroinstrukcje"));
    Definiowanie1 = AddItem(Makroinstrukcje1, QStringLiteral("&Definiowanie..."),
                            QKeySequence(Qt::ALT | Qt::Key_D));
    N3 = Makroinstrukcje1->addSeparator();
    QAction** const Slots[10] = {&Makro01, &Makro11, &Makro21, &Makro31, &Makro41,
                                 &Makro51, &Makro61, &Makro71, &Makro81, &Makro91};
    for (int N = 0; N < 10; ++N) {
        // Qt's key codes for the digits are consecutive, so N = 7 gives Alt+7, and the caption
        // "Makro &7" makes the same digit the item's mnemonic.
        QAction* Item = AddItem(Makroinstrukcje1, QStringLiteral("Makro &%1").arg(N),
                                QKeySequence(Qt::ALT | (Qt::Key_0 + N)));
        Item->setProperty("Tag", N + 1);
        *Slots[N] = Item;
        Bind(Item, &TTermForm::Makro01Click);
    }

    Pomoc1 = Bar->addMenu(QStringLiteral("Pomo&c"));
    Spistrecipomocy1 = AddItem(Pomoc1, QStringLiteral("Spis treści pomocy"));
    Help1 = AddItem(Pomoc1, QStringLiteral("Pomoc kontekstowa"), QKeySequence(Qt::Key_F1));
    N4 = Pomoc1->addSeparator();
    // Disabled as well as hidden: Qt does not fire the shortcut of a disabled action, so F1 does
    // not trigger Help1.
    for (QAction* Item : {Spistrecipomocy1, Help1, N4}) {
        Item->setEnabled(false);
        Item->setVisible(false);
    }
    OProgramie1 = AddItem(Pomoc1, QStringLiteral("O &Programie"), QKeySequence(Qt::ALT | Qt::Key_A));

    Bind(mnuLog, &TTermForm::mnuLogClick);
    Bind(Plikmakro1, &TTermForm::Plikmakro1Click);
    Bind(Koniec1, &TTermForm::Koniec1Click);
    Bind(mnuStart, &TTermForm::btOpenClick);
    Bind(Port1, &TTermForm::Port1Click);
    Bind(mnuEcho, &TTermForm::mnuEchoClick);
    Bind(mnuAscii, &TTermForm::mnuAsciiClick);
    Bind(mnuHex, &TTermForm::mnuHexClick);
    Bind(mnuFast, &TTermForm::mnuFastClick);
    Bind(Czyekran1, &TTermForm::Czyekran1Click);
    Bind(mnuFind, &TTermForm::mnuFindClick);
    Bind(mnuTimes, &TTermForm::mnuTimesClick);
    // Bind takes back Qt's own toggle of the item, so the mark is set from what the screen
    // reports.
    connect(Memo1, &TScreenText::TimesShownChanged, mnuTimes, &QAction::setChecked);
    Bind(mnuPlot, &TTermForm::mnuPlotClick);
    Bind(Definiowanie1, &TTermForm::Definiowanie1Click);
    Bind(Spistrecipomocy1, &TTermForm::Spistrecipomocy1Click);
    Bind(Help1, &TTermForm::Help1Click);
    Bind(OProgramie1, &TTermForm::OProgramie1Click);
}

void TTermForm::BuildStatusBar()
{
    sbStatus = statusBar();
    struct TPanel {
        int Width;
        Qt::Alignment Align;
        const char* Text;
    };
    // The first four texts only stand until UpdateStatusBar, at the end of FormCreate, writes the
    // real ones. Panel 4 reads "MAKRO" while a transmitter job plays, and panel 5 takes the room
    // that is left.
    const TPanel Panels[6] = {{120, Qt::AlignCenter, "COM8:115200:8:n:1"},
                              {80, Qt::AlignCenter, "Otwarty"},
                              {100, Qt::AlignCenter, "Echo wyłączone"},
                              {50, Qt::AlignCenter, "ASCII"},
                              {50, Qt::AlignLeft | Qt::AlignVCenter, ""},
                              {50, Qt::AlignLeft | Qt::AlignVCenter, ""}};
    for (int N = 0; N < 6; ++N) {
        auto* Panel = new TElidedLabel(QString::fromUtf8(Panels[N].Text), sbStatus);
        Panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        Panel->setAlignment(Panels[N].Align);
        // Each panel has its width while the window has room for all; with less they give way
        // and cut their text short. The last reaches to the window's edge, so a long log file
        // name shows whole.
        Panel->SetWidth(Panels[N].Width);
        if (N < 5) {
            Panel->setMaximumWidth(Panels[N].Width);
            sbStatus->addWidget(Panel);
        } else {
            sbStatus->addWidget(Panel, 1);
        }
        StatusPanels[N] = Panel;
    }
    TxHeldPanel = new TElidedLabel(QStringLiteral("Nadawanie wstrzymane"), sbStatus);
    TxHeldPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    TxHeldPanel->setAlignment(Qt::AlignCenter);
    // Permanent widgets sit at the right end and are not covered by the status bar's temporary
    // messages.
    sbStatus->addPermanentWidget(TxHeldPanel);
    TxHeldPanel->hide();
    // Said for a while when the scrollback's limit took rows from under the selection: what is
    // copied then is less than was selected.
    SelectionShrunkPanel = new TElidedLabel(QStringLiteral("Zaznaczenie skrócone: najstarsze wiersze usunięto"), sbStatus);
    SelectionShrunkPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    SelectionShrunkPanel->setAlignment(Qt::AlignCenter);
    sbStatus->addPermanentWidget(SelectionShrunkPanel);
    SelectionShrunkPanel->hide();
    // With the panel as the connection's context, Qt drops the connection when the panel is
    // destroyed, so the lambda cannot run on a dead panel.
    connect(&Memo1->Model(), &TScreen::SelectionShrunk, SelectionShrunkPanel, [this] {
        SelectionShrunkPanel->show();
        QTimer::singleShot(SelectionShrunkShownMs, SelectionShrunkPanel, &QWidget::hide);
    });
}

void TTermForm::Bind(QAction* Item, void (TTermForm::*Handler)(QObject*))
{
    // Echo off, item clicked: Qt checks the item, UndoOwnCheck unchecks it, the handler turns echo
    // on, and the session's signal checks it again. If the handler fails or the user says no, the
    // mark is already as it was.
    connect(Item, &QAction::triggered, this, [this, Item, Handler](bool Checked) {
        Guarded(Boxes(), [&] {
            UndoOwnCheck(Item, Checked);
            (this->*Handler)(Item);
        });
    });
}

void TTermForm::Bind(QToolButton* Button, void (TTermForm::*Handler)(QObject*))
{
    // Qt's toggle of a checkable button is not undone here. The button is put right afterwards, by
    // ShowSessionState or ShowPortState through SetDown.
    connect(Button, &QToolButton::clicked, this,
            [this, Button, Handler] { Guarded(Boxes(), [&] { (this->*Handler)(Button); }); });
}

// Only the handlers set check marks: Qt's own toggle of a clicked item is taken back first.
// The mode items follow their buttons, which keep the mode in force until a handler changes it.
void TTermForm::UndoOwnCheck(QAction* Item, bool Checked)
{
    if (!Item->isCheckable())
        return;
    // Inverting one item is not enough in an exclusive group, since Qt has also unchecked its
    // neighbour. With HEX in force and Fast clicked, HEX is checked again from the session before
    // mnuFastClick asks its question.
    if (Item->actionGroup() == ModeGroup) {
        ShowSessionState();
        return;
    }
    // Checked is the state after Qt's toggle, so its opposite is the state before the click.
    Item->setChecked(!Checked);
}

TPortBinding TTermForm::PortBindings() const
{
    // The function returned carries its own copy of the settings file's name and no pointer to the
    // window, so it can be kept and called later.
    return [File = Session->Services().SettingsFile](int Number) { return BoundPortPath(File, Number); };
}

void TTermForm::Beep() const
{
    if (Session->Services().Beep)
        Session->Services().Beep();
}

// The check marks and buttons only mirror the session: nothing reads program state from them.
void TTermForm::ShowSessionState()
{
    // setChecked emits neither triggered nor clicked, the signals Bind listens to, so drawing the
    // state here does not run the handlers again.
    const TDisplayMode Mode = Session->Mode();
    mnuAscii->setChecked(Mode == TDisplayMode::Ascii);
    mnuHex->setChecked(Mode == TDisplayMode::Hex);
    mnuFast->setChecked(Mode == TDisplayMode::Fast);
    SetDown(sbASCII, Mode == TDisplayMode::Ascii);
    SetDown(sbHEX, Mode == TDisplayMode::Hex);
    SetDown(sbFAST, Mode == TDisplayMode::Fast);
    mnuEcho->setChecked(Session->Echo());
    SetDown(sbEcho, Session->Echo());
    mnuLog->setChecked(Session->Logging());
    ShowLogPanel();
}

void TTermForm::FormCreate(QObject*)
{
    InstanceMarker = std::make_unique<TSharedMem>(QString::fromLatin1(InstanceMarkerName),
                                                  InstanceMarkerSize);
    // The window id is what other copies find; a platform without one gets the process id.
    const WId Window = winId();
    const auto Mark = static_cast<uint32_t>(Window ? Window : QApplication::applicationPid());
    // Four bytes are written, so InstanceMarkerSize must be at least that. Of a wider window id
    // only the low 32 bits are kept.
    std::memcpy(InstanceMarker->View(), &Mark, sizeof Mark);

    // This is 6.25 inches at the screen's logical resolution: at 96 dpi, 96 * 25 / 4 = 600 pixels.
    // Multiplying first keeps the fraction that an integer 25 / 4 would lose.
    resize(logicalDpiX() * 25 / 4, height());
    const QScreen* Screen = screen();
    if (Screen) {
        const int Left = LeftInsideScreen(Screen->geometry().width(), x(), width());
        if (Left != x())
            move(Left, y());
    }
    // The width just set becomes the smallest allowed, so the resize has to come before this.
    MinTrackWidth = width();
    setMinimumWidth(MinTrackWidth);
    // In both arrays the index is the macro number itself, one less than the "Tag" of the item or
    // button.
    MacroMenuItems = {Makro01, Makro11, Makro21, Makro31, Makro41,
                      Makro51, Makro61, Makro71, Makro81, Makro91};
    MacroButtons = {SMakro01, sMakro11, SMakro21, SMakro31, SMakro41,
                    SMakro51, SMakro61, SMakro71, SMAkro81, SMAkro91};
    // The status bar is written after the loading, so that it shows the loaded settings.
    LoadPortSettings();
    LoadOptions();
    LoadHistory();
    UpdateStatusBar();
}

void TTermForm::FormDestroy(QObject*)
{
    // An open plot window goes with the console: where it stood is kept as at its closing.
    if (PlotWindow && PlotWindow->isVisible())
        SavePlotSettings();
    InstanceMarker.reset();
    // The watch for a returning device ends before the port is closed, so it is no longer running
    // when the port goes.
    Session->PortWatch()->End();
    Comm1->Close();
}

void TTermForm::FormCloseQuery(QObject*, bool&)
{
}

void TTermForm::closeEvent(QCloseEvent* Event)
{
    // A file transfer stops (a protocol tells the far end); a macro plays to its end first. The
    // window closes when the transmitter says its job has ended.
    Transfer->Cancel();
    // Ignoring the event keeps the window open. The flag makes the JobEnded handler call close()
    // when the job is over, and that brings control back here from the top.
    if (Transmitter->MacroRunning()) {
        FCloseWhenSent = true;
        Event->ignore();
        return;
    }
    // What was sent goes out first; the window closes when the port has.
    if (Drain->Running()) {
        // A drain is already under way, perhaps from the open command, so it is not started again;
        // the window is only noted as waiting for it.
        FCloseWhenDrained = true;
        Event->ignore();
        return;
    }
    if (Comm1->IsOpen() && Drain->Left() > 0) {
        Drain->Start();
        // Start may have nothing left to wait for by the time it returns. Only a drain that still
        // runs puts the close off; otherwise the close goes on below.
        if (Drain->Running()) {
            FCloseWhenDrained = true;
            Event->ignore();
            return;
        }
    }
    bool CanClose = true;
    // CanClose starts as true and FormCloseQuery leaves it alone, so an exception caught by
    // Guarded does not keep the window open either.
    Guarded(Boxes(), [&] { FormCloseQuery(this, CanClose); });
    Event->setAccepted(CanClose);
}

QString TTermForm::PortDescription(TComm* Comm) const
{
    TControlBlock Block;
    // Where the port can report its state, that is what is shown. Parity and StopBits index the
    // text tables, so values outside them fall through to the port's own settings below.
    if (Comm->CommState(Block) && Block.Parity < ParityCount &&
        Block.StopBits < StopBitsCount)
        return QStringLiteral("%1:%2:%3:%4:%5")
            .arg(Comm->DeviceName())
            .arg(Block.BaudRate)
            .arg(Block.ByteSize)
            .arg(QLatin1String(ParityLetters[Block.Parity]),
                 QLatin1String(StopBitTexts[Block.StopBits]));
    return QStringLiteral("%1:%2:%3:%4:%5")
        .arg(Comm->DeviceName())
        .arg(BaudRateValues[Comm->BaudRate()])
        .arg(DataBitValues[Comm->Databits()])
        .arg(QLatin1String(ParityLetters[Comm->Parity()]),
             QLatin1String(StopBitTexts[Comm->Stopbits()]));
}

void TTermForm::UpdateStatusBar()
{
    StatusPanels[0]->setText(PortDescription(Comm1));
    // A network port can be neither open nor closed but still connecting, so that case is asked
    // before "Zamknięty" is shown.
    StatusPanels[1]->setText(Comm1->IsOpen()       ? QStringLiteral("Otwarty")
                             : Comm1->Connecting() ? QStringLiteral("Łączenie…")
                                                   : QStringLiteral("Zamknięty"));
    StatusPanels[2]->setText(Session->Echo() ? QStringLiteral("Echo włączone")
                                                  : QStringLiteral("Echo wyłączone"));
    StatusPanels[3]->setText(ModeName());
    ShowLogPanel();
}

void TTermForm::btOpenClick(QObject*)
{
    // The guard runs on every way out, the early return and an exception included, so the
    // line-parameter commands are never left disabled for a port that stayed shut.
    const auto LineParams = qScopeGuard([this] {
        Port1->setEnabled(!Comm1->IsOpen() && !Comm1->Connecting());
        SpeedButton2->setEnabled(Port1->isEnabled());
    });
    // While a connection is being made, the same command calls it off and does nothing more.
    if (CancelConnecting())
        return;
    Session->PortWatch()->End();
    QString Failure;
    if (Comm1->IsOpen()) {
        // Closed once what waits to go out has gone, at once where nothing does.
        ClosePort();
    } else {
        try {
            // Three outcomes: the port is open, it is still connecting and will report later, or
            // it is neither, which gets a beep. A failure with a known cause comes as ECommError
            // and gets a box instead.
            Comm1->Open();
            if (!Comm1->IsOpen() && !Comm1->Connecting())
                Beep();
        } catch (const ECommError& Error) {
            // Closed first, so that ShowPortState finds the port shut. The error code is held by
            // the exception and is still there for the text.
            Comm1->Close();
            const TDeviceRoots& Roots = Session->Services().Roots;
            Failure = OpenFailureText(Comm1->DeviceName(), DevicePathFor(Comm1->DeviceName(), PortBindings(), Roots),
                                      Error.ErrorCode, Roots, PortBindings());
        }
    }
    // The box is shown after the catch block is left; the marks and panels are brought up to date
    // once it returns.
    if (!Failure.isEmpty())
        ErrorBox(Boxes(), Failure, AnchorPoint(this));
    ShowPortState();
}

// The open command's check mark, the open button, its hint, the line-parameter commands and the
// status bar as the port says.
void TTermForm::ShowPortState()
{
    const bool Open = Comm1->IsOpen();
    mnuStart->setChecked(Open);
    SetDown(sbOpen, Open);
    sbOpen->setToolTip(Open ? CloseHint : OpenHint);
    sbOpen->setAccessibleName(SpokenName(sbOpen->toolTip()));
    Port1->setEnabled(!Open && !Comm1->Connecting());
    SpeedButton2->setEnabled(Port1->isEnabled());
    // Which adapter the open port is, and the note of a network port.
    Session->PortWatch()->PortChanged();
    // Read after PortChanged, which lets the watch take note of the port now open; a closed port
    // has no tooltip.
    StatusPanels[0]->setToolTip(Comm1->IsOpen() ? Session->PortWatch()->Adapter().Line() : QString());
    ShowNetPort();
    UpdateStatusBar();
    ShowModemLines();
}

void TTermForm::mnuEchoClick(QObject*)
{
    Session->SetEcho(!Session->Echo());
    UpdateStatusBar();
    SaveOptions();
}

void TTermForm::mnuAsciiClick(QObject*)
{
    // The mode is set before StartNewLine, so the new row is begun under the new mode. mnuHexClick
    // keeps the same order; mnuFastClick starts no row.
    Session->SetMode(TDisplayMode::Ascii);
    ShowSessionState();
    StartNewLine();
    UpdateStatusBar();
    SaveOptions();
}

void TTermForm::mnuHexClick(QObject*)
{
    Session->SetMode(TDisplayMode::Hex);
    ShowSessionState();
    StartNewLine();
    UpdateStatusBar();
    SaveOptions();
}

void TTermForm::mnuFastClick(QObject*)
{
    // The question is asked only when nothing is being logged, as received characters would then
    // be lost.
    if (!Session->Logging() &&
        !QuestionBox(Boxes(), QStringLiteral("Opcja zapisu do pliku log nie została wybrana!\r"
                                    "Przychodzące znaki będą gubione.\r"
                                    "Czy na pewno chcesz ustawić tę opcję?"),
                     AnchorPoint(this))) {
        // A click has already pressed the FAST button in its group, so a refusal has to put back
        // the button of the mode still in force.
        ShowSessionState();
        return;
    }
    Session->SetMode(TDisplayMode::Fast);
    ShowSessionState();
    UpdateStatusBar();
    SaveOptions();
}

void TTermForm::Czyekran1Click(QObject*)
{
    Memo1->Model().Clear();
}

void TTermForm::Koniec1Click(QObject*)
{
    // Goes through closeEvent like the window's own close button, so it waits for a macro or a
    // drain in the same way.
    close();
}

void TTermForm::Help1Click(QObject*)
{
}

void TTermForm::Spistrecipomocy1Click(QObject*)
{
}
