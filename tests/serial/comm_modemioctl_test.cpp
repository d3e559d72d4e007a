// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The modem-line and break calls of the real backend, watched at the system call: a pty has no
// modem lines, so those ioctls are answered as a driver with DTR and RTS would answer them, and
// every other one goes to the pty, termios noted on the way.
#include "serial/CommInt.h"
#include "serial/posix/SerialDevice.h"
#include "support/ModemDriver.h"
#include "support/CoreSupport.h"

#include <QFile>
#include <QStringList>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/ioctl.h>

namespace {

class ModemIoctls : public testing::Test {
protected:
    void SetUp() override { Comm.DeviceFactory = Driver.Devices(); }
    void TearDown() override { Comm.Close(); }

    TModemDriver Driver;
    TPty Pty;
    TComm Comm;
};

TEST_F(ModemIoctls, RaiseSetsTheBitsAndLowerClearsThem)
{
    const int Fd = open(QFile::encodeName(Pty.SlavePath()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(Fd, 0);
    {
        const std::unique_ptr<TSerialDevice> Device = Driver.Devices()(Fd);
        Driver.SetHeld(TIOCM_RTS);
        ASSERT_TRUE(Device->SetModemLines(TIOCM_DTR, TIOCM_RTS).ok());
        EXPECT_EQ(Driver.Take(), (QStringList{QStringLiteral("TIOCMBIS DTR"), QStringLiteral("TIOCMBIC RTS")}));
        const TSysResult<int> Lines = Device->ModemLines();
        ASSERT_TRUE(Lines.ok());
        EXPECT_EQ(Lines.value(), TIOCM_DTR);
        ASSERT_TRUE(Device->SetModemLines(TIOCM_RTS, 0).ok());
        EXPECT_EQ(Driver.Take(), QStringList{QStringLiteral("TIOCMBIS RTS")});
        EXPECT_EQ(Driver.Held(), TIOCM_DTR | TIOCM_RTS);
    }
    close(Fd);
}

// Linux raises both lines at the open; no flow control lowers them, and the block says so.
TEST_F(ModemIoctls, OpenWithoutFlowControlLowersBothLines)
{
    Comm.SetDeviceName(Pty.SlavePath());
    Comm.SetFlowControl(fcNone);
    Comm.Open();
    EXPECT_EQ(Driver.Take(), QStringList{QStringLiteral("TIOCMBIC DTR+RTS")});
    EXPECT_EQ(Driver.Held(), 0);
    EXPECT_EQ(Comm.ControlBlock().Flags & (DcbFlag::DtrControlMask | DcbFlag::RtsControlMask), 0u);
}

// The lines and the break move by their own ioctls alone: the line settings are neither read nor
// written again, and the break ends by itself.
TEST_F(ModemIoctls, LinesAndBreakTouchNoTermios)
{
    Comm.SetDeviceName(Pty.SlavePath());
    Comm.Open();
    Driver.Take();
    Driver.TakeTermios();

    Comm.SetDtr(false);
    EXPECT_EQ(Driver.Take(), QStringList{QStringLiteral("TIOCMBIC DTR")});
    Comm.SetRts(false);
    Comm.SetRts(true);
    EXPECT_EQ(Driver.Take(), (QStringList{QStringLiteral("TIOCMBIC RTS"), QStringLiteral("TIOCMBIS RTS")}));
    EXPECT_EQ(Comm.ModemLines(), std::optional<int>(TIOCM_RTS));
    EXPECT_EQ(Comm.ControlBlock().Flags & (DcbFlag::DtrControlMask | DcbFlag::RtsControlMask),
              DcbFlag::RtsControlEnable);

    Comm.SetBreak(20);
    EXPECT_EQ(Driver.Take(), QStringList{QStringLiteral("TIOCSBRK")});
    EXPECT_TRUE(WaitUntil([this] { return Driver.Called(QStringLiteral("TIOCCBRK")); }));
    EXPECT_EQ(Driver.Take(), QStringList{QStringLiteral("TIOCCBRK")});
    EXPECT_EQ(Driver.TakeTermios(), 0);
}

// A close during a break leaves the line at rest, not held at space.
TEST_F(ModemIoctls, CloseEndsABreakStillOn)
{
    Comm.SetDeviceName(Pty.SlavePath());
    Comm.Open();
    Comm.SetBreak(60 * 60 * 1000);
    Driver.Take();
    Comm.Close();
    EXPECT_EQ(Driver.Take(), QStringList{QStringLiteral("TIOCCBRK")});
}

struct TFlowLinesCase {
    const char* Name;
    TFlowControl Flow;
    QStringList AtOpen; // the flow control's rule moving the lines
};

void PrintTo(const TFlowLinesCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class FlowLines : public ModemIoctls, public testing::WithParamInterface<TFlowLinesCase> {};

// Only the open (and a change of flow control) applies the rule: lines the user moved afterwards
// stay where they are through every other setter.
TEST_P(FlowLines, ASetterOfTheLineSettingsLeavesTheLinesAlone)
{
    const TFlowLinesCase& Case = GetParam();
    Comm.SetDeviceName(Pty.SlavePath());
    Comm.SetFlowControl(Case.Flow);
    Comm.Open();
    EXPECT_EQ(Driver.Take(), Case.AtOpen);

    const bool Raise = Driver.Held() == 0;
    Comm.SetDtr(Raise);
    Comm.SetRts(Raise);
    const int Moved = Driver.Held();
    Driver.Take();
    Comm.SetBaudRate(br115200);
    Comm.SetStopbits(sb20);
    Comm.EventChars()->SetXonChar(0x11 + 0x40);
    EXPECT_EQ(Driver.Take(), QStringList());
    EXPECT_EQ(Driver.Held(), Moved);
}

INSTANTIATE_TEST_SUITE_P(
    , FlowLines,
    testing::Values(TFlowLinesCase{"None", fcNone, {QStringLiteral("TIOCMBIC DTR+RTS")}},
                    TFlowLinesCase{"Cts", fcCTS, {}}, TFlowLinesCase{"Dtr", fcDTR, {}},
                    TFlowLinesCase{"Software", fcSoftware, {}}, TFlowLinesCase{"Default", fcDefault, {}}),
    [](const testing::TestParamInfo<TFlowLinesCase>& I) { return std::string(I.param.Name); });

struct TAtOpenCase {
    const char* Name;
    TFlowControl Flow;
    TLineAtOpen Dtr;
    TLineAtOpen Rts;
    int Held; // the lines the driver holds once the port is open
};

void PrintTo(const TAtOpenCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class LinesAtOpen : public ModemIoctls, public testing::WithParamInterface<TAtOpenCase> {};

// The choice holds at the open for each line the flow control leaves free, and again when the
// flow control changes; a line that the flow control drives keeps to it.
TEST_P(LinesAtOpen, TheDriverHoldsTheChosenLines)
{
    const TAtOpenCase& Case = GetParam();
    Comm.SetDeviceName(Pty.SlavePath());
    Comm.SetFlowControl(Case.Flow);
    Comm.SetDtrAtOpen(Case.Dtr);
    Comm.SetRtsAtOpen(Case.Rts);
    Comm.Open();
    EXPECT_EQ(Driver.Held(), Case.Held);
    // The block says where a chosen line stands, as for a line moved by hand.
    const uint32_t Flags = Comm.ControlBlock().Flags;
    if (Case.Dtr != loFlow && Case.Flow != fcDTR)
        EXPECT_EQ(Flags & DcbFlag::DtrControlMask, Case.Dtr == loRaised ? DcbFlag::DtrControlEnable : 0u);
    if (Case.Rts != loFlow && Case.Flow != fcCTS)
        EXPECT_EQ(Flags & DcbFlag::RtsControlMask, Case.Rts == loRaised ? DcbFlag::RtsControlEnable : 0u);

    // Moved by hand, then the flow control changes back and forth: the choice holds again.
    Comm.SetDtr(!(Case.Held & TIOCM_DTR));
    Comm.SetRts(!(Case.Held & TIOCM_RTS));
    Comm.SetFlowControl(Case.Flow == fcSoftware ? fcDefault : fcSoftware);
    Comm.SetFlowControl(Case.Flow);
    const int Chosen = (Case.Dtr == loRaised ? TIOCM_DTR : 0) | (Case.Rts == loRaised ? TIOCM_RTS : 0);
    const int Free = (Case.Dtr != loFlow && Case.Flow != fcDTR ? TIOCM_DTR : 0)
                     | (Case.Rts != loFlow && Case.Flow != fcCTS ? TIOCM_RTS : 0);
    EXPECT_EQ(Driver.Held() & Free, Chosen & Free);
}

constexpr int Both = TIOCM_DTR | TIOCM_RTS;

INSTANTIATE_TEST_SUITE_P(
    , LinesAtOpen,
    testing::Values(TAtOpenCase{"NoneByFlow", fcNone, loFlow, loFlow, 0},
                    TAtOpenCase{"NoneRaised", fcNone, loRaised, loRaised, Both},
                    TAtOpenCase{"NoneDtrRaisedRtsLowered", fcNone, loRaised, loLowered, TIOCM_DTR},
                    TAtOpenCase{"CtsByFlow", fcCTS, loFlow, loFlow, Both},
                    TAtOpenCase{"CtsLowered", fcCTS, loLowered, loLowered, TIOCM_RTS},
                    TAtOpenCase{"CtsRaised", fcCTS, loRaised, loRaised, Both},
                    TAtOpenCase{"DtrByFlow", fcDTR, loFlow, loFlow, Both},
                    TAtOpenCase{"DtrLowered", fcDTR, loLowered, loLowered, TIOCM_DTR},
                    TAtOpenCase{"DtrRaised", fcDTR, loRaised, loRaised, Both},
                    TAtOpenCase{"SoftwareByFlow", fcSoftware, loFlow, loFlow, Both},
                    TAtOpenCase{"SoftwareLowered", fcSoftware, loLowered, loLowered, 0},
                    TAtOpenCase{"SoftwareRtsLowered", fcSoftware, loFlow, loLowered, TIOCM_DTR},
                    TAtOpenCase{"DefaultByFlow", fcDefault, loFlow, loFlow, Both},
                    TAtOpenCase{"DefaultLowered", fcDefault, loLowered, loLowered, 0},
                    TAtOpenCase{"DefaultDtrLowered", fcDefault, loLowered, loRaised, TIOCM_RTS}),
    [](const testing::TestParamInfo<TAtOpenCase>& I) { return std::string(I.param.Name); });

// A pty, as the driver has it: no modem lines at all.
class PtyModemLines : public testing::Test {
protected:
    void TearDown() override { Comm.Close(); }
    TPty Pty;
    TComm Comm;
};

TEST_F(PtyModemLines, NoLinesAreReportedAndMovingOneRaises)
{
    Comm.SetDeviceName(Pty.SlavePath());
    Comm.Open();
    EXPECT_EQ(Comm.ModemLines(), std::nullopt);
    try {
        Comm.SetDtr(true);
        ADD_FAILURE() << "SetDtr on a pty raised nothing";
    } catch (const ECommError& E) {
        EXPECT_NE(E.ErrorCode, 0);
    }
    EXPECT_THROW(Comm.SetRts(false), ECommError);
    EXPECT_TRUE(Comm.IsOpen());
}

TEST_F(PtyModemLines, AClosedPortRaises)
{
    EXPECT_THROW(Comm.SetDtr(true), ECommError);
    EXPECT_THROW(Comm.SetBreak(250), ECommError);
    EXPECT_THROW(Comm.ModemLines(), ECommError);
}

} // namespace
