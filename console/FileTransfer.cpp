// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Files: "Wyślij plik...", "Wyślij plik X/YMODEM..." and "Odbierz plik X/YMODEM..." in
// "Połączenie", and the transfer's panel in the status bar with "Przerwij".
#include "console/main.h"

#include "session/FileTransfer.h"
#include "session/Transmitter.h"
#include "ui/ErrorBox.h"
#include "ui/MessageBoxes.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <climits>

namespace {
// The panel is redrawn at most this often: the port reports far more often on a fast line.
constexpr qint64 RedrawMs = 100;
// How long the status bar says why a key was not sent.
constexpr int ReasonShownMs = 5000;

// The position in this list becomes a TProtocolKind by cast in mnuSendProtocolClick, so the order
// here must follow that enumeration.
const char* const SendKinds[3] = {"XMODEM", "XMODEM-1K", "YMODEM"};

// Escape on the panel's button cancels, as its click does.
class TEscapeCancels : public QObject {
public:
    // The filter is a child of the button and is deleted with it, which is why BuildFileTransfer
    // creates one without keeping a pointer.
    TEscapeCancels(QPushButton* Button) : QObject(Button), FButton(Button) { Button->installEventFilter(this); }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        // Key presses reach this filter only while the button has the keyboard focus; Escape
        // pressed elsewhere in the window is not caught here.
        if (Watched == FButton && Event->type() == QEvent::KeyPress
            && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape) {
            FButton->click();
            // Returning true consumes the key, so neither the button nor its parents see the
            // Escape that has already become a click.
            return true;
        }
        return false;
    }

private:
    QPushButton* FButton;
};

// Hours appear only from 3600 s up, and the leading part is never padded: 65 gives "1:05", 3725
// gives "1:02:05".
QString Duration(qint64 Seconds)
{
    return Seconds >= 3600 ? QStringLiteral("%1:%2:%3")
                                 .arg(Seconds / 3600)
                                 .arg(Seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                                 .arg(Seconds % 60, 2, 10, QLatin1Char('0'))
                           : QStringLiteral("%1:%2").arg(Seconds / 60).arg(Seconds % 60, 2, 10, QLatin1Char('0'));
}

// Asks the pauses of a raw send; false when the user cancelled.
bool AskPacing(QWidget* Parent, TPacing& Pacing)
{
    QDialog Dialog(Parent);
    Dialog.setWindowTitle(QStringLiteral("Wysyłanie pliku"));
    auto* Form = new QFormLayout(&Dialog);
    auto* ByteMs = new QSpinBox(&Dialog);
    auto* LineMs = new QSpinBox(&Dialog);
    for (QSpinBox* Box : {ByteMs, LineMs}) {
        // The range has to be widened before the values are set: a spin box starts with a maximum
        // of 99 and would clamp a stored pause of 250 to it.
        Box->setRange(0, INT_MAX);
        Box->setSuffix(QStringLiteral(" ms"));
    }
    ByteMs->setValue(Pacing.ByteMs);
    LineMs->setValue(Pacing.LineMs);
    Form->addRow(QStringLiteral("Pauza po każdym &bajcie:"), ByteMs);
    Form->addRow(QStringLiteral("Pauza po każdym &wierszu:"), LineMs);
    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &Dialog);
    Form->addRow(Buttons);
    QObject::connect(Buttons, &QDialogButtonBox::accepted, &Dialog, &QDialog::accept);
    QObject::connect(Buttons, &QDialogButtonBox::rejected, &Dialog, &QDialog::reject);
    if (Dialog.exec() != QDialog::Accepted)
        return false;
    // Written only after OK, so a cancelled dialog leaves the caller's pauses as they were.
    // mnuSendFileClick passes the FilePacing member, so the next dialog starts from the last
    // accepted values.
    Pacing = {ByteMs->value(), LineMs->value()};
    return true;
}
} // namespace

// The session, the transmitter, the "Połączenie" menu and the status bar must exist before this
// runs. Until it has run Transfer is not set, a case LineTaken allows for.
void TTermForm::BuildFileTransfer()
{
    Transfer = new TFileTransfer(Session, Transmitter, this);
    Transfer->ReplaceExisting = [this](const QString& Path) {
        return QuestionBox(Boxes(), QStringLiteral("Plik %1 istnieje. Zastąpić go?").arg(Path), AnchorPoint(this));
    };
    connect(Transfer, &TFileTransfer::Progress, this, &TTermForm::ShowTransfer);
    connect(Transfer, &TFileTransfer::Finished, this, [this](bool Ok, const QString& Message) {
        Guarded(Boxes(), [&] { TransferFinished(Ok, Message); });
    });

    N10 = Poczenie1->addSeparator();
    mnuSendFile = Poczenie1->addAction(QStringLiteral("Wyślij &plik..."));
    mnuSendProtocol = Poczenie1->addAction(QStringLiteral("Wyślij plik X/&YMODEM..."));
    mnuReceiveProtocol = Poczenie1->addAction(QStringLiteral("Odbierz plik X/YMODEM..."));
    Bind(mnuSendFile, &TTermForm::mnuSendFileClick);
    Bind(mnuSendProtocol, &TTermForm::mnuSendProtocolClick);
    Bind(mnuReceiveProtocol, &TTermForm::mnuReceiveProtocolClick);

    TransferPanel = new QWidget(sbStatus);
    auto* Row = new QHBoxLayout(TransferPanel);
    Row->setContentsMargins(0, 0, 0, 0);
    TransferBar = new QProgressBar(TransferPanel);
    TransferBar->setMaximumWidth(120);
    TransferLabel = new QLabel(TransferPanel);
    TransferLabel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    TransferStop = new QPushButton(QStringLiteral("Przerwij"), TransferPanel);
    new TEscapeCancels(TransferStop);
    Row->addWidget(TransferBar);
    Row->addWidget(TransferLabel);
    Row->addWidget(TransferStop);
    sbStatus->addPermanentWidget(TransferPanel);
    // The panel stays hidden until ShowTransfer finds a transfer running.
    TransferPanel->hide();
    connect(TransferStop, &QPushButton::clicked, this, [this] { Guarded(Boxes(), [this] { Transfer->Cancel(); }); });
}

void TTermForm::mnuSendFileClick(QObject*)
{
    // Refused before any dialog opens, so the user is not asked for a file that could not be sent
    // while a transfer or a macro is running.
    if (Transfer->Running() || Transmitter->MacroRunning()) {
        Beep();
        return;
    }
    const QString FileName = QFileDialog::getOpenFileName(this, QStringLiteral("Wyślij plik"));
    // An empty name means the file dialog was cancelled; the pauses are then not asked for at all.
    if (FileName.isEmpty() || !AskPacing(this, FilePacing))
        return;
    SendFileRaw(FileName, FilePacing);
}

void TTermForm::mnuSendProtocolClick(QObject*)
{
    if (Transfer->Running() || Transmitter->MacroRunning()) {
        Beep();
        return;
    }
    const QString FileName = QFileDialog::getOpenFileName(this, QStringLiteral("Wyślij plik X/YMODEM"));
    if (FileName.isEmpty())
        return;
    QStringList Kinds;
    for (const char* Kind : SendKinds)
        Kinds << QString::fromLatin1(Kind);
    bool Ok = false;
    // Entry 2, YMODEM, is preselected. The list is not editable, so the answer is one of Kinds and
    // indexOf below finds it.
    const QString Kind = QInputDialog::getItem(this, QStringLiteral("Wyślij plik X/YMODEM"),
                                               QStringLiteral("Protokół:"), Kinds, 2, false, &Ok);
    if (!Ok)
        return;
    SendFileByProtocol(FileName, TProtocolKind(Kinds.indexOf(Kind)));
}

void TTermForm::mnuReceiveProtocolClick(QObject*)
{
    if (Transfer->Running() || Transmitter->MacroRunning()) {
        Beep();
        return;
    }
    bool Ok = false;
    // Positions here differ from SendKinds (YMODEM is 1, not 2), so the choice is compared by its
    // text and not cast to a TProtocolKind.
    const QStringList Kinds = {QStringLiteral("XMODEM"), QStringLiteral("YMODEM")};
    const QString Kind = QInputDialog::getItem(this, QStringLiteral("Odbierz plik X/YMODEM"),
                                               QStringLiteral("Protokół:"), Kinds, 1, false, &Ok);
    if (!Ok)
        return;
    // YMODEM carries the file names itself, so only a folder is needed; XMODEM sends no name, so
    // the user has to give one below.
    if (Kind == Kinds[1]) {
        const QString Folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Folder na odebrane pliki"));
        if (!Folder.isEmpty())
            ReceiveByProtocol(Folder, TProtocolKind::Ymodem);
        return;
    }
    // The dialog's own overwrite question is turned off because the program's box asks it just
    // below; otherwise the user would answer twice.
    const QString FileName = QFileDialog::getSaveFileName(this, QStringLiteral("Odbierz plik XMODEM"), QString(),
                                                          QString(), nullptr, QFileDialog::DontConfirmOverwrite);
    if (FileName.isEmpty())
        return;
    if (QFileInfo::exists(FileName)
        && !QuestionBox(Boxes(), QStringLiteral("Plik %1 istnieje. Zastąpić go?").arg(FileName), AnchorPoint(this)))
        return;
    ReceiveByProtocol(FileName, TProtocolKind::Xmodem);
}

void TTermForm::SendFileRaw(const QString& FileName, TPacing Pacing)
{
    // A non-empty result is the reason the send did not start. On success the panel is shown at
    // once, without waiting for the first Progress.
    const QString Error = Transfer->SendRaw(FileName, Pacing);
    if (!Error.isEmpty()) {
        ErrorBox(Boxes(), Error, AnchorPoint(this));
        return;
    }
    ShowTransfer();
}

void TTermForm::SendFileByProtocol(const QString& FileName, TProtocolKind Kind)
{
    const QString Error = Transfer->SendFile(FileName, Kind);
    if (!Error.isEmpty()) {
        ErrorBox(Boxes(), Error, AnchorPoint(this));
        return;
    }
    ShowTransfer();
}

void TTermForm::ReceiveByProtocol(const QString& Target, TProtocolKind Kind)
{
    // Target is a folder for YMODEM and a file for XMODEM, as mnuReceiveProtocolClick passes them.
    const QString Error = Transfer->ReceiveFile(Target, Kind);
    if (!Error.isEmpty()) {
        ErrorBox(Boxes(), Error, AnchorPoint(this));
        return;
    }
    ShowTransfer();
}

void TTermForm::ShowTransfer()
{
    if (!Transfer->Running()) {
        TransferPanel->hide();
        return;
    }
    const TTransferState State = Transfer->State();
    // Times are counted within the transfer. With the last drawing at 500 ms, a report at 560 is
    // skipped and one at 600 is drawn. A hidden panel is drawn at once, and so is the report that
    // reaches the total, so the final count is not lost.
    const qint64 Elapsed = Transfer->ElapsedMs();
    // A redraw for every report of the port would cost more than the send.
    if (TransferPanel->isVisible() && Elapsed - TransferPanel->property("DrawnAt").toLongLong() < RedrawMs
        && State.Bytes < State.Total)
        return;
    TransferPanel->setProperty("DrawnAt", Elapsed);
    // The average since the start, not the current speed: 4096 B in 2000 ms gives 2048 B/s. Zero
    // elapsed time gives 0 instead of a division by zero.
    const qint64 Rate = Elapsed > 0 ? State.Bytes * 1000 / Elapsed : 0;
    QString Text = State.Total > 0 ? QStringLiteral("%1 z %2 B").arg(State.Bytes).arg(State.Total)
                                   : QStringLiteral("%1 B").arg(State.Bytes);
    Text += QStringLiteral(", %1 B/s").arg(Rate);
    // A rate of 0 would divide by zero, so no time is shown then. With 4096 of 10240 B at 2048
    // B/s, 6144 B remain and the text is "0:03".
    if (State.Total > 0 && Rate > 0)
        Text += QStringLiteral(", zostało %1").arg(Duration((State.Total - State.Bytes) / Rate));
    if (Transfer->OwnsLine())
        Text += QStringLiteral(", blok %1, powtórzenia %2").arg(State.Block).arg(State.Retries);
    TransferLabel->setText(Text);
    // The bar counts thousandths, so its int value does not depend on the file's size: 4096 of
    // 10240 B sets 400. With no known total it stays at 0.
    TransferBar->setRange(0, 1000);
    TransferBar->setValue(State.Total > 0 ? int(State.Bytes * 1000 / State.Total) : 0);
    TransferPanel->show();
    StatusPanels[4]->setText(QStringLiteral("PLIK"));
}

void TTermForm::TransferFinished(bool Ok, const QString& Message)
{
    // The panel and the "PLIK" mark are cleared before the error box, which waits for the user.
    TransferPanel->hide();
    // An invalid value removes the property, so it reads as 0 and the next transfer is not
    // measured against this one's last drawing.
    TransferPanel->setProperty("DrawnAt", QVariant());
    StatusPanels[4]->setText(QString());
    // A cancel by the user needs no error box. It is recognised by this exact text, so changing
    // the wording on one side only would make the box appear.
    if (!Ok && Message != QStringLiteral("Przerwano."))
        ErrorBox(Boxes(), Message, AnchorPoint(this));
}

// True means the caller must send nothing; the user has then already been told by the beep and the
// status bar message.
bool TTermForm::LineTaken()
{
    if (!Transfer || !Transfer->OwnsLine())
        return false;
    Beep();
    sbStatus->showMessage(QStringLiteral("Linię zajmuje przesyłanie pliku: nic innego nie zostanie wysłane."),
                          ReasonShownMs);
    return true;
}
