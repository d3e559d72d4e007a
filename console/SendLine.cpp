// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The send field and the line's commands: "Pole nadawania" in "Varkolen"; the ending, "Kody XX",
// "Bez historii" and the pause between pasted lines in "Połączenie".
#include "console/main.h"

#include "base/InOutError.h"
#include "console/Paste.h"
#include "console/SendField.h"
#include "macros/MacroLanguage.h"
#include "screen/ScreenText.h"
#include "ui/ErrorBox.h"
#include "ui/MessageBoxes.h"

#include <QAction>
#include <QActionGroup>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QLayout>
#include <QMenu>

namespace {
// The index is the number kept as the line ending (0 none, 1 CR, 2 LF, 3 CR LF): the menu passes
// it straight to SetLineEnd, so the order here must match the values in the settings file.
const char* const LineEndNames[TSendOptions::LineEndCount] = {"Brak", "CR", "LF", "CR+LF"};
} // namespace

// Must run before LoadOptions and SaveOptions, since both reach through SendField.
void TTermForm::BuildSendField()
{
    // The field holds a reference to History, not a copy: lines added later are there for its
    // walk, and History must outlive the field.
    SendField = new TSendField(History, centralWidget());
    centralWidget()->layout()->addWidget(SendField);
    SendField->hide();
    connect(SendField, &TSendField::LineEntered, this, [this](const QString& Line, bool WithEnding) {
        // Noted before the send, so that Typing() already holds while the line goes out.
        NoteTyping();
        Guarded(Boxes(), [&] { SendFieldLine(Line, WithEnding); });
    });
    connect(SendField, &TSendField::LinesPasted, this,
            [this](const QStringList& Lines) { Guarded(Boxes(), [&] { SendFieldLines(Lines); }); });
    connect(SendField, &TSendField::EscapePressed, this, [this] { Memo1->setFocus(); });
    connect(Memo1, &TScreenText::PasteRequested, this, [this](QClipboard::Mode Mode) {
        NoteTyping();
        Guarded(Boxes(), [&] { PasteClicked(Mode); });
    });

    N7 = Varkolen1->addSeparator();
    mnuSendField = Varkolen1->addAction(QStringLiteral("Pole &nadawania"));
    mnuSendField->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
    mnuSendField->setCheckable(true);

    N8 = Poczenie1->addSeparator();
    mnuLineEnd = Poczenie1->addMenu(QStringLiteral("&Koniec wiersza"));
    LineEndGroup = new QActionGroup(this);
    for (int N = 0; N < TSendOptions::LineEndCount; ++N) {
        QAction* Item = mnuLineEnd->addAction(QString::fromLatin1(LineEndNames[N]));
        Item->setCheckable(true);
        // An action group is exclusive by default, so checking one ending clears the others.
        LineEndGroup->addAction(Item);
        LineEndItems[size_t(N)] = Item;
        // N is captured by value, because the loop's variable is gone by the time an item is
        // clicked.
        connect(Item, &QAction::triggered, this, [this, N] {
            Guarded(Boxes(), [&] {
                Session->SendOptions()->SetLineEnd(N);
                SaveOptions();
            });
        });
    }
    mnuCodes = Poczenie1->addAction(QStringLiteral("Kody &XX"));
    mnuCodes->setCheckable(true);
    mnuNoHistory = Poczenie1->addAction(QStringLiteral("Bez &historii"));
    mnuNoHistory->setCheckable(true);
    mnuLinePause = Poczenie1->addAction(QStringLiteral("&Pauza między wierszami..."));

    Bind(mnuSendField, &TTermForm::mnuSendFieldClick);
    Bind(mnuCodes, &TTermForm::mnuCodesClick);
    Bind(mnuNoHistory, &TTermForm::mnuNoHistoryClick);
    Bind(mnuLinePause, &TTermForm::mnuLinePauseClick);
    connect(Session->SendOptions(), &TSendOptions::Changed, this, &TTermForm::ShowLineOptions);
    // Sets the first check marks without waiting for a Changed signal.
    ShowLineOptions();
}

void TTermForm::ShowLineOptions()
{
    const TSendOptions& Options = *Session->SendOptions();
    for (int N = 0; N < TSendOptions::LineEndCount; ++N)
        LineEndItems[size_t(N)]->setChecked(N == Options.LineEnd());
    mnuCodes->setChecked(Options.Codes());
    mnuNoHistory->setChecked(Options.NoHistory());
    // isHidden() and not isVisible(): a child of a window not yet shown is never visible, even
    // when it is set to be shown.
    mnuSendField->setChecked(!SendField->isHidden());
}

void TTermForm::mnuSendFieldClick(QObject*)
{
    const bool Show = SendField->isHidden();
    SendField->setVisible(Show);
    mnuSendField->setChecked(Show);
    if (Show)
        SendField->setFocus();
    else
        Memo1->setFocus();
    // Comes after setVisible, because SaveOptions reads the state from the field itself.
    SaveOptions();
}

void TTermForm::mnuCodesClick(QObject*)
{
    Session->SendOptions()->SetCodes(!Session->SendOptions()->Codes());
    SaveOptions();
}

void TTermForm::mnuNoHistoryClick(QObject*)
{
    Session->SendOptions()->SetNoHistory(!Session->SendOptions()->NoHistory());
    // Only switching the option on wipes the lines in memory and the file. If the file can't be
    // removed, the user is told and the option stays on.
    if (Session->SendOptions()->NoHistory()) {
        History.Clear();
        const TSysResult<void> Removed = TLineHistory::Remove(HistoryFileName());
        if (!Removed.ok())
            ErrorBox(Boxes(), QStringLiteral("Nie można usunąć pliku %1: %2")
                         .arg(QFile::decodeName(HistoryFileName()), Removed.error().Reason()),
                     AnchorPoint(this));
    }
    SaveOptions();
}

void TTermForm::mnuLinePauseClick(QObject*)
{
    bool Ok = false;
    const int Value = QInputDialog::getInt(this, QStringLiteral("Pauza między wierszami"),
                                           QStringLiteral("Pauza po każdym wklejonym wierszu (ms):"),
                                           Session->SendOptions()->LinePauseMs(), 0,
                                           TSendOptions::MaxLinePauseMs, 10, &Ok);
    // On Cancel getInt gives back the starting value, so only Ok tells the two apart.
    if (!Ok)
        return;
    Session->SendOptions()->SetLinePauseMs(Value);
    SaveOptions();
}

// Turns one line into steps for SendPasted. Without codes it is a single Send step, present even
// for an empty line; with codes each macro step becomes a Send or, for any other kind, a Pause
// with its ticks unchanged.
std::vector<TSendStep> TTermForm::LineSteps(const QString& Line, bool WithEnding) const
{
    std::vector<TSendStep> Steps;
    const QByteArray Bytes = TextBytes(Line);
    if (Session->SendOptions()->Codes()) {
        for (const TMacroStep& Step : ExpandMacro(Bytes))
            Steps.push_back(Step.Kind == TMacroStep::Send ? TSendStep{TSendStep::Send, Step.Bytes, 0}
                                                          : TSendStep{TSendStep::Pause, {}, Step.Ticks});
    } else {
        Steps.push_back(TSendStep{TSendStep::Send, Bytes, 0});
    }
    if (WithEnding)
        Session->SendOptions()->AddEnding(Steps);
    return Steps;
}

void TTermForm::SendFieldLine(const QString& Line, bool WithEnding)
{
    // On false, as when the port is closed or the line is taken, the text stays in the field and
    // out of the history, so Enter can try again.
    if (!SendPasted(LineSteps(Line, WithEnding)))
        return;
    SendField->clear();
    if (Session->SendOptions()->NoHistory())
        return;
    // The line is kept as typed, with codes not expanded and no ending, so recalling it sends it
    // under the options of that moment.
    History.Add(Line);
    SaveHistory();
}

// All steps are built before the question, so it can state the bytes that really go out. With
// codes off and the ending CR, "ab" and "cde" count as 3 + 4 = 7 bytes.
void TTermForm::SendFieldLines(const QStringList& Lines)
{
    const int PauseTicks = Session->SendOptions()->LinePauseTicks();
    std::vector<TSendStep> Steps;
    qsizetype Bytes = 0;
    for (int N = 0; N < Lines.size(); ++N) {
        // Pauses stand only between lines: three lines get two. With a pause of 0 none is added,
        // so plain lines can still go at once in SendPasted.
        if (N > 0 && PauseTicks > 0)
            Steps.push_back(TSendStep{TSendStep::Pause, {}, PauseTicks});
        for (TSendStep& Step : LineSteps(Lines[N], true)) {
            // Counted before the move, which may leave Step.Bytes empty.
            Bytes += Step.Bytes.size();
            Steps.push_back(std::move(Step));
        }
    }
    if (!QuestionBox(Boxes(), PasteQuestion(int(Lines.size()), Bytes), AnchorPoint(this)))
        return;
    SendPasted(std::move(Steps));
}

QByteArray TTermForm::HistoryFileName() const
{
    // The history lies in the settings file's directory, whatever that file is called.
    return QFile::encodeName(QFileInfo(Session->Services().SettingsFile).dir().filePath(QStringLiteral("varkolen.history")));
}

void TTermForm::LoadHistory()
{
    // Needs LoadOptions to have run, or the stored choice isn't known yet.
    if (Session->SendOptions()->NoHistory()) {
        History.Clear();
        // Told when the user chooses "Bez historii"; at start a file that stays is no news.
        (void)TLineHistory::Remove(HistoryFileName());
        return;
    }
    const TPlainRead Read = History.Load(HistoryFileName());
    ReadErrorBox(Boxes(), HistoryFileName(), Read.Reason());
}

void TTermForm::SaveHistory()
{
    // Like the options, the history belongs to the copy that was running first.
    if (OtherInstanceRunning > 0)
        return;
    const TSysResult<void> Saved = History.Save(HistoryFileName());
    // One box for each run of failures: if saves fail, fail, succeed and fail, the first and the
    // fourth are told.
    if (!Saved.ok() && !FHistoryFailTold) {
        FHistoryFailTold = true;
        ErrorBox(Boxes(), QStringLiteral("Nie można zapisać historii do %1: %2")
                     .arg(QFile::decodeName(HistoryFileName()), Saved.error().Reason()),
                 AnchorPoint(this));
    }
    if (Saved.ok())
        FHistoryFailTold = false;
}
