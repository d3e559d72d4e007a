// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The DTR and RTS lines at open, through a scripted device: what the block reports comes from the
// device, and only a control field that the flow control changes moves its line.
#include "serial/CommInt.h"
#include "support/ScriptedDevice.h"
#include "support/CoreSupport.h"

#include <gtest/gtest.h>

namespace {

// Opens the component on a pty, but with a scripted device behind it that holds made-up line
// states and records each move asked of it. Each table row sets the script before the open,
// because the open takes the lines from there, then compares the recorded moves and the two
// control fields of the block. The script is shared by the fixture and the device, so the tests
// can look at it while the component uses the device. A derived fixture reuses the setup for
// flow-control changes on an open port.
struct TLinesCase {
    const char* Name;
    TFlowControl Flow;
    bool HasLines;   // false: the driver has no modem lines (a pty answers ENOTTY)
    int Lines;       // the lines as the device holds them before the open
    // In the order recorded, DTR before RTS. Empty means that the open must move neither line.
    QStringList Moves;
    // The block's bits under the DTR mask after the open; 0 reports the line as lowered.
    uint32_t DtrField;
    uint32_t RtsField;
};

void PrintTo(const TLinesCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

constexpr int Both = TIOCM_DTR | TIOCM_RTS;
constexpr uint32_t DtrOn = DcbFlag::DtrControlEnable;
constexpr uint32_t DtrShake = DcbFlag::DtrControlHandshake;
constexpr uint32_t RtsOn = DcbFlag::RtsControlEnable;
constexpr uint32_t RtsShake = DcbFlag::RtsControlHandshake;
// Compared letter by letter with what the scripted device records, so the wording must match it.
const QString LowerDtr = QStringLiteral("lower DTR");
const QString LowerRts = QStringLiteral("lower RTS");

class ModemLines : public testing::TestWithParam<TLinesCase> {
protected:
    void SetUp() override
    {
        // The factory takes its own copy of the shared pointer, so the script lives as long as
        // anything that still uses it.
        Comm.DeviceFactory = [S = Script](int Fd) { return std::make_unique<TScriptedDevice>(Fd, S); };
        Comm.SetDeviceName(Pty.SlavePath());
    }
    void TearDown() override
    {
        Comm.Close();
    }

    TPty Pty;
    std::shared_ptr<TScript> Script = std::make_shared<TScript>();
    TComm Comm;
};

TEST_P(ModemLines, AtOpenOnlyWhatTheFlowControlChangesMoves)
{
    const TLinesCase& Case = GetParam();
    Script->HasLines = Case.HasLines;
    Script->Lines = Case.Lines;
    Comm.SetFlowControl(Case.Flow);
    Comm.Open();
    EXPECT_EQ(Script->Moves, Case.Moves);
    EXPECT_EQ(Comm.ControlBlock().Flags & DcbFlag::DtrControlMask, Case.DtrField);
    EXPECT_EQ(Comm.ControlBlock().Flags & DcbFlag::RtsControlMask, Case.RtsField);
}

// The flow control decides only its own fields. With RTS alone raised, fcCTS turns the RTS field
// to handshake and reports DTR as 0 without a move. A driver without lines counts as having both
// raised, so fcNone still asks for both to be lowered.
INSTANTIATE_TEST_SUITE_P(
    , ModemLines,
    testing::Values(TLinesCase{"NoneLowersBoth", fcNone, true, Both, {LowerDtr, LowerRts}, 0, 0},
                    TLinesCase{"CtsLeavesDtr", fcCTS, true, Both, {}, DtrOn, RtsShake},
                    TLinesCase{"DtrLeavesRts", fcDTR, true, Both, {}, DtrShake, RtsOn},
                    TLinesCase{"SoftwareLeavesBoth", fcSoftware, true, Both, {}, DtrOn, RtsOn},
                    TLinesCase{"DefaultLeavesBoth", fcDefault, true, Both, {}, DtrOn, RtsOn},
                    TLinesCase{"DefaultReportsALoweredDtr", fcDefault, true, TIOCM_RTS, {}, 0, RtsOn},
                    TLinesCase{"CtsKeepsALoweredDtrLow", fcCTS, true, TIOCM_RTS, {}, 0, RtsShake},
                    TLinesCase{"NoneLowersOnlyWhatIsUp", fcNone, true, TIOCM_DTR, {LowerDtr}, 0, 0},
                    TLinesCase{"NoLinesCountAsRaised", fcDefault, false, 0, {}, DtrOn, RtsOn},
                    TLinesCase{"NoLinesUnderNone", fcNone, false, 0, {LowerDtr, LowerRts}, 0, 0}),
    [](const testing::TestParamInfo<TLinesCase>& I) { return std::string(I.param.Name); });

// Runs under TEST_F, where no parameter exists; this works because the inherited SetUp and
// TearDown never call GetParam.
class ModemLineSwitch : public ModemLines {};

TEST_F(ModemLineSwitch, WhileOpenCtsToNoneLowersBothAndBackToDefaultMovesNothing)
{
    Comm.SetFlowControl(fcCTS);
    Comm.Open();
    ASSERT_TRUE(Script->Moves.isEmpty());
    Comm.SetFlowControl(fcNone);
    EXPECT_EQ(Script->Moves, (QStringList{LowerDtr, LowerRts}));
    EXPECT_EQ(Script->Lines, 0);
    // Emptied so that the next check sees the second switch alone. Going back to fcDefault must
    // not raise the lowered lines, hence both fields stay 0.
    Script->Moves.clear();
    Comm.SetFlowControl(fcDefault);
    EXPECT_TRUE(Script->Moves.isEmpty());
    EXPECT_EQ(Comm.ControlBlock().Flags & (DcbFlag::DtrControlMask | DcbFlag::RtsControlMask), 0u);
}

} // namespace
