// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The serial port component on a pty: properties, open and close, settings as the device took
// them, reads and writes.
#include "serial/posix/SerialDevice.h"
#include "serial/CommInt.h"
#include "support/CoreSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Runs the port on a pty whose master end the tests hold, so settings can be read back from the
// device and bytes checked at the far end. The fixture hands over the slave's path but leaves the
// port closed, which lets a test write properties before or after the open. Expected failures
// arrive as ECommError and are mostly compared by their whole message. A derived fixture stops the
// line with XOFF to make written bytes pile up in the output queue, and the last test calls the
// device's open and close functions without the component.
class CommPort : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Comm.SetDeviceName(Pty.SlavePath());
    }

    // The slave's settings as the master side sees them.
    TTermSettings Seen()
    {
        // Linux answers a termios call on the master with the slave's settings, so this also works
        // while the port is closed, and the slave need not be opened a second time.
        const TSysResult<TTermSettings> ReadS = ReadTermSettings(Pty.Master());
        EXPECT_TRUE(ReadS.ok());
        TTermSettings S = ReadS.value();
        return S;
    }

    QTemporaryDir Dir;
    TPty Pty;
    // Declared last and so destroyed first, while the pty it may still have open exists.
    TComm Comm;
};

// Runs Action and gives the message of the ECommError it raised, or "" when none.
QString ErrorOf(const std::function<void()>& Action)
{
    // Only ECommError is turned into text; another exception type passes through and fails the
    // test.
    try {
        Action();
    } catch (const ECommError& E) {
        return E.Message();
    }
    return QString();
}

TEST(CommInitial, NewComponentIsClosedWithTheInitialValues)
{
    TComm Comm;
    EXPECT_FALSE(Comm.IsOpen());
    EXPECT_EQ(Comm.Handle(), -1);
    EXPECT_EQ(Comm.DeviceName(), QStringLiteral("Com2"));
    EXPECT_EQ(Comm.BaudRate(), br9600);
    EXPECT_EQ(Comm.Databits(), da8);
    EXPECT_EQ(Comm.Parity(), paNone);
    EXPECT_EQ(Comm.Stopbits(), sb10);
    EXPECT_EQ(Comm.FlowControl(), fcDefault);
    EXPECT_TRUE(Comm.Options().Empty());
    EXPECT_EQ(Comm.MonitorEvents().ToBits(), 0x01FF);
    EXPECT_EQ(Comm.ReadTimeout(), 1000);
    EXPECT_EQ(Comm.WriteTimeout(), 1000);
    EXPECT_EQ(Comm.ReadBufSize(), 4096);
    EXPECT_EQ(Comm.WriteBufSize(), 2048);
    EXPECT_EQ(Comm.EventChars()->XonChar(), 17);
    EXPECT_EQ(Comm.EventChars()->XoffChar(), 19);
    EXPECT_EQ(Comm.EventChars()->ErrorChar(), 0);
    EXPECT_EQ(Comm.EventChars()->EofChar(), 0);
    EXPECT_EQ(Comm.EventChars()->EvtChar(), 0);
    EXPECT_EQ(Comm.EventChars()->Comm, &Comm);
    // An unset handler converts to false, so this holds only when none of the five is assigned.
    EXPECT_FALSE(Comm.OnRxChar || Comm.OnError || Comm.OnBreak || Comm.OnTxEmpty || Comm.OnDeviceLost);
}

TEST(CommInitial, EventCharsCopyFromCopiesCharactersOnly)
{
    TComm A;
    TCommEventChars Source(nullptr);
    Source.SetXonChar(1);
    Source.SetXoffChar(2);
    Source.SetErrorChar(3);
    Source.SetEofChar(4);
    Source.SetEvtChar(5);
    // An index that belongs to none of the five characters: the checks below still find 1 to 5, so
    // the 99 must have gone nowhere.
    Source.SetEventChar(6, 99);
    A.EventChars()->CopyFrom(&Source);
    // The source has no owner. Copying its null pointer too would cut these characters off from
    // their port.
    EXPECT_EQ(A.EventChars()->Comm, &A);
    EXPECT_EQ(A.EventChars()->XonChar(), 1);
    EXPECT_EQ(A.EventChars()->XoffChar(), 2);
    EXPECT_EQ(A.EventChars()->ErrorChar(), 3);
    EXPECT_EQ(A.EventChars()->EofChar(), 4);
    EXPECT_EQ(A.EventChars()->EvtChar(), 5);
    EXPECT_THROW(A.EventChars()->CopyFrom(nullptr), EConvertError);
}

TEST_F(CommPort, LinePropertiesWrittenWhileClosedAreAppliedAtOpen)
{
    Comm.SetBaudRate(br56000);
    Comm.SetFlowControl(fcCTS);
    Comm.EventChars()->SetXonChar(0x21);
    EXPECT_FALSE(Comm.IsOpen());
    // The speed the pty starts with; 56000 here would mean that a setter had reached the device
    // before the open.
    EXPECT_EQ(Seen().Speed, 38400u) << "the port was touched while closed";
    Comm.Open();
    const TTermSettings S = Seen();
    // Linux has no B constant for 56000, so the speed must have been handed over as a plain
    // number.
    EXPECT_EQ(S.Speed, 56000u);
    EXPECT_TRUE(S.Cflag & CRTSCTS);
    EXPECT_EQ(S.Cc[VSTART], 0x21);
}

// Change writes a new value, Same writes the one already held, and Unchanged tells whether the old
// value is still there. The test uses Unchanged both ways: true after the refusal, false once the
// closed port has taken the change.
struct FrozenCase {
    const char* Name;
    std::function<void(TComm&)> Change;
    std::function<void(TComm&)> Same;
    std::function<bool(const TComm&)> Unchanged;
};

class Frozen : public CommPort, public testing::WithParamInterface<FrozenCase> {};

// For ReadBufSize: 8192 raises on the open port and 4096 stays; writing 4096 again is no change
// and raises nothing; after the close 8192 goes in.
TEST_P(Frozen, ChangeWhileOpenRaisesAndKeepsTheOldValue)
{
    Comm.Open();
    EXPECT_EQ(ErrorOf([&] { GetParam().Change(Comm); }), QStringLiteral("Port already assigned (open) (Error: -1) "));
    EXPECT_TRUE(GetParam().Unchanged(Comm));
    EXPECT_EQ(ErrorOf([&] { GetParam().Same(Comm); }), QString());
    Comm.Close();
    EXPECT_EQ(ErrorOf([&] { GetParam().Change(Comm); }), QString());
    EXPECT_FALSE(GetParam().Unchanged(Comm));
}

// The values in Same are the component's initial ones, so a changed default has to be changed here
// too. The pty's path is known only at run time, which is why the DeviceName row tests for not
// being /dev/null.
INSTANTIATE_TEST_SUITE_P(
    , Frozen,
    testing::Values(
        FrozenCase{"DeviceName", [](TComm& C) { C.SetDeviceName(QStringLiteral("/dev/null")); },
                   [](TComm& C) { C.SetDeviceName(C.DeviceName()); },
                   [](const TComm& C) { return C.DeviceName() != QStringLiteral("/dev/null"); }},
        FrozenCase{"MonitorEvents", [](TComm& C) { C.SetMonitorEvents({evRxChar}); },
                   [](TComm& C) { C.SetMonitorEvents(TCommEventTypes::FromBits(0x01FF)); },
                   [](const TComm& C) { return C.MonitorEvents().ToBits() == 0x01FF; }},
        FrozenCase{"ReadBufSize", [](TComm& C) { C.SetReadBufSize(8192); }, [](TComm& C) { C.SetReadBufSize(4096); },
                   [](const TComm& C) { return C.ReadBufSize() == 4096; }},
        FrozenCase{"WriteBufSize", [](TComm& C) { C.SetWriteBufSize(100); }, [](TComm& C) { C.SetWriteBufSize(2048); },
                   [](const TComm& C) { return C.WriteBufSize() == 2048; }}),
    [](const testing::TestParamInfo<FrozenCase>& I) { return std::string(I.param.Name); });

class Rates : public CommPort, public testing::WithParamInterface<TBaudrate> {};

TEST_P(Rates, EveryRateReachesTheDevice)
{
    Comm.Open();
    Comm.SetBaudRate(GetParam());
    EXPECT_EQ(Seen().Speed, BaudRateValues[GetParam()]);
    // The block must agree with the device, or the next setter could push a different speed.
    EXPECT_EQ(Comm.ControlBlock().BaudRate, BaudRateValues[GetParam()]);
}

// Range leaves out its end, so one past br256000 is needed to include that rate. It steps by one,
// which relies on the enumerators being consecutive.
INSTANTIATE_TEST_SUITE_P(, Rates, testing::Range(br50, TBaudrate(br256000 + 1)),
                         [](const testing::TestParamInfo<TBaudrate>& I) {
                             return std::to_string(BaudRateValues[I.param]);
                         });

TEST_F(CommPort, OpenOnAnOpenPortRaisesAndChangesNothing)
{
    Comm.Open();
    const int Handle = Comm.Handle();
    EXPECT_EQ(ErrorOf([&] { Comm.Open(); }), QStringLiteral("Port already assigned (open) (Error: -1) "));
    EXPECT_TRUE(Comm.IsOpen());
    // The same descriptor shows that the refused open did not replace the one in use.
    EXPECT_EQ(Comm.Handle(), Handle);
}

// Path is a function because the table is built before the fixture has made its temporary
// directory.
struct OpenFailure {
    const char* Name;
    std::function<QString(const QTemporaryDir&)> Path;
    const char* Message;
};

class OpenFails : public CommPort, public testing::WithParamInterface<OpenFailure> {};

TEST_P(OpenFails, WithItsMessageAndClosed)
{
    const QString Path = GetParam().Path(Dir);
    Comm.SetDeviceName(Path);
    EXPECT_EQ(ErrorOf([&] { Comm.Open(); }), QString::fromUtf8(GetParam().Message));
    EXPECT_FALSE(Comm.IsOpen());
    EXPECT_EQ(Comm.Handle(), -1);
}

// A plain file and /dev/null exist but are no terminals, and give the access message with -1. A
// missing path gives the system's own code, 2 for ENOENT.
INSTANTIATE_TEST_SUITE_P(
    , OpenFails,
    testing::Values(
        OpenFailure{"RegularFile",
                    [](const QTemporaryDir& D) {
                        QFile F(D.filePath(QStringLiteral("plain")));
                        // Opening for writing creates the file; it is closed again when F goes out
                        // of scope, before the port tries the path.
                        F.open(QIODevice::WriteOnly);
                        return F.fileName();
                    },
                    "Invalid device handle, access denied (Error: -1) "},
        OpenFailure{"DevNull", [](const QTemporaryDir&) { return QStringLiteral("/dev/null"); },
                    "Invalid device handle, access denied (Error: -1) "},
        OpenFailure{"Missing", [](const QTemporaryDir& D) { return D.filePath(QStringLiteral("ttyNone")); },
                    "Error accessing specified device (Error: 2) "}),
    [](const testing::TestParamInfo<OpenFailure>& I) { return std::string(I.param.Name); });

TEST_F(CommPort, PortHeldByAnotherComponentIsBusyUntilClosed)
{
    Comm.Open();
    TComm Other;
    Other.SetDeviceName(Pty.SlavePath());
    EXPECT_EQ(ErrorOf([&] { Other.Open(); }),
              QStringLiteral("Error accessing specified device (Error: %1) ").arg(EBUSY));
    EXPECT_FALSE(Other.IsOpen());
    // The close has to give up the exclusive hold, or the other component would go on getting
    // EBUSY.
    Comm.Close();
    Other.Open();
    EXPECT_TRUE(Other.IsOpen());
}

TEST_F(CommPort, CloseOnClosedAndTwiceDoesNothing)
{
    Comm.Close();
    Comm.Open();
    Comm.Close();
    Comm.Close();
    EXPECT_FALSE(Comm.IsOpen());
}

TEST_F(CommPort, FlowControlCtsThenSoftwareThenNoneOnTheDevice)
{
    Comm.Open();
    Comm.SetFlowControl(fcCTS);
    TTermSettings S = Seen();
    EXPECT_TRUE(S.Cflag & CRTSCTS);
    EXPECT_EQ(S.Iflag & (IXON | IXOFF), 0u);

    Comm.SetFlowControl(fcSoftware);
    S = Seen();
    EXPECT_EQ(S.Cflag & CRTSCTS, 0u);
    EXPECT_EQ(S.Iflag & (IXON | IXOFF), uint32_t(IXON | IXOFF));
    // Of the masked bits, 0x1000, 0x0200 and 0x0100 must be set, while 0x2000 and 0x0004 must be
    // clear, so nothing of the CTS setting may linger.
    EXPECT_EQ(Comm.ControlBlock().Flags & 0x3304u, 0x1300u);

    Comm.SetFlowControl(fcNone);
    S = Seen();
    EXPECT_EQ(S.Cflag & CRTSCTS, 0u);
    EXPECT_EQ(S.Iflag & (IXON | IXOFF), 0u);
    EXPECT_EQ(Comm.ControlBlock().Flags, 0x0001u);
}

// A cable wired for DTR/DSR with CTS low would stall all output under a CTS flow left on.
TEST_F(CommPort, DtrDsrAfterRtsCtsOrAnotherProgramsCtsFlowLeavesCtsFlowOff)
{
    Comm.SetFlowControl(fcCTS);
    Comm.Open();
    ASSERT_TRUE(Seen().Cflag & CRTSCTS);
    Comm.SetFlowControl(fcDTR);
    EXPECT_EQ(Seen().Cflag & CRTSCTS, 0u);
    Comm.Close();

    TTermSettings Other = Seen();
    Other.Cflag |= CRTSCTS;
    // Written through the master while the port is closed, as another program would leave it. The
    // flow control is still fcDTR, so the coming open must clear the flag itself.
    ASSERT_TRUE(WriteTermSettings(Pty.Master(), Other).ok());
    Comm.Open();
    EXPECT_EQ(Seen().Cflag & CRTSCTS, 0u);
}

TEST_F(CommPort, OptionsUnderNoneKeepOnlyTheirBits)
{
    Comm.SetFlowControl(fcNone);
    Comm.SetOptions({coParityCheck, coNullStrip, coDsrSensitivity});
    Comm.Open();
    // The whole word is compared, 0x0843, so a flow-control bit left on would show as well.
    EXPECT_EQ(Comm.ControlBlock().Flags, 0x0001u | 0x0002 | 0x0800 | 0x0040);
    EXPECT_TRUE(Seen().Iflag & INPCK);
}

TEST_F(CommPort, CharactersArePushedWhileOpen)
{
    Comm.Open();
    // Each setter pushes a full block, and equal characters are refused. The pairs on the way are
    // 5 with 19, then 5 with 6, so neither step is turned down.
    Comm.EventChars()->SetXonChar(0x05);
    Comm.EventChars()->SetXoffChar(0x06);
    const TTermSettings S = Seen();
    EXPECT_EQ(S.Cc[VSTART], 0x05);
    EXPECT_EQ(S.Cc[VSTOP], 0x06);
    EXPECT_EQ(Comm.ControlBlock().XonChar, 0x05);
}

struct Refusal {
    const char* Name;
    std::function<void(TComm&)> Write;
    // Looks at the component's property, not at the device: after a refusal the two differ.
    std::function<bool(const TComm&)> Stored;
};

class Refused : public CommPort, public testing::WithParamInterface<Refusal> {};

// A refused setter does not roll back. The property keeps the new value while the device stays at
// the last accepted block, so a later setter is refused too until the value is put right.
TEST_P(Refused, BlockIsRefusedTheValueStaysAndThePortKeepsItsSettings)
{
    Comm.Open();
    // Moves the speed off its initial 9600, so a device that fell back to defaults would be
    // noticed.
    Comm.SetBaudRate(br19200);
    EXPECT_EQ(ErrorOf([&] { GetParam().Write(Comm); }),
              QStringLiteral("Error updating DataControlBlock (Error: %1) ").arg(EINVAL));
    EXPECT_TRUE(GetParam().Stored(Comm));
    EXPECT_TRUE(Comm.IsOpen());
    const TTermSettings S = Seen();
    EXPECT_EQ(S.Speed, 19200u);
    EXPECT_EQ(S.Cc[VSTART], 17);
    EXPECT_EQ(S.Cc[VSTOP], 19);
}

// Each row breaks one rule against the initial values: XOFF is 19 already, and the data bits are
// eight.
INSTANTIATE_TEST_SUITE_P(
    , Refused,
    testing::Values(
        Refusal{"EqualXonXoff", [](TComm& C) { C.EventChars()->SetXonChar(19); },
                [](const TComm& C) { return C.EventChars()->XonChar() == 19; }},
        Refusal{"FourDataBits", [](TComm& C) { C.SetDatabits(da4); },
                [](const TComm& C) { return C.Databits() == da4; }},
        Refusal{"OneAndAHalfStopBitsWithEight", [](TComm& C) { C.SetStopbits(sb15); },
                [](const TComm& C) { return C.Stopbits() == sb15; }}),
    [](const testing::TestParamInfo<Refusal>& I) { return std::string(I.param.Name); });

// Unlike a path that cannot be opened, a refused block raises after the descriptor is in place.
// The port counts as open, and the caller has to close it.
TEST_F(CommPort, RefusedBlockAtOpenLeavesThePortOpenForClose)
{
    Comm.SetDatabits(da4);
    EXPECT_EQ(ErrorOf([&] { Comm.Open(); }),
              QStringLiteral("Error updating DataControlBlock (Error: %1) ").arg(EINVAL));
    EXPECT_TRUE(Comm.IsOpen());
    Comm.Close();
    EXPECT_FALSE(Comm.IsOpen());
}

TEST_F(CommPort, ReadTakesWhatIsWaitingAndNoMore)
{
    Comm.Open();
    char Buffer[16];
    EXPECT_EQ(Comm.Read(Buffer, sizeof Buffer), 0);

    Pty.Send("0123456789");
    // Bytes cross the pty in their own time; reading before all ten are there would make the
    // counts below vary. Then 4 are taken, 6 remain, and a buffer of 16 gets just those 6.
    ASSERT_TRUE(WaitUntil([&] { return Comm.ReceivedWaiting() == 10; }));
    EXPECT_EQ(Comm.Read(Buffer, 4), 4);
    EXPECT_EQ(QByteArray(Buffer, 4), QByteArray("0123"));
    EXPECT_EQ(Comm.ReceivedWaiting(), 6);
    EXPECT_EQ(Comm.Read(Buffer, sizeof Buffer), 6);
    EXPECT_EQ(QByteArray(Buffer, 6), QByteArray("456789"));
}

TEST_F(CommPort, WriteReachesTheLineUnchanged)
{
    Comm.Open();
    QByteArray All;
    // Every byte value, line feed and carriage return included, so any translation by the terminal
    // layer would change the result.
    for (int B = 0; B < 256; ++B)
        All.append(char(B));
    EXPECT_EQ(Comm.Write(All.constData(), All.size()), 256);
    EXPECT_EQ(Pty.Receive(256), All);
}

// XOFF stops the line outright: the device takes nothing while it holds.
class HeldLine : public CommPort {
protected:
    // The terminal layer swallows the XOFF, so one waiting byte means the marker alone. Call it
    // under ASSERT_NO_FATAL_FAILURE: a failed assertion in here returns from this helper, not from
    // the test.
    void HoldByXoff()
    {
        Comm.SetFlowControl(fcSoftware);
        Comm.Open();
        // The XOFF has been taken once the byte sent after it has arrived.
        Pty.Send(QByteArray("\x13m"));
        ASSERT_TRUE(WaitUntil([&] { return Comm.ReceivedWaiting() == 1; }));
        char Marker = 0;
        ASSERT_EQ(Comm.Read(&Marker, 1), 1);
    }
    // 17 is the component's initial XON character, which the tests of this fixture leave as it is.
    void Release() { Pty.Send(QByteArray(1, char(17))); }
};

TEST_F(HeldLine, WriteReturnsAtOnceAndTheBytesGoOutInOrderWhenTheLineIsReleased)
{
    Comm.SetWriteTimeout(60000);
    ASSERT_NO_FATAL_FAILURE(HoldByXoff());
    EXPECT_EQ(Comm.Write("held", 4), 4);
    EXPECT_EQ(Comm.Write(" and", 4), 4);
    // The device takes nothing while held, so both writes count in full: 4 + 4.
    EXPECT_EQ(Comm.OutputQueued(), 8);
    Release();
    EXPECT_EQ(Pty.Receive(8), QByteArray("held and"));
    EXPECT_TRUE(WaitUntil([&] { return Comm.OutputQueued() == 0; }));
    // Later bytes go straight on once the queue is empty.
    EXPECT_EQ(Comm.Write("!", 1), 1);
    EXPECT_EQ(Pty.Receive(1), QByteArray("!"));
}

// Past the queue's bound a write waits for WriteTimeout and then says so; its bytes are kept
// all the same, as a timed-out write stays queued in a driver.
TEST_F(HeldLine, WritePastTheBoundWaitsForTheTimeOutAndStillLosesNothing)
{
    Comm.SetWriteTimeout(200);
    ASSERT_NO_FATAL_FAILURE(HoldByXoff());
    // Nothing is queued yet, so the room is the whole bound.
    const int Room = Comm.OutputRoom();
    ASSERT_GE(Room, 64 * 1024);
    QByteArray All;
    for (int N = 0; All.size() < Room; ++N)
        All += QByteArray::number(N) + ' ';
    // The loop overshoots by part of a number; cutting to Room fills the queue to the last byte.
    // Running numbers make a lost or swapped piece visible.
    All.truncate(Room);
    EXPECT_EQ(Comm.Write(All.constData(), int(All.size())), int(All.size()));
    EXPECT_EQ(Comm.OutputRoom(), 0);
    // -1 reports the time-out, not a loss: the four bytes are queued beyond the bound. A caller
    // that sent them again would send them twice.
    EXPECT_EQ(Comm.Write("tail", 4), -1);
    EXPECT_EQ(Comm.OutputQueued(), Room + 4);
    Release();
    EXPECT_EQ(Pty.Receive(Room + 4, 10000), All + "tail");
}

TEST_F(HeldLine, CloseDropsWhatWaits)
{
    ASSERT_NO_FATAL_FAILURE(HoldByXoff());
    EXPECT_EQ(Comm.Write("held", 4), 4);
    Comm.Close();
    EXPECT_EQ(Comm.OutputQueued(), 0);
    Comm.SetFlowControl(fcNone);
    Comm.Open();
    EXPECT_EQ(Comm.Write("new", 3), 3);
    // Bytes left from before the close would have come out ahead of these.
    EXPECT_EQ(Pty.Receive(3), QByteArray("new"));
}

// A far end that stops reading: the pty's buffers fill, and the queue holds the rest.
TEST_F(CommPort, AFarEndThatStopsReadingLosesNothing)
{
    Comm.SetWriteTimeout(60000);
    Comm.Open();
    QByteArray All;
    for (int N = 0; All.size() < 200 * 1024; ++N)
        All += QByteArray::number(N) + '\n';
    int Given = 0;
    while (Given < All.size() && Comm.OutputRoom() > 0) {
        // Never more than the room left, so no write has to wait for a far end that is not
        // reading.
        const int Count = std::min<int>(4096, std::min<int>(Comm.OutputRoom(), int(All.size()) - Given));
        ASSERT_EQ(Comm.Write(All.constData() + Given, Count), Count);
        Given += Count;
    }
    // Shows that the pty's own buffers did fill up; without that the queue would not have been
    // tested.
    EXPECT_GT(Comm.OutputQueued(), 0);
    // The loop may stop for lack of room before all the text is handed over, so only the part
    // given is expected.
    EXPECT_EQ(Pty.Receive(Given, 10000), All.left(Given));
}

TEST_F(CommPort, ReadAndWriteOnAClosedPortRaise)
{
    char Buffer[4] = {};
    EXPECT_EQ(ErrorOf([&] { Comm.Read(Buffer, 4); }), QStringLiteral("Read error (Error: %1) ").arg(EBADF));
    EXPECT_EQ(ErrorOf([&] { Comm.Write(Buffer, 4); }), QStringLiteral("Write error (Error: %1) ").arg(EBADF));
    Comm.Open();
    Comm.Close();
    // A port closed again must answer like one never opened, not reuse its old descriptor.
    EXPECT_EQ(ErrorOf([&] { Comm.Read(Buffer, 4); }), QStringLiteral("Read error (Error: %1) ").arg(EBADF));
}

TEST_F(CommPort, GetCommStateReadsTheDeviceBack)
{
    Comm.SetBaudRate(br128000);
    Comm.SetStopbits(sb20);
    Comm.Open();
    TControlBlock Block;
    // Asks the device through the descriptor, past the component's own block, so the values show
    // what the open really set.
    ASSERT_TRUE(GetCommState(Comm.Handle(), Block));
    EXPECT_EQ(Block.BaudRate, 128000u);
    EXPECT_EQ(Block.StopBits, 2);
    EXPECT_EQ(Block.ByteSize, 8);
    EXPECT_FALSE(GetCommState(-1, Block));
}

// A close goes through every step whatever the one before it did: the descriptor is released,
// and the result names the first step that failed.
TEST(CloseSerialDevice, ReleasesTheDescriptorEvenWhereAStepFails)
{
    TPty Pty;
    const TSysResult<int> Opened = OpenSerialDevice(Pty.SlavePath());
    ASSERT_TRUE(Opened.ok());
    EXPECT_TRUE(CloseSerialDevice(Opened.value()).ok());
    // F_GETFD fails on a descriptor that is no longer open.
    EXPECT_EQ(fcntl(Opened.value(), F_GETFD), -1);

    // A pipe is no terminal, so tcflush fails with ENOTTY; the descriptor must be released all the
    // same.
    int Pipe[2];
    ASSERT_EQ(pipe(Pipe), 0);
    const TSysResult<void> Closed = CloseSerialDevice(Pipe[0]);
    ASSERT_FALSE(Closed.ok());
    EXPECT_TRUE(Closed.error().Is("tcflush"));
    EXPECT_EQ(Closed.error().Code, ENOTTY);
    EXPECT_EQ(fcntl(Pipe[0], F_GETFD), -1);
    // Only the read end went through CloseSerialDevice; the write end is still the test's own.
    close(Pipe[1]);
}

} // namespace
