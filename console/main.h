// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The console window: screen, toolbar, menu, status bar, the serial port Comm1 and the macro
// timer. Its operations live in one file per concern:
//   TermForm.cpp     creation, layout, port control, status bar, mode and echo commands
//   Screen.cpp       DisplayBlock, DisplayChar, StartNewLine, PlaceCaret (the rules are the
//                    screen's TRenderer)
//   ReceiveLog.cpp   Comm1RxChar, mnuLogClick, ShowLogPanel
//   Transmit.cpp     Memo1KeyPress, SendChar, SendText, Makro01Click, the transmitter's reports
//                    (the sending itself is the session's TTransmitter, the macro language
//                    MacroLanguage.h)
//   Settings.cpp     LoadPortSettings, SavePortSettings, LoadOptions, SaveOptions, ModeName,
//                    SetModeFromName
//   MacroCommands.cpp Definiowanie1Click, Plikmakro1Click
//   LineParams.cpp   Port1Click
//   About.cpp        OProgramie1Click
//   PortWatch.cpp    Comm1DeviceLost and what the session's port watch says: the title's note,
//                    the port's state
//   OpenFailure.cpp  the text of the box for a port that would not open
//   Scrollback.cpp   mnuFindClick, mnuTimesClick, NoteTyping
//   SendLine.cpp     the send field and its commands: the line's ending, codes, history, pause
//   Paste.cpp        PasteClicked, SendPasted: the clipboard sent down the line
//   Closing.cpp      the drain before the port closes (session's TCloseDrain), its panel,
//                    CloseOnTermination
//   Plot.cpp         mnuPlotClick, ShowReceivedLine, the find bar's match on the plot;
//                    PlotSettings.cpp LoadPlotSettings, SavePlotSettings
//   ModemLines.cpp   DTR, RTS, their reset pulses and BREAK at hand; the lamps of the lines
//   TextOptions.cpp  "Varkolen → Tekst": how received text is laid out on the screen
//   NetPort.cpp      a port on another machine: connecting, its failures
//   FileTransfer.cpp files sent raw or by XMODEM/YMODEM and received by them (the session's
//                    TFileTransfer), the transfer's panel with "Przerwij"
#include "screen/Renderer.h"
#include "serial/CommInt.h"
#include "serial/PortNames.h"
#include "session/ConsoleSession.h"
#include "session/FileSendJob.h"
#include "session/SendJob.h"
#include "session/TransferProtocol.h"
#include "storage/LineHistory.h"

#include <QByteArray>
#include <QClipboard>
#include <QMainWindow>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class TDefMakro;
class TFindBar;
class TFileTransfer;
class QProgressBar;
class QActionGroup;
class QFrame;
class QLabel;
class QMenu;
class QStatusBar;
class QToolButton;
class QPushButton;
class QWidget;
class TAboutBox;
class TCloseDrain;
class TPlotWindow;
struct TPlotOptions;
class TPlacesOpenDialog;
class TScreenText;
class TSendField;
class TSharedMem;
class TTransmitter;

// 1 when another copy was running at start; such a copy writes no port settings and no options.
extern int OtherInstanceRunning;

// SIGTERM closes Window as its close button does (what was sent still goes out first), once the
// modal windows over it have been closed as Escape closes them.
void CloseOnTermination(QWidget* Window);

// Puts the caret of Memo before column Column (1-based) of line Line (0-based).
void PlaceCaret(TScreenText* Memo, int Line, int Column);
// Left that keeps a window of Width inside a screen ScreenWidth wide: unchanged when its right
// edge fits, else 10 pixels inside the screen's right edge (negative when the window is wider).
int LeftInsideScreen(int ScreenWidth, int Left, int Width);

// The macro commands (menu items and speed buttons) carry their tag, the macro number + 1, as
// the dynamic property "Tag". Only handlers set check marks: a menu item's handler runs with the
// item's check as it was before the click, and every handler runs through Guarded (the port's
// handlers, which the event thread waits for, through GuardedLater).
// The window is the session's screen: it draws each received block with the screen's renderer.
class TTermForm : public QMainWindow, public TReceiveSubscriber {
    Q_OBJECT
public:
    // The window hands Services to its session (the program hands in the system's own).
    explicit TTermForm(const TServices& Services = TServices(), QWidget* Parent = nullptr);
    ~TTermForm() override;

    QFrame* pMenu = nullptr;
    QWidget* pHeader = nullptr;
    TScreenText* Memo1 = nullptr;
    QStatusBar* sbStatus = nullptr;
    std::array<QLabel*, 6> StatusPanels{};
    // The session holds the port, the mode, echo and the capture log; Comm1 is its port.
    TConsoleSession* Session = nullptr;
    TComm* Comm1 = nullptr;
    // Everything sent goes through it: typed keys and macros. Whether a macro plays and the ticks
    // left of its pause are its state (MacroRunning, PauseTicks).
    TTransmitter* Transmitter = nullptr;
    TAboutBox* AboutBox = nullptr;
    TPlacesOpenDialog* odOpenLog = nullptr;

    QToolButton* sbOpen = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QToolButton* sbEcho = nullptr;
    QToolButton* sbASCII = nullptr;
    QToolButton* sbHEX = nullptr;
    QToolButton* sbFAST = nullptr;
    QToolButton* sbCLRS = nullptr;
    QToolButton* SpeedButton7 = nullptr;
    QToolButton* SMakro01 = nullptr;
    QToolButton* sMakro11 = nullptr;
    QToolButton* SMakro21 = nullptr;
    QToolButton* SMakro31 = nullptr;
    QToolButton* SMakro41 = nullptr;
    QToolButton* SMakro51 = nullptr;
    QToolButton* SMakro61 = nullptr;
    QToolButton* SMakro71 = nullptr;
    QToolButton* SMAkro81 = nullptr;
    QToolButton* SMAkro91 = nullptr;
    QToolButton* SpeedButton1 = nullptr;

    QMenu* Pliki1 = nullptr;
    QMenu* Poczenie1 = nullptr;
    QMenu* Varkolen1 = nullptr;
    QMenu* Makroinstrukcje1 = nullptr;
    QMenu* Pomoc1 = nullptr;
    QAction* mnuLog = nullptr;
    QAction* Plikmakro1 = nullptr;
    QAction* N1 = nullptr;
    QAction* Koniec1 = nullptr;
    QAction* mnuStart = nullptr;
    QAction* N2 = nullptr;
    QAction* Port1 = nullptr;
    QAction* mnuEcho = nullptr;
    QActionGroup* ModeGroup = nullptr;
    QAction* mnuAscii = nullptr;
    QAction* mnuHex = nullptr;
    QAction* mnuFast = nullptr;
    QAction* N5 = nullptr;
    QAction* Czyekran1 = nullptr;
    QAction* Definiowanie1 = nullptr;
    QAction* N3 = nullptr;
    QAction* Makro01 = nullptr;
    QAction* Makro11 = nullptr;
    QAction* Makro21 = nullptr;
    QAction* Makro31 = nullptr;
    QAction* Makro41 = nullptr;
    QAction* Makro51 = nullptr;
    QAction* Makro61 = nullptr;
    QAction* Makro71 = nullptr;
    QAction* Makro81 = nullptr;
    QAction* Makro91 = nullptr;
    QAction* Spistrecipomocy1 = nullptr;
    QAction* Help1 = nullptr;
    QAction* N4 = nullptr;
    QAction* OProgramie1 = nullptr;

    std::unique_ptr<TSharedMem> InstanceMarker;
    int MinTrackWidth = 0;
    std::array<QAction*, 10> MacroMenuItems{};
    std::array<QToolButton*, 10> MacroButtons{};
    QLabel* RefusedPanel = nullptr;
    // Beside the status panels: "Nadawanie wstrzymane" while a send was refused for a full output
    // queue, until the port says the queue has drained.
    QLabel* TxHeldPanel = nullptr;
    // Beside it, for SelectionShrunkShownMs after rows under the selection were dropped at the
    // scrollback's limit.
    QLabel* SelectionShrunkPanel = nullptr;
    static constexpr int SelectionShrunkShownMs = 5000;
    // The scrollback's tools, after the mode commands in the "Varkolen" menu: the find bar under
    // the screen and the column of times of arrival.
    QAction* N6 = nullptr;
    QAction* mnuFind = nullptr;
    QAction* mnuTimes = nullptr;
    TFindBar* FindBar = nullptr;
    // The send field under the screen ("Varkolen" menu) and the line's commands after "&Echo" in
    // "Połącze&nie": its ending, the macro codes in it, no history, the pause between pasted lines.
    TSendField* SendField = nullptr;
    QAction* N7 = nullptr;
    QAction* mnuSendField = nullptr;
    QAction* N8 = nullptr;
    QMenu* mnuLineEnd = nullptr;
    QActionGroup* LineEndGroup = nullptr;
    std::array<QAction*, 4> LineEndItems{};
    QAction* mnuCodes = nullptr;
    QAction* mnuNoHistory = nullptr;
    QAction* mnuLinePause = nullptr;
    // The lines sent from the field, kept in HistoryFileName unless the session's send options
    // say no history.
    TLineHistory History;
    // Closing the port (Alt+O, the window, SIGTERM) first lets what was sent go out, with its
    // panel in the status bar: "Wysyłanie reszty: n B" and "Przerwij", which drops the rest.
    TCloseDrain* Drain = nullptr;
    QWidget* DrainPanel = nullptr;
    QLabel* DrainLabel = nullptr;
    QPushButton* DrainStop = nullptr;
    // The plot of the received values, after the scrollback's tools; the window is made at its
    // first opening and kept, with its samples, until the console goes.
    QAction* mnuPlot = nullptr;
    TPlotWindow* PlotWindow = nullptr;
    // The modem lines' commands after the line's commands in "Połącze&nie", and their panel
    // after the status panels: DTR and RTS to click, CTS, DSR, DCD and RI as lamps.
    QAction* N9 = nullptr;
    QAction* mnuDtr = nullptr;
    QAction* mnuRts = nullptr;
    QAction* mnuPulseDtr = nullptr;
    QAction* mnuPulseRts = nullptr;
    QAction* mnuBreak = nullptr;
    QWidget* ModemPanel = nullptr;
    QToolButton* DtrLamp = nullptr;
    QToolButton* RtsLamp = nullptr;
    // CTS, DSR, DCD, RI.
    std::array<QLabel*, 4> InputLamps{};
    // "Nadawanie wstrzymane (DSR)" while Dtr/Dsr holds the output.
    QLabel* DsrHeldPanel = nullptr;
    // How long a reset pulse holds its line low and a BREAK lasts, in ms.
    int PulseMs = 100;
    int BreakMs = 250;
    // "Varkolen → &Tekst", after the items above: how received text is laid out on the screen
    // (the screen's TTextOptions; the log and HEX are not touched), kept in [Opcje].
    QMenu* mnuText = nullptr;
    QAction* mnuLfNewLine = nullptr;
    QAction* mnuCrOverwrite = nullptr;
    QAction* mnuWindowWidth = nullptr;
    QAction* mnuUtf8 = nullptr;
    QAction* mnuAnsiColours = nullptr;
    // Files, after the modem lines' commands in "Połącze&nie", and the transfer's panel in the
    // status bar: what went, the rate, the time left, a protocol's block and repeats, "Przerwij".
    QAction* N10 = nullptr;
    QAction* mnuSendFile = nullptr;
    QAction* mnuSendProtocol = nullptr;
    QAction* mnuReceiveProtocol = nullptr;
    TFileTransfer* Transfer = nullptr;
    QWidget* TransferPanel = nullptr;
    QProgressBar* TransferBar = nullptr;
    QLabel* TransferLabel = nullptr;
    QPushButton* TransferStop = nullptr;
    // The last pacing asked for a raw send.
    TPacing FilePacing;

    // Window and port control.
    QString PortDescription(TComm* Comm) const;
    void UpdateStatusBar();
    void FormCreate(QObject* Sender);
    void FormDestroy(QObject* Sender);
    void btOpenClick(QObject* Sender);
    void mnuEchoClick(QObject* Sender);
    void mnuAsciiClick(QObject* Sender);
    void mnuHexClick(QObject* Sender);
    void mnuFastClick(QObject* Sender);
    void Czyekran1Click(QObject* Sender);
    void Koniec1Click(QObject* Sender);
    // Coming back after an unplug is the session's port watch: a lost device is handed to it,
    // and the window shows what it says (the note in the title: empty, none). A port command of
    // the user's ends the watch and takes the note away.
    void Comm1DeviceLost(QObject* Sender);
    void ConnectPortWatch();
    void ShowPortNote();
    // A port on another machine (NetPort.cpp): the connector and its failures, the status bar's
    // panel of settings the server did not take.
    void ConnectNetPort();
    // True where a connection was under way: the open command then cancels it.
    bool CancelConnecting();
    void NetPortFailed(int Code);
    void ShowNetPort();
    void FormCloseQuery(QObject* Sender, bool& CanClose);
    void Help1Click(QObject* Sender);
    void Spistrecipomocy1Click(QObject* Sender);

    // The scrollback's tools.
    void mnuFindClick(QObject* Sender);
    void mnuTimesClick(QObject* Sender);
    // A key the user typed: while keys come, received bytes give way to them at once.
    void NoteTyping();
    bool Typing() const;
    void mnuPlotClick(QObject* Sender);
    // Selects and brings into view the row holding the received byte at a stream offset; where
    // the screen has no such row the status bar says so.
    void ShowReceivedLine(qint64 Position);
    // Marks on the plot the time of the row holding the find bar's match (-1: none).
    void ShowMatchOnPlot(int Line);

    // Screen.
    // A received block carries the time its bytes were read (ms since the epoch) and the stream
    // offset of its first byte; echoed text is stamped with the time it is drawn.
    void DisplayBlock(const QByteArray& Data, qint64 Arrived = 0, qint64 Position = -1);
    // A received block, each read's bytes stamped with that read's time.
    void Received(const TReceivedBlock& Block) override;
    void DisplayChar(uint8_t Value);
    void StartNewLine();

    // Receiving and the capture log.
    void Comm1RxChar(QObject* Sender, int Count);
    void mnuLogClick(QObject* Sender);
    void ShowLogPanel();
    // The check marks and buttons of the mode, echo and log as the session has them.
    void ShowSessionState();
    // A refused command's beep, through the services the window was handed.
    void Beep() const;
    // The boxes of the services the window was handed, for it and for what it opens.
    const TBoxes& Boxes() const { return FBoxes; }
    // The devices the settings file binds "ComN" to.
    TPortBinding PortBindings() const;

    // Sending and macros.
    void Memo1KeyPress(QObject* Sender, char& Key);
    void SendChar(uint8_t Value);
    // False when the bytes were refused for want of room in the port's output queue.
    bool SendText(const QByteArray& Text);
    void Makro01Click(QObject* Sender);
    // The transmitter's reports: echo, a refusal (the beep and the note that sending is held),
    // a drained queue, a macro's start, end and failure.
    void ConnectTransmitter();

    // The send field and its commands.
    void BuildSendField();
    void mnuSendFieldClick(QObject* Sender);
    void mnuCodesClick(QObject* Sender);
    void mnuNoHistoryClick(QObject* Sender);
    void mnuLinePauseClick(QObject* Sender);
    void ShowLineOptions();
    void SendFieldLine(const QString& Line, bool WithEnding);
    void SendFieldLines(const QStringList& Lines);
    // A line as the field sends it: Windows-1250 bytes, through the macro language while the
    // session's send options read codes, and the ending with WithEnding.
    std::vector<TSendStep> LineSteps(const QString& Line, bool WithEnding) const;
    QByteArray HistoryFileName() const;
    void LoadHistory();
    void SaveHistory();

    // Paste on the screen: the clipboard (or the primary selection) sent as typed.
    void PasteClicked(QClipboard::Mode Mode);
    // Sends Steps now when they are all sends that fit the output queue, else as a job of the
    // transmitter; false (with a beep) when the port is closed or another job plays.
    bool SendPasted(std::vector<TSendStep> Steps);
    // Closing the port and the window after the output has drained.
    void ConnectCloseDrain();
    void ClosePort();
    void DrainFinished();

    // The modem lines.
    void BuildModemLines();
    // The port's events that tell of a change of the lines: the lamps follow them.
    void WatchModemLines();
    // The lamps, check marks and enabled commands as the open port's lines stand.
    void ShowModemLines();
    void mnuDtrClick(QObject* Sender);
    void mnuRtsClick(QObject* Sender);
    void mnuPulseDtrClick(QObject* Sender);
    void mnuPulseRtsClick(QObject* Sender);
    void mnuBreakClick(QObject* Sender);

    // The text options.
    void BuildTextOptions();
    // The check marks as the screen's options stand.
    void ShowTextOptions();
    void mnuTextOptionClick(QObject* Sender);
    // Typed text (a paste, a line of the send field) as the bytes it goes out as: UTF-8 with the
    // option, else Windows-1250.
    QByteArray TextBytes(const QString& Text) const;
    // Files.
    void BuildFileTransfer();
    void mnuSendFileClick(QObject* Sender);
    void mnuSendProtocolClick(QObject* Sender);
    void mnuReceiveProtocolClick(QObject* Sender);
    // Each starts a transfer (the window's commands ask first for the file and the choices).
    void SendFileRaw(const QString& FileName, TPacing Pacing);
    void SendFileByProtocol(const QString& FileName, TProtocolKind Kind);
    // Target: a file (XMODEM) or a folder (YMODEM).
    void ReceiveByProtocol(const QString& Target, TProtocolKind Kind);
    void ShowTransfer();
    void TransferFinished(bool Ok, const QString& Message);
    // While a protocol owns the line nothing else may be sent: true, with a beep and the reason
    // in the status bar.
    bool LineTaken();

    // Settings file.
    void LoadPortSettings();
    void SavePortSettings();
    void LoadOptions();
    void SaveOptions();
    QString ModeName() const;
    void SetModeFromName(const QString& Text);
    // The section "Wykres": the plot window's geometry and options.
    TPlotOptions LoadPlotSettings() const;
    void SavePlotSettings();

    // The macro editor made after the window: its texts decide which macro commands show.
    void AttachMacroEditor(TDefMakro* Editor);
    void UpdateMacroCommands(const TDefMakro& Editor);

    // Commands whose dialogs live elsewhere.
    void Definiowanie1Click(QObject* Sender);
    void Plikmakro1Click(QObject* Sender);
    void Port1Click(QObject* Sender);
    void OProgramie1Click(QObject* Sender);

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    // Kept by the window itself, so that a handler run while its children (the session among them)
    // are destroyed still has them.
    const TBoxes FBoxes;
    void BuildToolbar();
    void BuildMenu();
    void BuildStatusBar();
    void Bind(QAction* Item, void (TTermForm::*Handler)(QObject*));
    void Bind(QToolButton* Button, void (TTermForm::*Handler)(QObject*));
    void UndoOwnCheck(QAction* Item, bool Checked);
    void ShowPortState();
    // The open port's modem lines; none (with a beep) where the port is closed or its driver has
    // no modem lines.
    std::optional<int> LinesAtHand();
    void ToggleLine(int Line);
    void PulseLine(int Line);

    qint64 FTypedAt = 0;
    // A close asked for while a macro played: done when it has ended.
    bool FCloseWhenSent = false;
    // A failed save of the history was told; the next is told only after one succeeds.
    bool FHistoryFailTold = false;
    // A close asked for while the output drained: done when the port has closed.
    bool FCloseWhenDrained = false;
    // The TIOCM_ lines whose reset pulse runs.
    int FPulsing = 0;
};

extern TTermForm* TermForm;
