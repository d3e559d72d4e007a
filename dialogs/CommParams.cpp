// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/CommParams.h"

#include "serial/SettingsConvert.h"
#include "base/Cp1250.h"
#include "ui/ErrorBox.h"
#include "ui/MessageBoxes.h"
#include "serial/CommInt.h"
#include "serial/NetAddress.h"
#include "serial/PortNames.h"
#include "storage/PortBindings.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

namespace {
// A list's name for a screen reader: its caption without the key mark and the colon.
QString SpokenCaption(QString Caption)
{
    // Every key mark goes, wherever it stands, but one closing colon at most: "P&arzystość:" is
    // spoken as "Parzystość", and a caption without either comes back unchanged.
    Caption.remove(QLatin1Char('&'));
    if (Caption.endsWith(QLatin1Char(':')))
        Caption.chop(1);
    return Caption;
}

// Row N starts at 16 + N * 25. The last one in use, row 9, starts at 241 and ends at 262, just
// inside the frame's lower edge at 266; one more row needs a taller frame and lower device lines.
constexpr int RowTop = 16;
constexpr int RowHeight = 25;
constexpr int LabelLeft = 12;
constexpr int LabelWidth = 128;
constexpr int ComboLeft = 144;
constexpr int ComboWidth = 70;
// The rows after the flow control: wider, for their texts.
constexpr int LineComboWidth = 110;

// Suggestions only: both buffer boxes are editable, so any other number can be typed and has to be
// checked in FormCloseQuery.
const QStringList BufferItems{QStringLiteral("512"), QStringLiteral("1024"), QStringLiteral("2048"),
                              QStringLiteral("4096"), QStringLiteral("8192")};

// A whole number as the text stands, blanks around it allowed.
bool ToInteger(const QString& Text, int& Value)
{
    // toInt clears Ok for an empty text, for trailing letters and for a number too large for int,
    // and Value is then 0. " 512 " gives 512, "512 B" fails. A negative number passes here, so
    // ranges are the caller's business.
    bool Ok = false;
    Value = Text.trimmed().toInt(&Ok);
    return Ok;
}
} // namespace

// Creates the controls and fills every list but the speeds, which EditLineParams adds along with
// the values of its TComm. Lists are filled before their signals are connected, and lblDevicePath
// exists before any handler that writes to it can run.
TdlgParams::TdlgParams(QWidget* Owner, const TDeviceRoots& Roots, const QString& SettingsFile,
                       const TBoxes& Boxes, std::function<void()> Beep)
    : QDialog(Owner), FRoots(Roots), FSettingsFile(SettingsFile), FBoxes(Boxes), FBeep(std::move(Beep))
{
    setObjectName(QStringLiteral("dlgParams"));
    setWindowTitle(QStringLiteral("Parametry transmisji"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // Wide enough for the captions in fonts wider than MS Sans Serif 8 pt, which a 293-pixel
    // dialog would cut; taller by the rows of the device and its binding under the frame.
    setFixedSize(423, 328);
    QFont Font = font();
    Font.setPointSize(8);
    setFont(Font);

    Bevel1 = new QFrame(this);
    Bevel1->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    Bevel1->setGeometry(8, 8, 327, 258);

    // The order matters: an item's index plus one is the port number under which EditLineParams
    // stores a binding, so "Com3" at index 2 becomes port 3.
    QStringList Ports;
    for (int N = 1; N <= 8; ++N)
        Ports << QStringLiteral("Com%1").arg(N);

    cbPort = AddRow(0, QStringLiteral("&Port:"), false, Ports);
    cbBaudRate = AddRow(1, QStringLiteral("&Bitów na sekundę:"), false, {});
    // The index chosen here is cast straight to TDatabits on OK. Inserting or moving an item would
    // change the value written without any error; the same holds for parity, stop bits and flow
    // control below.
    cbByteSize = AddRow(2, QStringLiteral("Bity &danych:"), false,
                        {QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"),
                         QStringLiteral("7"), QStringLiteral("8")});
    cbParity = AddRow(3, QStringLiteral("P&arzystość:"), false,
                      {QStringLiteral("Brak"), QStringLiteral("Nieparzysty"), QStringLiteral("Parzysty"),
                       QStringLiteral("Znacznik"), QStringLiteral("Spacja")});
    cbStopBits = AddRow(4, QStringLiteral("Bity &stopu:"), false,
                        {QString::fromLatin1(StopBitTexts[sb10]), QString::fromLatin1(StopBitTexts[sb15]),
                         QString::fromLatin1(StopBitTexts[sb20])});
    cbInQuene = AddRow(5, QStringLiteral("Bufor w&ejściowy:"), true, BufferItems);
    cbOutQuene = AddRow(6, QStringLiteral("Bufor w&yjściowy:"), true, BufferItems);
    cbFlowControl = AddRow(7, QStringLiteral("Kontrola transmisji:"), false,
                           {QStringLiteral("Brak"), QStringLiteral("Rts/Cts"), QStringLiteral("Dtr/Dsr"),
                            QStringLiteral("Xon/Xoff"), QStringLiteral("Bez zmian")});
    // Shared by both lines, since either box's index is cast to TLineAtOpen.
    const QStringList LineItems{QStringLiteral("jak przepływ"), QStringLiteral("włączone"),
                                QStringLiteral("wyłączone")};
    cbDtrAtOpen = AddRow(8, QStringLiteral("DT&R po otwarciu:"), false, LineItems);
    cbRtsAtOpen = AddRow(9, QStringLiteral("R&TS po otwarciu:"), false, LineItems);
    // AddRow gives each box 70 pixels, too few for these texts; resize widens it and keeps its
    // place in the row.
    cbDtrAtOpen->resize(LineComboWidth, cbDtrAtOpen->height());
    cbRtsAtOpen->resize(LineComboWidth, cbRtsAtOpen->height());
    cbBaudRate->installEventFilter(this);

    // Under the frame, so that the line has room for a whole description.
    constexpr int DeviceTop = 274;
    auto* DeviceCaption = new QLabel(QStringLiteral("Urządzenie:"), this);
    DeviceCaption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    DeviceCaption->setGeometry(LabelLeft, DeviceTop, LabelWidth, 21);
    lblDevicePath = new QLabel(this);
    // Uses the width fixed above: 423 - 144 - 8 leaves 271 pixels, so setFixedSize has to come
    // first.
    lblDevicePath->setGeometry(ComboLeft, DeviceTop, width() - ComboLeft - 8, 21);
    cbAdapter = new QComboBox(this);
    cbAdapter->setGeometry(ComboLeft, DeviceTop + RowHeight, width() - ComboLeft - 8, 21);
    auto* AdapterCaption = new QLabel(QStringLiteral("Po&wiąż z:"), this);
    AdapterCaption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    AdapterCaption->setGeometry(LabelLeft, DeviceTop + RowHeight, LabelWidth, 21);
    AdapterCaption->setBuddy(cbAdapter);
    cbAdapter->setAccessibleName(SpokenCaption(AdapterCaption->text()));
    // Takes index 0 and stands for no adapter, which is why ChosenAdapter subtracts one from the
    // index.
    cbAdapter->addItem(QStringLiteral("bez zmian"));
    // Read once and kept. Item I + 1 of cbAdapter belongs to FAdapters[I], so neither list may be
    // sorted or changed alone afterwards.
    FAdapters = DescribeAdapters(FRoots);
    for (const TAdapter& Adapter : FAdapters) {
        const QString Text = Adapter.Description();
        cbAdapter->addItem(Text.isEmpty() ? Adapter.Path : Text + QStringLiteral(" (") + Adapter.Path + QLatin1Char(')'));
    }
    // Going back to the first item triggers cbAdapter's own handler only if the index really
    // changes. The direct call to UpdateDevicePath covers the usual case, where "bez zmian" was
    // already selected.
    connect(cbPort, &QComboBox::currentIndexChanged, this, [this] {
        Guarded(FBoxes, [this] {
            // A choice made for another port is not this one's.
            cbAdapter->setCurrentIndex(0);
            UpdateDevicePath();
        });
    });
    connect(cbAdapter, &QComboBox::currentIndexChanged, this, [this] { Guarded(FBoxes, [this] { UpdateDevicePath(); }); });
    // A port on another machine is typed in: "rfc2217://host:port" or "tcp://host:port".
    cbAdapter->setEditable(true);
    // Otherwise Enter could add the typed text as an item, one that has no counterpart in
    // FAdapters.
    cbAdapter->setInsertPolicy(QComboBox::NoInsert);
    // Typing leaves the current index as it was, so the index signal alone would not refresh the
    // device line.
    connect(cbAdapter, &QComboBox::editTextChanged, this, [this] { Guarded(FBoxes, [this] { UpdateDevicePath(); }); });

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setGeometry(343, 8, 75, 25);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Anuluj"), this);
    CancelBtn->setGeometry(343, 38, 75, 25);
    // A focused auto-default button takes over Enter in a QDialog; switched off, Enter stays with
    // OK.
    CancelBtn->setAutoDefault(false);
    // Both buttons end in done(), where FormCloseQuery decides whether the dialog may close.
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    // Each call places its second control right after its first, so the calls form one chain and
    // must keep this order. cbAdapter comes last, after the buttons.
    setTabOrder(cbPort, cbBaudRate);
    setTabOrder(cbBaudRate, cbByteSize);
    setTabOrder(cbByteSize, cbParity);
    setTabOrder(cbParity, cbStopBits);
    setTabOrder(cbStopBits, cbInQuene);
    setTabOrder(cbInQuene, cbOutQuene);
    setTabOrder(cbOutQuene, cbFlowControl);
    setTabOrder(cbFlowControl, cbDtrAtOpen);
    setTabOrder(cbDtrAtOpen, cbRtsAtOpen);
    setTabOrder(cbRtsAtOpen, OKBtn);
    setTabOrder(OKBtn, CancelBtn);
    setTabOrder(CancelBtn, cbAdapter);
    cbPort->setFocus();

    // Changes only the family: FormCreate starts from the font already set, so the 8-point size
    // stays.
    FormCreate(this);
}

// Label and box are children of the dialog, which deletes them. Row 5, for example, lies at 16 + 5
// * 25 = 141. A box that gets items starts on its first one; the speed box gets none and has no
// selection until it is filled.
QComboBox* TdlgParams::AddRow(int Row, const QString& Caption, bool Editable, const QStringList& Items)
{
    const int Top = RowTop + Row * RowHeight;
    auto* Combo = new QComboBox(this);
    Combo->setEditable(Editable);
    Combo->setInsertPolicy(QComboBox::NoInsert);
    Combo->addItems(Items);
    Combo->setGeometry(ComboLeft, Top, ComboWidth, 21);
    auto* Label = new QLabel(Caption, this);
    Label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label->setGeometry(LabelLeft, Top, LabelWidth, 21);
    // Makes the caption's key mark move the focus to the box.
    Label->setBuddy(Combo);
    Combo->setAccessibleName(SpokenCaption(Caption));
    return Combo;
}

void TdlgParams::FormCreate(QObject*)
{
    QFont Font = font();
    Font.setFamily(QStringLiteral("MS Sans Serif"));
    // Guides the choice of a substitute where the named family is not installed.
    Font.setStyleHint(QFont::SansSerif);
    setFont(Font);
}

namespace {

// The device line of a network port; a raw TCP port takes no line settings, and says so.
QString NetPortLine(const TNetAddress& Address)
{
    if (Address.Kind == TNetAddress::Tcp)
        return Address.Text() + QStringLiteral(" (surowe bajty: ustawienia linii nie są wysyłane)");
    return Address.Text();
}

} // namespace

std::optional<TNetAddress> TdlgParams::TypedAddress() const
{
    return ParseNetAddress(cbAdapter->currentText());
}

TAdapter TdlgParams::ChosenAdapter() const
{
    // The index still points at the last item while other text is being typed, so it counts only
    // if the text is that item's own.
    if (cbAdapter->currentText() != cbAdapter->itemText(cbAdapter->currentIndex()))
        return TAdapter();
    // Index 3 means FAdapters[2]; "bez zmian" gives -1 and no selection gives -2, both of which
    // yield an empty adapter.
    const int Chosen = cbAdapter->currentIndex() - 1;
    return Chosen >= 0 && Chosen < FAdapters.size() ? FAdapters[Chosen] : TAdapter();
}

// Shows what would be used, in this order: a typed address, a bound network address, the adapter
// chosen, then the port's own device path. With no port selected the path is empty.
void TdlgParams::UpdateDevicePath()
{
    const QString Name = cbPort->currentText();
    const QString Path = Name.isEmpty() ? QString() : DevicePathFor(
        Name, [this](int Number) { return BoundPortPath(FSettingsFile, Number); }, FRoots);
    QString Shown;
    const std::optional<TNetAddress> Typed = TypedAddress();
    const std::optional<TNetAddress> Bound = ParseNetAddress(Path);
    if (Typed || Bound)
        Shown = NetPortLine(Typed ? *Typed : *Bound);
    else if (!ChosenAdapter().Path.isEmpty())
        Shown = ChosenAdapter().Line();
    else if (Path.isEmpty() || Path == Name)
        Shown = QStringLiteral("brak urządzenia");
    else if (!QFileInfo::exists(Path))
        Shown = Path + QStringLiteral(" (brak)");
    else
        Shown = Path;
    // A text with a note such as " (brak)" differs from Path and is left as it is; a plain path is
    // replaced by the matching adapter's fuller line.
    if (Shown == Path) {
        // Among the adapters described when the dialog was made: no second look at sysfs.
        const auto Found = std::find_if(FAdapters.cbegin(), FAdapters.cend(),
                                        [&](const TAdapter& Adapter) { return SameDevice(Adapter.Path, Path); });
        if (Found != FAdapters.cend())
            Shown = Found->Line();
    }
    // The label may be cut in the middle, keeping both ends of the path readable; the tooltip
    // always holds the whole text.
    lblDevicePath->setToolTip(Shown);
    lblDevicePath->setText(lblDevicePath->fontMetrics().elidedText(Shown, Qt::ElideMiddle,
                                                                  lblDevicePath->width()));
}

void TdlgParams::FormCloseQuery(QObject*, bool& CanClose)
{
    CanClose = false;
    // Cancelling skips every check, so a wrong entry cannot keep the dialog open.
    if (FModalResult != mrOk) {
        CanClose = true;
        return;
    }
    const auto Refuse = [this](QComboBox* Box, const QString& Message) {
        ErrorBox(FBoxes, Message);
        Box->setFocus();
    };
    int Value = 0;
    // Only a typed text counts: the items are "bez zmian" and the adapters.
    if (cbAdapter->isEnabled() && cbAdapter->currentText() != cbAdapter->itemText(cbAdapter->currentIndex())
        && !TypedAddress()) {
        Refuse(cbAdapter, QStringLiteral("To nie jest prawidłowy adres portu sieciowego! "
                                         "Podaj rfc2217://host:port lub tcp://host:port."));
        return;
    }
    // The speed list is not editable, so this catches an empty selection. It also keeps index -1
    // from being cast to TBaudrate in EditLineParams.
    if (!ToInteger(cbBaudRate->currentText(), Value)) {
        Refuse(cbBaudRate, QStringLiteral("To nie jest prawidłowa wartość szybkości transmisji!"));
        return;
    }
    // The number must be readable even in a disabled box; only the range test below depends on the
    // box being enabled.
    if (!ToInteger(cbInQuene->currentText(), Value)) {
        Refuse(cbInQuene, QStringLiteral("To nie jest prawidłowa wielkość buforu wejsciowego!"));
        return;
    }
    // A disabled box holds the open port's size, which OK does not write.
    if (cbInQuene->isEnabled() && !BufSizeAccepted(Value)) {
        Refuse(cbInQuene, QStringLiteral("Wielkość buforu wejściowego musi wynosić od 1 do %1 bajtów!")
                              .arg(MaxBufSize));
        return;
    }
    if (!ToInteger(cbOutQuene->currentText(), Value)) {
        Refuse(cbOutQuene, QStringLiteral("To nie jest prawidłowa wielkość buforu wyjściowego!"));
        return;
    }
    if (cbOutQuene->isEnabled() && !BufSizeAccepted(Value)) {
        Refuse(cbOutQuene, QStringLiteral("Wielkość buforu wyjściowego musi wynosić od 1 do %1 bajtów!")
                               .arg(MaxBufSize));
        return;
    }
    CanClose = true;
}

void TdlgParams::cbBaudRateKeyPress(QObject*, char& Key)
{
    // 8 is backspace, which passes along with the digits. For anything else Key is set to 0, the
    // sign by which eventFilter knows that the key was refused.
    if (Key != 8 && (Key < '0' || Key > '9')) {
        if (FBeep)
            FBeep();
        Key = 0;
    }
}

void TdlgParams::done(int Result)
{
    // Stored before the query because FormCloseQuery reads it. CanClose starts as false, so a
    // query that does not finish leaves the dialog open.
    FModalResult = Result == QDialog::Accepted ? mrOk : mrCancel;
    bool CanClose = false;
    Guarded(FBoxes, [&] { FormCloseQuery(this, CanClose); });
    if (CanClose)
        QDialog::done(Result);
}

bool TdlgParams::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == cbBaudRate && Event->type() == QEvent::KeyPress) {
        const QString Text = static_cast<QKeyEvent*>(Event)->text();
        // Only typed characters count; Enter, Esc and Tab belong to the dialog.
        if (Text.size() == 1 && Text[0] != QLatin1Char('\r') && Text[0] != QLatin1Char('\x1b')
            && Text[0] != QLatin1Char('\t')) {
            // A character without a Windows-1250 byte is no digit either.
            const int Byte = AnsiByte(Text[0]);
            // '?' stands in for a character without a byte and is refused like any other
            // non-digit. Bytes above 127 fall outside '0' to '9' whether char is signed or not.
            char Key = Byte < 0 ? '?' : static_cast<char>(Byte);
            Guarded(FBoxes, [&] { cbBaudRateKeyPress(cbBaudRate, Key); });
            // True swallows the refused key; an accepted digit goes on to the list, which uses it
            // to search its items.
            return Key == 0;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

int EditLineParams(TComm* Comm, QWidget* Owner, const TDeviceRoots& Roots, const QString& SettingsFile,
                   const TBoxes& Boxes, const std::function<void()>& Beep)
{
    TdlgParams Dialog(Owner, Roots, SettingsFile, Boxes, Beep);

    // With an owner 800 wide at left 100 and a dialog 423 wide, the left edge becomes 377 / 2 +
    // 100 = 288.
    const QRect Frame = Owner ? Owner->frameGeometry()
                              : (Dialog.screen() ? Dialog.screen()->availableGeometry() : QRect());
    Dialog.move((Frame.width() - Dialog.frameGeometry().width()) / 2 + Frame.left(),
                (Frame.height() - Dialog.frameGeometry().height()) / 2 + Frame.top());

    // The list starts on "Com1". Without this, a device name that is not in the list would appear
    // as "Com1" and be overwritten by it on OK.
    Dialog.cbPort->setCurrentIndex(-1);
    for (int I = 0; I < Dialog.cbPort->count(); ++I) {
        // Ignores case, so a stored "COM3" selects "Com3".
        if (Dialog.cbPort->itemText(I).compare(Comm->DeviceName(), Qt::CaseInsensitive) == 0) {
            Dialog.cbPort->setCurrentIndex(I);
            break;
        }
    }
    Dialog.UpdateDevicePath();
    // Item index and TBaudrate coincide, as they do for the other lists and their enumerations.
    for (uint32_t Rate : BaudRateValues)
        Dialog.cbBaudRate->addItem(QString::number(Rate));
    Dialog.cbBaudRate->setCurrentIndex(Comm->BaudRate());
    // Set as text, not by index, because the size need not be one of the suggestions.
    Dialog.cbInQuene->setEditText(QString::number(Comm->ReadBufSize()));
    Dialog.cbOutQuene->setEditText(QString::number(Comm->WriteBufSize()));
    Dialog.cbByteSize->setCurrentIndex(Comm->Databits());
    Dialog.cbStopBits->setCurrentIndex(Comm->Stopbits());
    Dialog.cbParity->setCurrentIndex(Comm->Parity());
    // Every flow control has its item, in the order of TFlowControl: a stored Xon/Xoff or "Bez
    // zmian" shows its choice rather than an empty box.
    Dialog.cbFlowControl->setCurrentIndex(Comm->FlowControl());
    Dialog.cbDtrAtOpen->setCurrentIndex(Comm->DtrAtOpen());
    Dialog.cbRtsAtOpen->setCurrentIndex(Comm->RtsAtOpen());

    // Taken once before exec and used again afterwards, so that what is written matches the boxes
    // that could be edited.
    const bool Open = Comm->IsOpen();
    if (Open) {
        Dialog.cbPort->setEnabled(false);
        Dialog.cbAdapter->setEnabled(false);
        Dialog.cbInQuene->setEnabled(false);
        Dialog.cbOutQuene->setEnabled(false);
    }

    Dialog.exec();
    // Nothing has been written to Comm up to here, so cancelling leaves it as it was.
    if (Dialog.ModalResult() != mrOk)
        return Dialog.ModalResult();

    if (!Open) {
        // No port item selected (a device path given in the settings): the name stays.
        if (Dialog.cbPort->currentIndex() >= 0)
            Comm->SetDeviceName(Dialog.cbPort->currentText());
        int Size = 0;
        // FormCloseQuery has already accepted the text; should it fail to convert all the same,
        // the present size is kept.
        Comm->SetReadBufSize(ToInteger(Dialog.cbInQuene->currentText(), Size) ? Size : Comm->ReadBufSize());
        Comm->SetWriteBufSize(ToInteger(Dialog.cbOutQuene->currentText(), Size) ? Size : Comm->WriteBufSize());
    }
    Comm->SetBaudRate(static_cast<TBaudrate>(Dialog.cbBaudRate->currentIndex()));
    Comm->SetDatabits(static_cast<TDatabits>(Dialog.cbByteSize->currentIndex()));
    Comm->SetStopbits(static_cast<TStopbits>(Dialog.cbStopBits->currentIndex()));
    Comm->SetParity(static_cast<TParity>(Dialog.cbParity->currentIndex()));
    // No selection is index -1, which is no TFlowControl; the present setting then stays.
    if (Dialog.cbFlowControl->currentIndex() >= 0)
        Comm->SetFlowControl(static_cast<TFlowControl>(Dialog.cbFlowControl->currentIndex()));
    Comm->SetDtrAtOpen(static_cast<TLineAtOpen>(Dialog.cbDtrAtOpen->currentIndex()));
    Comm->SetRtsAtOpen(static_cast<TLineAtOpen>(Dialog.cbRtsAtOpen->currentIndex()));
    if (!Open) {
        // evDsr stays once Dtr/Dsr has been chosen: only evCts follows the flow control.
        TCommEventTypes Events = Comm->MonitorEvents();
        Events.Exclude(evCts);
        // Reads the value back from Comm, so SetFlowControl must have run before this. Going from
        // Rts/Cts to Dtr/Dsr drops evCts and adds evDsr.
        if (Comm->FlowControl() == fcCTS)
            Events.Include(evCts);
        else if (Comm->FlowControl() == fcDTR)
            Events.Include(evDsr);
        // Events is a local copy, and the changes take effect only when it is handed back.
        Comm->SetMonitorEvents(Events);
        // By its stable name where it has one, so that the binding outlasts replugs and reboots.
        const TAdapter Chosen = Dialog.ChosenAdapter();
        const std::optional<TNetAddress> Typed = Dialog.TypedAddress();
        // Without a selected "ComN" there is no number to bind. With "bez zmian" neither branch
        // runs, and an existing binding stays.
        if (Typed && Dialog.cbPort->currentIndex() >= 0)
            BindPort(SettingsFile, Dialog.cbPort->currentIndex() + 1, Typed->Text());
        else if (!Chosen.Path.isEmpty() && Dialog.cbPort->currentIndex() >= 0)
            BindPort(SettingsFile, Dialog.cbPort->currentIndex() + 1, Chosen.ById.isEmpty() ? Chosen.Path : Chosen.ById);
    }
    return mrOk;
}

#include "moc_CommParams.cpp"
