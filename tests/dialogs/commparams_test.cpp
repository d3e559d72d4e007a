// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The line parameters dialog run for real through EditLineParams on a TComm, closed or open on a
// pty, with the user's actions done from inside the dialog's event loop.
#include "dialogs/CommParams.h"
#include "ui/MessageBoxes.h"
#include "serial/CommInt.h"
#include "serial/PortNames.h"
#include "support/Modal.h"
#include "support/CoreSupport.h"

#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>
#include <string>

// Drives the line parameters dialog as a user would and compares the TComm before and after it.
// The fixture sets up a closed component and a recorder that collects message boxes instead of
// showing them; Run queues the user's actions and then enters the blocking EditLineParams call.
// What the widgets show has to be copied out inside the action, while the dialog is running, and
// is checked once Run has returned the result code. TLineState snapshots let a test state that OK
// wrote exactly some values or that Cancel wrote none. One test skips the event loop and calls the
// speed list's key handler directly.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& Text, std::ostream* Out)
{
    *Out << '"' << Text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {
// Everything the dialog may write.
struct TLineState {
    QString DeviceName;
    TBaudrate BaudRate;
    TDatabits Databits;
    TParity Parity;
    TStopbits Stopbits;
    TFlowControl FlowControl;
    int ReadBufSize;
    int WriteBufSize;
    // Kept as plain bits so that two snapshots compare with == and a failure prints the mask in
    // hex.
    uint16_t MonitorEvents;

    // Copies the values out, so a snapshot taken before Run is not touched by what the dialog
    // writes later. The DTR and RTS choices at open are not part of it; their test reads them from
    // Comm.
    static TLineState Of(const TComm& Comm)
    {
        // The braces fill the fields in the order they are declared. The two buffer sizes are both
        // int, so swapping them here or in the struct alone would still compile and mix up input
        // and output.
        return {Comm.DeviceName(), Comm.BaudRate(), Comm.Databits(), Comm.Parity(), Comm.Stopbits(),
                Comm.FlowControl(), Comm.ReadBufSize(), Comm.WriteBufSize(), Comm.MonitorEvents().ToBits()};
    }
    // A field added to the struct has to be added here too, otherwise a test expecting nothing to
    // be written would miss a change to it.
    bool operator==(const TLineState& O) const
    {
        return DeviceName == O.DeviceName && BaudRate == O.BaudRate && Databits == O.Databits
            && Parity == O.Parity && Stopbits == O.Stopbits && FlowControl == O.FlowControl
            && ReadBufSize == O.ReadBufSize && WriteBufSize == O.WriteBufSize
            && MonitorEvents == O.MonitorEvents;
    }
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages. The enums
// are cast to int and so appear as their numeric values.
void PrintTo(const TLineState& S, std::ostream* Out)
{
    *Out << S.DeviceName.toStdString() << " br" << int(S.BaudRate) << " da" << int(S.Databits) << " pa"
         << int(S.Parity) << " sb" << int(S.Stopbits) << " fc" << int(S.FlowControl) << " in "
         << S.ReadBufSize << " out " << S.WriteBufSize << " events 0x" << std::hex << S.MonitorEvents;
}

// A message box that came up while the dialog ran, and where the focus was after it.
struct TMessage {
    TShownBox Box;
    // Null until OkExpectingMessage fills it in. It points at a widget of the dialog, so after Run
    // the tests compare it as an address and do not use the widget.
    QWidget* FocusAfter = nullptr;
};

// GoogleTest builds a new fixture for each test, so the component, the folder and the message list
// do not carry over. A parameterised test that calls Run twice has to reset them itself.
class CommParamsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // its folder.
        ASSERT_TRUE(Dir.isValid());
        Comm.SetDeviceName(QStringLiteral("Com1"));
        Comm.SetBaudRate(br2400);
        Comm.SetFlowControl(fcNone);
        Comm.SetMonitorEvents({evRxChar});
        // Recording opens no window, so the click that caused the box returns at once and the same
        // action can go on to look at the focus and press the next button.
        Recorder.Message = [this](const TShownBox& Box) {
            Messages.push_back({Box, nullptr});
            return false;
        };
    }

    // Runs EditLineParams; Act does what the user does in the dialog and must close it.
    int Run(const std::function<void(TdlgParams*)>& Act)
    {
        // Has to be arranged before the next line, which does not return until the dialog is
        // closed. Capturing Act by reference works because it outlives that call.
        WhenModal<TdlgParams>([&](TdlgParams* Dialog) { Act(Dialog); });
        // The settings path lies in the temporary folder, so a test sees port assignments just
        // when it writes that file itself, as DevicePathFollowsTheSelectedPort does.
        return EditLineParams(&Comm, nullptr, TDeviceRoots(), Dir.filePath(QStringLiteral("varkolen.ini")), Recorder, {});
    }

    // Presses OK expecting an error box, and notes where the focus went after it.
    void OkExpectingMessage(TdlgParams* Dialog)
    {
        // Counting from the present size lets one action call this several times: the second
        // refused OK has to take the count from 1 to 2.
        const size_t Before = Messages.size();
        Dialog->OKBtn->click();
        EXPECT_EQ(Messages.size(), Before + 1);
        // The count check above does not stop the helper when it fails, and back() on an empty
        // vector is undefined.
        if (!Messages.empty())
            Messages.back().FocusAfter = Dialog->focusWidget();
    }

    QTemporaryDir Dir;
    TComm Comm;
    std::vector<TMessage> Messages;
    // The dialog's boxes, noted in Messages.
    TBoxes Recorder;
};

TEST_F(CommParamsTest, ControlsShowTheComponent)
{
    // The odd capitals are deliberate: the port box is expected to show its own spelling, Com3, so
    // the name has to be matched without regard to case.
    Comm.SetDeviceName(QStringLiteral("cOM3"));
    Comm.SetBaudRate(br115200);
    Comm.SetDatabits(da7);
    Comm.SetParity(paMark);
    Comm.SetStopbits(sb15);
    Comm.SetFlowControl(fcDTR);
    Comm.SetReadBufSize(3000);
    Comm.SetWriteBufSize(512);
    QStringList Shown;
    QStringList Speeds;
    bool AllEnabled = false;
    // The widgets are read inside the action because they belong to the running dialog; the lists
    // outlive it and are compared afterwards.
    EXPECT_EQ(Run([&](TdlgParams* D) {
        for (QComboBox* Box : {D->cbPort, D->cbBaudRate, D->cbByteSize, D->cbParity, D->cbStopBits,
                               D->cbInQuene, D->cbOutQuene, D->cbFlowControl})
            Shown << Box->currentText();
        for (int I = 0; I < D->cbBaudRate->count(); ++I)
            Speeds << D->cbBaudRate->itemText(I);
        AllEnabled = D->cbPort->isEnabled() && D->cbInQuene->isEnabled() && D->cbOutQuene->isEnabled();
        D->CancelBtn->click();
    }), mrCancel);
    EXPECT_EQ(Shown, (QStringList{"Com3", "115200", "7", "Znacznik", "1,5", "3000", "512", "Dtr/Dsr"}));
    // Fatal, because the lines below index into the list and take its first and last items.
    ASSERT_EQ(Speeds.size(), BaudRateCount);
    EXPECT_EQ(Speeds.first(), QStringLiteral("50"));
    // Indexing by the enum value checks that the items stand in TBaudrate order. Other tests rely
    // on this when they pass br constants to setCurrentIndex.
    EXPECT_EQ(Speeds[br14400], QStringLiteral("14400"));
    EXPECT_EQ(Speeds.last(), QStringLiteral("256000"));
    EXPECT_TRUE(AllEnabled);
}

TEST_F(CommParamsTest, WindowHasItsCaptionTabOrderAndCentresOnTheOwner)
{
    QWidget Owner;
    Owner.setGeometry(100, 100, 600, 400);
    QString Title;
    QPoint Pos;
    QList<QWidget*> Chain;
    QList<QWidget*> Expected;
    // Arranged by hand instead of through Run, which passes no owner, while the position checked
    // here depends on one.
    WhenModal<TdlgParams>([&](TdlgParams* D) {
        Title = D->windowTitle();
        Pos = D->pos();
        Expected = {D->cbPort, D->cbBaudRate, D->cbByteSize, D->cbParity, D->cbStopBits,
                    D->cbInQuene, D->cbOutQuene, D->cbFlowControl, D->cbDtrAtOpen, D->cbRtsAtOpen,
                    D->OKBtn, D->CancelBtn, D->cbAdapter};
        // Editable lists put their line edits into the chain too: only the controls count.
        for (QWidget* W = D->cbPort; Chain.size() < Expected.size(); W = W->nextInFocusChain()) {
            // The focus chain is a ring, so the walk may pass cbPort again. If a control were
            // missing from it, repeated ones would fill Chain to 13 entries and the comparison
            // would fail, rather than the loop running for ever.
            if (Expected.contains(W))
                Chain << W;
        }
        D->reject();
    });
    EXPECT_EQ(EditLineParams(&Comm, &Owner, TDeviceRoots(), Dir.filePath(QStringLiteral("varkolen.ini")), Recorder, {}),
              mrCancel);
    EXPECT_EQ(Title, QStringLiteral("Parametry transmisji"));
    EXPECT_EQ(Chain, Expected);
    // Centred on the owner with integer division: (600 - 423) / 2 is 88, plus 100 gives x = 188;
    // (400 - 328) / 2 is 36, plus 100 gives y = 136.
    EXPECT_EQ(Pos, QPoint((600 - 423) / 2 + 100, (400 - 328) / 2 + 100));
}

// One choice of flow control together with the event mask before OK and the mask expected after
// it, both built with Bit.
struct TFlowCase {
    const char* Name;
    int Item;             // index chosen in cbFlowControl
    uint16_t EventsBefore;
    uint16_t EventsAfter;
};

// Event number E sits at bit E, which has to agree with the layout that FromBits and ToBits use,
// since the masks are passed to one and compared with the other.
constexpr uint16_t Bit(TCommEventType E) { return uint16_t(1u << E); }

class ClosedPortFlowTest : public CommParamsTest, public testing::WithParamInterface<TFlowCase> {};

// Every control gets a new value, so a value that OK forgets to write, or writes to the wrong
// property, shows up in the single comparison at the end.
TEST_P(ClosedPortFlowTest, OkWritesAllEightValuesAndAdjustsTheEvents)
{
    const TFlowCase& C = GetParam();
    Comm.SetMonitorEvents(TCommEventTypes::FromBits(C.EventsBefore));
    EXPECT_EQ(Run([&](TdlgParams* D) {
        // Items count from 0 and the ports from 1, so index 4 is expected to come back as Com5.
        D->cbPort->setCurrentIndex(4);
        D->cbBaudRate->setCurrentIndex(br57600);
        D->cbByteSize->setCurrentIndex(da7);
        D->cbParity->setCurrentIndex(paEven);
        D->cbStopBits->setCurrentIndex(sb20);
        D->cbInQuene->setEditText(QStringLiteral("8192"));
        D->cbOutQuene->setEditText(QStringLiteral("1024"));
        D->cbFlowControl->setCurrentIndex(C.Item);
        // Sent to the dialog itself and not to a button, so this also checks that Enter acts as
        // OK.
        QTest::keyClick(D, Qt::Key_Return);
    }), mrOk);
    EXPECT_EQ(TLineState::Of(Comm),
              (TLineState{QStringLiteral("Com5"), br57600, da7, paEven, sb20, TFlowControl(C.Item),
                          8192, 1024, C.EventsAfter}));
}

// evCts stays or is added just for RTS/CTS, and the other choices clear it. DTR/DSR adds evDsr,
// but no case removes it: RxChar|Cts|Dsr with no flow control becomes RxChar|Dsr. Events unrelated
// to flow control pass through unchanged.
INSTANTIATE_TEST_SUITE_P(Flow, ClosedPortFlowTest, testing::Values(
    TFlowCase{"RtsCtsAddsCts", fcCTS, Bit(evRxChar), uint16_t(Bit(evRxChar) | Bit(evCts))},
    TFlowCase{"DtrDsrSwapsCtsForDsr", fcDTR, uint16_t(Bit(evRxChar) | Bit(evCts)),
              uint16_t(Bit(evRxChar) | Bit(evDsr))},
    TFlowCase{"NoneRemovesCtsKeepsDsr", fcNone, uint16_t(Bit(evRxChar) | Bit(evCts) | Bit(evDsr)),
              uint16_t(Bit(evRxChar) | Bit(evDsr))},
    TFlowCase{"XonXoffRemovesCts", fcSoftware, uint16_t(Bit(evRxChar) | Bit(evCts)), Bit(evRxChar)},
    TFlowCase{"UnchangedRemovesCts", fcDefault, uint16_t(Bit(evRxChar) | Bit(evCts)), Bit(evRxChar)},
    TFlowCase{"NoneLeavesOthers", fcNone, uint16_t(Bit(evBreak) | Bit(evRing) | Bit(evRxFlag)),
              uint16_t(Bit(evBreak) | Bit(evRing) | Bit(evRxFlag))}),
    [](const testing::TestParamInfo<TFlowCase>& Info) { return std::string(Info.param.Name); });

TEST_F(CommParamsTest, OpenPortDisablesPortAndBuffersAndOkChangesTheLineAtOnce)
{
    TPty Pty;
    Comm.SetDeviceName(Pty.SlavePath());
    Comm.SetReadBufSize(2048);
    Comm.SetWriteBufSize(4096);
    Comm.Open();
    // Taken after Open, so it describes the component as the dialog finds it, with the port
    // already running.
    const TLineState Before = TLineState::Of(Comm);
    bool PortEnabled = true, InEnabled = true, OutEnabled = true;
    EXPECT_EQ(Run([&](TdlgParams* D) {
        PortEnabled = D->cbPort->isEnabled();
        InEnabled = D->cbInQuene->isEnabled();
        OutEnabled = D->cbOutQuene->isEnabled();
        D->cbBaudRate->setCurrentIndex(br19200);
        D->cbByteSize->setCurrentIndex(da7);
        D->cbParity->setCurrentIndex(paOdd);
        D->cbStopBits->setCurrentIndex(sb20);
        D->cbFlowControl->setCurrentIndex(fcCTS);
        D->OKBtn->click();
    }), mrOk);
    EXPECT_FALSE(PortEnabled);
    EXPECT_FALSE(InEnabled);
    EXPECT_FALSE(OutEnabled);
    // Starting from Before also demands that the rest stays put: device name, both buffer sizes
    // and the event mask. Choosing fcCTS on an open port therefore does not add evCts, unlike on a
    // closed one.
    TLineState Expected = Before;
    Expected.BaudRate = br19200;
    Expected.Databits = da7;
    Expected.Parity = paOdd;
    Expected.Stopbits = sb20;
    Expected.FlowControl = fcCTS;
    EXPECT_EQ(TLineState::Of(Comm), Expected);
    // The open device runs at the new speed already (a pty keeps its own frame format).
    TControlBlock Block;
    // Asks the device through its handle instead of the component, whose own property could change
    // without the line being reprogrammed.
    ASSERT_TRUE(GetCommState(Comm.Handle(), Block));
    EXPECT_EQ(Block.BaudRate, 19200u);
    // Comm belongs to the fixture and outlives the local Pty, so it lets go of the slave end here,
    // before the pty is destroyed.
    Comm.Close();
}

TEST_F(CommParamsTest, OpenPortKeepsBufferSizesOutsideTheRange)
{
    // An open port's sizes are not written, so they are not checked either.
    TPty Pty;
    Comm.SetDeviceName(Pty.SlavePath());
    Comm.Open();
    EXPECT_EQ(Run([&](TdlgParams* D) {
        // On a closed port this text is refused. The box is disabled now, but setEditText still
        // changes it, so OK does meet an out-of-range size.
        D->cbInQuene->setEditText(QStringLiteral("0"));
        D->OKBtn->click();
    }), mrOk);
    EXPECT_TRUE(Messages.empty());
    Comm.Close();
}

TEST_F(CommParamsTest, InvalidInputBufferIsRefusedWithFocusAndNothingWritten)
{
    const TLineState Before = TLineState::Of(Comm);
    QComboBox* In = nullptr;
    bool StayedOpen = false;
    EXPECT_EQ(Run([&](TdlgParams* D) {
        In = D->cbInQuene;
        // A valid change made next to the bad size. If OK wrote values one by one while checking
        // them, the speed would be 9600 after the refusal and the final snapshot would differ.
        D->cbBaudRate->setCurrentIndex(br9600);
        D->cbInQuene->setEditText(QStringLiteral("dużo"));
        OkExpectingMessage(D);
        // Read between the refused OK and Cancel, the one moment that shows whether the refusal
        // kept the dialog on screen.
        StayedOpen = D->isVisible();
        D->CancelBtn->click();
    }), mrCancel);
    // Fatal, since the checks below index the first message.
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Box.Kind, TBoxKind::Error);
    EXPECT_FALSE(Messages[0].Box.At.has_value()); // centred on the screen
    EXPECT_EQ(Messages[0].Box.Text, QStringLiteral("To nie jest prawidłowa wielkość buforu wejsciowego!"));
    EXPECT_EQ(Messages[0].FocusAfter, In);
    EXPECT_TRUE(StayedOpen);
    EXPECT_EQ(TLineState::Of(Comm), Before);
}

TEST_F(CommParamsTest, BothBuffersInvalidShowOnlyTheInputMessageThenTheOutputOne)
{
    QComboBox* Out = nullptr;
    EXPECT_EQ(Run([&](TdlgParams* D) {
        Out = D->cbOutQuene;
        D->cbInQuene->setEditText(QString());
        // Trailing letters spoil the whole text; it must not be read as 12.
        D->cbOutQuene->setEditText(QStringLiteral("12x"));
        OkExpectingMessage(D);
        // Mended, the next OK checks again from the top and stops at the output buffer.
        D->cbInQuene->setEditText(QStringLiteral("1024"));
        // The input size is valid by now, so this OK gets as far as the output box. The two calls
        // each expect exactly one new message, which shows that the first OK stopped at the first
        // bad box.
        OkExpectingMessage(D);
        D->cbOutQuene->setEditText(QStringLiteral("2048"));
        D->OKBtn->click();
    }), mrOk);
    ASSERT_EQ(Messages.size(), 2u);
    EXPECT_EQ(Messages[0].Box.Text, QStringLiteral("To nie jest prawidłowa wielkość buforu wejsciowego!"));
    EXPECT_EQ(Messages[1].Box.Text, QStringLiteral("To nie jest prawidłowa wielkość buforu wyjściowego!"));
    EXPECT_EQ(Messages[1].FocusAfter, Out);
    EXPECT_EQ(Comm.ReadBufSize(), 1024);
    EXPECT_EQ(Comm.WriteBufSize(), 2048);
}

struct TSizeCase {
    const char* Text;
    bool Accepted;
};

// Joins the dialog fixture with a size parameter, so the same texts are tried on a real run of the
// dialog.
class BufferSizeTest : public CommParamsTest, public testing::WithParamInterface<TSizeCase> {};

TEST_P(BufferSizeTest, SizesOutsideTheRangeAreRefusedWithTheirOwnMessage)
{
    for (const bool Input : {true, false}) {
        SCOPED_TRACE(Input ? "input" : "output");
        // Both passes share one fixture, so messages and sizes from the input pass would otherwise
        // leak into the output pass.
        Messages.clear();
        // The starting sizes differ on purpose: a refusal has to leave 4096 for input and 2048 for
        // output, so a mix-up of the two boxes is noticed.
        Comm.SetReadBufSize(4096);
        Comm.SetWriteBufSize(2048);
        QComboBox* Box = nullptr;
        const int Result = Run([&](TdlgParams* D) {
            Box = Input ? D->cbInQuene : D->cbOutQuene;
            Box->setEditText(QString::fromLatin1(GetParam().Text));
            if (GetParam().Accepted) {
                D->OKBtn->click();
            } else {
                OkExpectingMessage(D);
                D->CancelBtn->click();
            }
        });
        const int Size = Input ? Comm.ReadBufSize() : Comm.WriteBufSize();
        if (GetParam().Accepted) {
            EXPECT_EQ(Result, mrOk);
            // Surrounding spaces are allowed in the box: " 777 " is trimmed and has to be stored
            // as 777.
            EXPECT_EQ(Size, QString::fromLatin1(GetParam().Text).trimmed().toInt());
            EXPECT_TRUE(Messages.empty());
        } else {
            EXPECT_EQ(Result, mrCancel);
            EXPECT_EQ(Size, Input ? 4096 : 2048);
            ASSERT_EQ(Messages.size(), 1u);
            // A number outside the range gets a message naming the limits, different from the one
            // for text that is no number at all.
            EXPECT_EQ(Messages[0].Box.Text,
                      Input ? QStringLiteral("Wielkość buforu wejściowego musi wynosić od 1 do 1048576 bajtów!")
                            : QStringLiteral("Wielkość buforu wyjściowego musi wynosić od 1 do 1048576 bajtów!"));
            EXPECT_EQ(Messages[0].FocusAfter, Box);
        }
    }
}

// The limits are tried from both sides: 1 and 1048576 pass, 0 and 1048577 do not. Tests are named
// by index because GoogleTest names may not contain the spaces and minus sign of these texts.
INSTANTIATE_TEST_SUITE_P(Sizes, BufferSizeTest, testing::Values(
    TSizeCase{"3000", true}, TSizeCase{"1", true}, TSizeCase{"1048576", true}, TSizeCase{" 777 ", true},
    TSizeCase{"0", false}, TSizeCase{"-512", false}, TSizeCase{"1048577", false}),
    [](const testing::TestParamInfo<TSizeCase>& Info) { return "Case" + std::to_string(Info.index); });

TEST_F(CommParamsTest, SizeTypedIntoTheListAndEnterIsWrittenAsTyped)
{
    int Items = 0;
    EXPECT_EQ(Run([&](TdlgParams* D) {
        QLineEdit* Edit = D->cbInQuene->lineEdit();
        // With the old text selected, the first typed digit replaces it; otherwise 3000 would be
        // added to the digits already there.
        Edit->selectAll();
        QTest::keyClicks(Edit, QStringLiteral("3000"));
        QTest::keyClick(Edit, Qt::Key_Return);
        // Enter has accepted the dialog by now, but its event loop returns only after this action
        // ends, so the widgets can still be read.
        Items = D->cbInQuene->count();
    }), mrOk);
    EXPECT_EQ(Comm.ReadBufSize(), 3000);
    EXPECT_EQ(Items, 5); // the typed size is not added to the list
}

enum class TCloseWay { CancelButton, Escape, CloseBox };

class CloseWithoutOkTest : public CommParamsTest, public testing::WithParamInterface<TCloseWay> {};

// Both sizes are unreadable and the speed is changed, so a close that ran the checks would leave a
// message, and one that wrote values would alter the snapshot.
TEST_P(CloseWithoutOkTest, ClosesAtOnceWithInvalidTextsAndWritesNothing)
{
    const TLineState Before = TLineState::Of(Comm);
    EXPECT_EQ(Run([&](TdlgParams* D) {
        D->cbBaudRate->setCurrentIndex(br300);
        D->cbInQuene->setEditText(QStringLiteral("x"));
        D->cbOutQuene->setEditText(QStringLiteral("y"));
        switch (GetParam()) {
        case TCloseWay::CancelButton: D->CancelBtn->click(); break;
        case TCloseWay::Escape: QTest::keyClick(D, Qt::Key_Escape); break;
        // Closing the window of a QDialog goes through reject, so the result is the same mrCancel
        // as for the button and Escape.
        case TCloseWay::CloseBox: D->close(); break;
        }
    }), mrCancel);
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(TLineState::Of(Comm), Before);
}

INSTANTIATE_TEST_SUITE_P(Ways, CloseWithoutOkTest,
    testing::Values(TCloseWay::CancelButton, TCloseWay::Escape, TCloseWay::CloseBox),
    [](const testing::TestParamInfo<TCloseWay>& Info) { return "Way" + std::to_string(Info.index); });

class OtherFlowControlTest : public CommParamsTest, public testing::WithParamInterface<TFlowControl> {};

TEST_P(OtherFlowControlTest, ShowsItsItemAndOkKeepsTheValue)
{
    Comm.SetFlowControl(GetParam());
    // evDsr is in the mask because neither of these choices may drop it, and evCts is left out
    // because both would clear it.
    Comm.SetMonitorEvents({evRxChar, evDsr});
    int Shown = 0;
    EXPECT_EQ(Run([&](TdlgParams* D) {
        Shown = D->cbFlowControl->currentIndex();
        D->OKBtn->click();
    }), mrOk);
    EXPECT_EQ(Shown, int(GetParam()));
    EXPECT_EQ(Comm.FlowControl(), GetParam());
    EXPECT_EQ(Comm.MonitorEvents(), (TCommEventTypes{evRxChar, evDsr}));
}

INSTANTIATE_TEST_SUITE_P(Values, OtherFlowControlTest, testing::Values(fcSoftware, fcDefault),
    [](const testing::TestParamInfo<TFlowControl>& Info) { return "Fc" + std::to_string(int(Info.param)); });

// The lines' choice after the flow control: shown as the component has it, written by OK, and
// on an open port applied at once.
TEST_F(CommParamsTest, TheLinesAtOpenAreShownAndOkWritesThem)
{
    TPty Pty;
    Comm.SetDeviceName(Pty.SlavePath());
    // Only DTR is set beforehand. RTS stays at the component's default, so the two boxes show
    // different items, and OK then has to change both.
    Comm.SetDtrAtOpen(loLowered);
    Comm.Open();
    QStringList Items;
    QStringList Shown;
    EXPECT_EQ(Run([&](TdlgParams* D) {
        for (int I = 0; I < D->cbRtsAtOpen->count(); ++I)
            Items << D->cbRtsAtOpen->itemText(I);
        Shown << D->cbDtrAtOpen->currentText() << D->cbRtsAtOpen->currentText();
        D->cbDtrAtOpen->setCurrentIndex(loRaised);
        D->cbRtsAtOpen->setCurrentIndex(loLowered);
        D->OKBtn->click();
    }), mrOk);
    // The item order has to follow the enum, because the test selects by loRaised and loLowered as
    // indexes: the third item, "wyłączone", is what loLowered shows.
    EXPECT_EQ(Items, (QStringList{QStringLiteral("jak przepływ"), QStringLiteral("włączone"),
                                  QStringLiteral("wyłączone")}));
    EXPECT_EQ(Shown, (QStringList{QStringLiteral("wyłączone"), QStringLiteral("jak przepływ")}));
    EXPECT_EQ(Comm.DtrAtOpen(), loRaised);
    EXPECT_EQ(Comm.RtsAtOpen(), loLowered);
    EXPECT_TRUE(Comm.IsOpen());
    Comm.Close();
}

TEST_F(CommParamsTest, DeviceNameThatIsNoPortItemIsKept)
{
    Comm.SetDeviceName(QStringLiteral("/dev/ttyUSB7"));
    int Selected = 0;
    EXPECT_EQ(Run([&](TdlgParams* D) {
        Selected = D->cbPort->currentIndex();
        D->OKBtn->click();
    }), mrOk);
    // No item matches, so nothing is selected. OK must then leave the name alone instead of
    // writing an empty one.
    EXPECT_EQ(Selected, -1);
    EXPECT_EQ(Comm.DeviceName(), QStringLiteral("/dev/ttyUSB7"));
}

TEST_F(CommParamsTest, DevicePathFollowsTheSelectedPort)
{
    TPty Pty;
    // Never created, so the dialog meets an assigned path with no device behind it.
    const QString Missing = Dir.filePath(QStringLiteral("ttyUSB9"));
    QFile Settings(Dir.filePath(QStringLiteral("varkolen.ini")));
    ASSERT_TRUE(Settings.open(QIODevice::WriteOnly));
    // Written before Run, since the dialog gets this file's path when it opens. Com1 leads to a
    // live pty and Com2 to the missing path.
    Settings.write("[Porty]\nCom1=" + Pty.SlavePath().toLocal8Bit() + "\nCom2=" + Missing.toLocal8Bit() + "\n");
    Settings.close();
    QStringList Shown;
    EXPECT_EQ(Run([&](TdlgParams* D) {
        // The items for Com1, Com2 and Com8; the last has no entry in the settings file.
        for (int Item : {0, 1, 7}) {
            D->cbPort->setCurrentIndex(Item);
            Shown << D->lblDevicePath->toolTip();
        }
        D->reject();
    }), mrCancel);
    ASSERT_EQ(Shown.size(), 3);
    EXPECT_EQ(Shown[0], Pty.SlavePath());
    EXPECT_EQ(Shown[1], Missing + QStringLiteral(" (brak)"));
    // A machine with eight or more detected devices may have one to offer for Com8, so the "no
    // device" text is expected just when there are fewer.
    if (DetectedSerialDevices(TDeviceRoots()).size() < 8)
        EXPECT_EQ(Shown[2], QStringLiteral("brak urządzenia"));
}

struct TKeyCase {
    char Key;
    bool Passes;
};

class BaudKeyTest : public testing::TestWithParam<TKeyCase> {};

TEST_P(BaudKeyTest, OnlyDigitsAndBackspacePass)
{
    int Beeps = 0;
    // The dialog is never shown; the handler is called directly. The last argument stands in for
    // the beep and counts how often it sounds.
    TdlgParams Dialog(nullptr, TDeviceRoots(), SettingsFileName(), TBoxes(), [&Beeps] { ++Beeps; });
    char Key = GetParam().Key;
    Dialog.cbBaudRateKeyPress(Dialog.cbBaudRate, Key);
    // The handler takes the key by reference and sets it to 0 to discard it, so a refused key
    // comes back as 0 with one beep and an accepted one unchanged with none.
    EXPECT_EQ(Key, GetParam().Passes ? GetParam().Key : 0);
    EXPECT_EQ(Beeps, GetParam().Passes ? 0 : 1);
}

// '/' and ':' are the ASCII neighbours of '0' and '9', so a range check wrong by one would let
// them through. 8 is backspace, and the last case is a byte beyond ASCII, which is negative where
// char is signed.
INSTANTIATE_TEST_SUITE_P(Keys, BaudKeyTest, testing::Values(
    TKeyCase{'0', true}, TKeyCase{'5', true}, TKeyCase{'9', true}, TKeyCase{8, true},
    TKeyCase{'a', false}, TKeyCase{' ', false}, TKeyCase{'-', false}, TKeyCase{'/', false},
    TKeyCase{':', false}, TKeyCase{char(0xB9), false}),
    [](const testing::TestParamInfo<TKeyCase>& Info) { return "Case" + std::to_string(Info.index); });

TEST_F(CommParamsTest, TypedLetterInTheSpeedListIsDiscardedAndDigitsSearch)
{
    int AfterLetter = -1, AfterDigit = -1;
    EXPECT_EQ(Run([&](TdlgParams* D) {
        QTest::keyClick(D->cbBaudRate, Qt::Key_A);
        AfterLetter = D->cbBaudRate->currentIndex();
        QTest::keyClick(D->cbBaudRate, Qt::Key_5);
        AfterDigit = D->cbBaudRate->currentIndex();
        D->OKBtn->click();
    }), mrOk);
    EXPECT_EQ(AfterLetter, br2400);
    // The list's key search starts after the current item. From 2400 the next speed beginning with
    // 5 is 56000, and not the 50 at the head of the list.
    EXPECT_EQ(AfterDigit, br56000);
    EXPECT_EQ(Comm.BaudRate(), br56000);
}
} // namespace
