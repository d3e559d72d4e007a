// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The control-block rules and the termios mapping, without a device.
#include "serial/CommEventThread.h"
#include "serial/CommInt.h"
#include "serial/ControlBlock.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <termios.h>

namespace {

// Checks the arithmetic of a serial port on plain values: line properties become a control block,
// a block becomes termios settings and back, and driver counters become events and error flags.
// Flow and With build inputs for the case tables, and each parameterized test runs one row.
// BuildControlBlock starts from a block the port reported, and FromTermSettings from a kept one,
// so many tests turn on what survives from that earlier state. Expected bits are written as
// numbers, while the last test pins the lookup tables by ordinal.
TLineProperties Flow(TFlowControl F, TCommOptions Options = {})
{
    TLineProperties Line;
    Line.FlowControl = F;
    Line.Options = Options;
    return Line;
}

struct FlagCase {
    const char* Name;
    TFlowControl FlowControl;
    TCommOptions Options;
    // Flags the port had before the build; bits that no rule touches must come through.
    uint32_t Reported;
    uint32_t Expected;
};

class FlagWord : public testing::TestWithParam<FlagCase> {};

TEST_P(FlagWord, FollowsTheFlowControlAndOptionRules)
{
    const FlagCase& C = GetParam();
    TControlBlock Reported;
    Reported.Flags = C.Reported;
    EXPECT_EQ(BuildControlBlock(Reported, Flow(C.FlowControl, C.Options)).Flags, C.Expected);
}

// A port that has seen other settings before: parity, DTR enabled, continue-on-XOFF, RTS
// handshake and null stripping.
constexpr uint32_t Busy = 0x0001 | 0x0002 | 0x0010 | 0x0080 | 0x2000 | 0x0800;

// Busy is 0x2893. fcDefault clears just the option bits not asked for: less 0x0882 that leaves
// 0x2011, and with parity check and DSR sensitivity it gives 0x2053. The other modes rebuild the
// flow bits. A line that leaves handshake becomes enabled, so software flow turns 0x2000 into
// 0x1000 and 0x0020 into 0x0010, but a DTR that was low stays low under CTS flow. fcNone drops
// both line fields as well.
INSTANTIATE_TEST_SUITE_P(
    , FlagWord,
    testing::Values(
        FlagCase{"NoneIsBinaryAlone", fcNone, {}, Busy, 0x0001},
        FlagCase{"NoneWithOptions", fcNone, {coParityCheck, coNullStrip}, Busy, 0x0001 | 0x0002 | 0x0800},
        FlagCase{"NoneWithAllOptions", fcNone,
                 {coParityCheck, coDsrSensitivity, coIgnoreXOff, coErrorChar, coNullStrip}, 0,
                 0x0001 | 0x0002 | 0x0040 | 0x0080 | 0x0400 | 0x0800},
        FlagCase{"CtsAddsCtsFlowAndRtsHandshake", fcCTS, {}, 0x0001 | 0x1000, 0x0001 | 0x0004 | 0x2000},
        FlagCase{"CtsWithOption", fcCTS, {coDsrSensitivity}, 0x0001, 0x0001 | 0x0004 | 0x2000 | 0x0040},
        FlagCase{"DtrAddsDsrFlowAndDtrHandshake", fcDTR, {}, 0x0001 | 0x0010, 0x0001 | 0x0008 | 0x0020},
        FlagCase{"DtrWithOption", fcDTR, {coErrorChar}, 0x0001, 0x0001 | 0x0008 | 0x0020 | 0x0400},
        FlagCase{"SoftwareAddsBothXonXoffAndTakesCtsFlowAway", fcSoftware, {}, 0x0001 | 0x0004 | 0x2000,
                 0x0001 | 0x1000 | 0x0100 | 0x0200},
        FlagCase{"SoftwareTakesDsrFlowAway", fcSoftware, {}, 0x0001 | 0x0008 | 0x0020,
                 0x0001 | 0x0010 | 0x0100 | 0x0200},
        FlagCase{"DtrTakesCtsFlowAndXonXoffAway", fcDTR, {}, 0x0001 | 0x0004 | 0x2000 | 0x0010 | 0x0300,
                 0x0001 | 0x1000 | 0x0008 | 0x0020},
        FlagCase{"CtsTakesDsrFlowAndXonXoffAway", fcCTS, {}, 0x0001 | 0x0008 | 0x0020 | 0x0300,
                 0x0001 | 0x0010 | 0x0004 | 0x2000},
        FlagCase{"CtsKeepsALoweredDtr", fcCTS, {}, 0x0001, 0x0001 | 0x0004 | 0x2000},
        FlagCase{"SoftwareWithOption", fcSoftware, {coIgnoreXOff}, 0x0001, 0x0001 | 0x0100 | 0x0200 | 0x0080},
        FlagCase{"DefaultKeepsAllButOptionBits", fcDefault, {}, Busy, Busy & ~(0x0002u | 0x0080u | 0x0800u)},
        FlagCase{"DefaultWithOptions", fcDefault, {coParityCheck, coDsrSensitivity}, Busy,
                 (Busy & ~(0x0080u | 0x0800u)) | 0x0040}),
    [](const testing::TestParamInfo<FlagCase>& I) { return std::string(I.param.Name); });

TEST(ControlBlock, CtsThenSoftwareThenNone)
{
    TControlBlock B;
    B.Flags = 0x0001;
    // Each build takes the flags of the one before: CTS gives 0x2005, software then gives 0x1301,
    // and none returns to 0x0001. Nothing of an earlier mode may linger.
    B = BuildControlBlock(B, Flow(fcCTS));
    B = BuildControlBlock(B, Flow(fcSoftware));
    EXPECT_EQ(B.Flags, 0x0001u | 0x1000 | 0x0100 | 0x0200);
    B = BuildControlBlock(B, Flow(fcNone));
    EXPECT_EQ(B.Flags, 0x0001u);
}

TEST(ControlBlock, ThresholdsAreAQuarterOfTheInputQueue)
{
    // Integer division rounds down, so 6 gives 1 and 3 gives 0. A quarter of 400000 is 100000,
    // which does not fit in 16 bits and is kept as 34464.
    for (const auto& [Size, Limit] : {std::pair<int, int>{4096, 1024}, {6, 1}, {3, 0}, {400000, uint16_t(100000)}}) {
        TLineProperties Line;
        Line.ReadBufSize = Size;
        const TControlBlock B = BuildControlBlock({}, Line);
        EXPECT_EQ(B.XonLim, Limit) << Size;
        EXPECT_EQ(B.XoffLim, Limit) << Size;
    }
}

TEST(ControlBlock, PropertiesBecomeTheBlockFields)
{
    TLineProperties Line;
    // The block holds the rate itself, not its ordinal.
    Line.BaudRate = br256000;
    Line.Parity = paSpace;
    // One and a half stop bits has code 1, and goes with the five data bits set below.
    Line.Stopbits = sb15;
    Line.Databits = da5;
    Line.XonChar = 1;
    Line.XoffChar = 2;
    Line.ErrorChar = 3;
    Line.EofChar = 4;
    Line.EvtChar = 5;
    const TControlBlock B = BuildControlBlock({}, Line);
    EXPECT_EQ(B.BaudRate, 256000u);
    EXPECT_EQ(B.Parity, 4);
    EXPECT_EQ(B.StopBits, 1);
    EXPECT_EQ(B.ByteSize, 5);
    // Five different values, so two characters stored in each other's field would show.
    EXPECT_EQ((std::vector<int>{B.XonChar, B.XoffChar, B.ErrorChar, B.EofChar, B.EvtChar}),
              (std::vector<int>{1, 2, 3, 4, 5}));
}

struct CheckCase {
    int ByteSize;
    int StopBits;
    uint8_t Xon;
    uint8_t Xoff;
    // 0 for a block that is accepted, otherwise an errno value.
    int Expected;
};

class BlockCheck : public testing::TestWithParam<CheckCase> {};

TEST_P(BlockCheck, RefusesWhatNoDeviceCanDo)
{
    const CheckCase& C = GetParam();
    TControlBlock B;
    B.BaudRate = 9600;
    B.ByteSize = uint8_t(C.ByteSize);
    B.StopBits = uint8_t(C.StopBits);
    B.XonChar = C.Xon;
    B.XoffChar = C.Xoff;
    EXPECT_EQ(CheckControlBlock(B), C.Expected);
}

// Stop code 1, one and a half bits, goes with five data bits alone, and code 2 with more than
// five. Four data bits are refused. Equal XON and XOFF characters are refused even though the test
// sets no flow flags.
INSTANTIATE_TEST_SUITE_P(, BlockCheck,
                         testing::Values(CheckCase{8, 0, 17, 19, 0}, CheckCase{5, 0, 17, 19, 0},
                                         CheckCase{7, 2, 17, 19, 0}, CheckCase{5, 1, 17, 19, 0},
                                         CheckCase{4, 0, 17, 19, EINVAL}, CheckCase{8, 1, 17, 19, EINVAL},
                                         CheckCase{6, 1, 17, 19, EINVAL}, CheckCase{5, 2, 17, 19, EINVAL},
                                         CheckCase{8, 0, 17, 17, EINVAL}, CheckCase{8, 0, 0, 0, EINVAL}));

struct FrameCase {
    uint8_t ByteSize;
    uint8_t Parity;
    uint8_t StopBits;
    uint32_t Cflag;
};

class Frame : public testing::TestWithParam<FrameCase> {};

TEST_P(Frame, MapsOntoTermiosAndBack)
{
    const FrameCase& C = GetParam();
    TControlBlock B;
    // Termios has no B constant for 14400, so the speed has to travel as a plain number.
    B.BaudRate = 14400;
    B.ByteSize = C.ByteSize;
    B.Parity = C.Parity;
    B.StopBits = C.StopBits;
    B.XonChar = 17;
    B.XoffChar = 19;
    const TTermSettings S = ToTermSettings(B, {});
    // Masked to the frame bits, since the settings also carry others such as CREAD.
    EXPECT_EQ(S.Cflag & (CSIZE | PARENB | PARODD | CMSPAR | CSTOPB), C.Cflag);
    EXPECT_EQ(S.Speed, 14400u);
    // The kept block is empty, so the frame has to be recovered from the termios settings alone.
    const TControlBlock Back = FromTermSettings(S, {});
    EXPECT_EQ(Back.ByteSize, C.ByteSize);
    EXPECT_EQ(Back.Parity, C.Parity);
    EXPECT_EQ(Back.StopBits, C.StopBits);
    EXPECT_EQ(Back.BaudRate, 14400u);
}

// Parity codes 1 to 4 are odd, even, mark and space; CMSPAR makes the parity bit fixed, and PARODD
// then picks mark. CSTOPB stands for both long stop settings, so the way back needs the byte size:
// with CS5 it means code 1, otherwise code 2.
INSTANTIATE_TEST_SUITE_P(, Frame,
                         testing::Values(FrameCase{8, 0, 0, CS8}, FrameCase{7, 1, 0, CS7 | PARENB | PARODD},
                                         FrameCase{6, 2, 2, CS6 | PARENB | CSTOPB},
                                         FrameCase{8, 3, 0, CS8 | PARENB | PARODD | CMSPAR},
                                         FrameCase{8, 4, 2, CS8 | PARENB | CMSPAR | CSTOPB},
                                         FrameCase{5, 0, 1, CS5 | CSTOPB}));

TEST(Termios, FlowFlagsAndCharactersMapBothWays)
{
    TControlBlock B;
    B.BaudRate = 9600;
    // Together 0x2B47: CTS and XON/XOFF flow, parity check, DSR sensitivity and null stripping.
    B.Flags = 0x0001 | 0x0004 | 0x2000 | 0x0100 | 0x0200 | 0x0002 | 0x0040 | 0x0800;
    B.XonChar = 0x21;
    B.XoffChar = 0x23;
    // A terminal in its usual text mode, whose translation, echo and line editing would alter or
    // hold back the bytes.
    TTermSettings Cooked;
    Cooked.Iflag = ICRNL | IXANY | ISTRIP;
    Cooked.Oflag = OPOST | ONLCR;
    Cooked.Lflag = ICANON | ECHO | ISIG;
    const TTermSettings S = ToTermSettings(B, Cooked);
    // Compared whole and not masked, so ICRNL, IXANY and ISTRIP must be gone. IXANY would let any
    // received byte restart stopped output.
    EXPECT_EQ(S.Iflag, uint32_t(IXON | IXOFF | INPCK));
    EXPECT_EQ(S.Oflag & OPOST, 0u);
    EXPECT_EQ(S.Lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_TRUE(S.Cflag & CRTSCTS);
    EXPECT_TRUE(S.Cflag & CREAD);
    // CLOCAL makes the driver ignore the carrier line, so a device without DCD still works.
    EXPECT_TRUE(S.Cflag & CLOCAL);
    EXPECT_EQ(S.Cc[VSTART], 0x21);
    EXPECT_EQ(S.Cc[VSTOP], 0x23);

    // What termios cannot hold comes back from the kept block.
    EXPECT_EQ(FromTermSettings(S, B).Flags, B.Flags);
    // Without the kept block, 0x0040 and 0x0800 have nowhere to come from: 0x2B47 returns as
    // 0x2307.
    const TControlBlock Dropped = FromTermSettings(ToTermSettings(B, {}), {});
    EXPECT_EQ(Dropped.Flags, 0x0001u | 0x0004 | 0x2000 | 0x0100 | 0x0200 | 0x0002);
}

TEST(Termios, NoneClearsFlowInBothDirections)
{
    TTermSettings Flowing;
    Flowing.Iflag = IXON | IXOFF;
    Flowing.Cflag = CRTSCTS | CS8;
    TControlBlock B;
    B.BaudRate = 9600;
    B.XonChar = 17;
    B.XoffChar = 19;
    B.Flags = 0x0001;
    // Starts from settings with all flow control on, so setting bits without clearing the old ones
    // would fail. IXON governs output and IXOFF input.
    const TTermSettings S = ToTermSettings(B, Flowing);
    EXPECT_EQ(S.Iflag & (IXON | IXOFF), 0u);
    EXPECT_EQ(S.Cflag & CRTSCTS, 0u);
}

TEST(Termios, LineStatesFollowTheControlFields)
{
    TControlBlock B;
    B.Flags = 0x0001;
    // Both two-bit line fields are zero here, which means a low line.
    EXPECT_EQ(DtrLineState(B), 0);
    EXPECT_EQ(RtsLineState(B), 0);
    B.Flags = 0x0010 | 0x1000;
    EXPECT_EQ(DtrLineState(B), 1);
    EXPECT_EQ(RtsLineState(B), 1);
    // In handshake the line has no fixed level, so the answer is neither 0 nor 1.
    B.Flags = 0x0020 | 0x2000;
    EXPECT_EQ(DtrLineState(B), -1);
    EXPECT_EQ(RtsLineState(B), -1);
}

TEST(EventMask, OneEventAndAllNine)
{
    EXPECT_EQ(EventMaskFor({evRxChar}), 0x0001u);
    // The nine event types fill the low nine bits without a gap.
    EXPECT_EQ(EventMaskFor(TCommEventTypes::FromBits(0x01FF)), 0x01FFu);
    EXPECT_EQ(EventMaskFor({}), 0u);
    // The mask follows the table and not the order given: 0x0040 for break and 0x0004 for an empty
    // transmitter.
    EXPECT_EQ(EventMaskFor({evBreak, evTxEmpty}), 0x0044u);
}

struct CounterCase {
    const char* Name;
    TLineCounters Now;
    uint32_t Word;
    uint32_t Errors;
};

class Counters : public testing::TestWithParam<CounterCase> {};

TEST_P(Counters, ChangesBecomeEventsAndErrorFlags)
{
    const CounterCase& C = GetParam();
    // Starts non-zero, so LineEvents must overwrite it even when nothing changed.
    uint32_t Errors = 0xFFFF;
    EXPECT_EQ(LineEvents(TLineCounters{}, C.Now, Errors), C.Word);
    EXPECT_EQ(Errors, C.Errors);
}

// Takes a pointer to member, so a table row can name the one counter that has moved on from zero.
TLineCounters With(uint32_t TLineCounters::*Field)
{
    TLineCounters C;
    C.*Field = 1;
    return C;
}

// The four receive errors share event 0x0080 and are told apart by their error flag. A break has
// an event and a flag of its own, while the modem lines raise an event and no error.
INSTANTIATE_TEST_SUITE_P(
    , Counters,
    testing::Values(CounterCase{"Nothing", {}, 0, 0},
                    CounterCase{"Frame", With(&TLineCounters::Frame), 0x0080, 0x08},
                    CounterCase{"Parity", With(&TLineCounters::Parity), 0x0080, 0x04},
                    CounterCase{"Overrun", With(&TLineCounters::Overrun), 0x0080, 0x02},
                    CounterCase{"BufOverrun", With(&TLineCounters::BufOverrun), 0x0080, 0x01},
                    CounterCase{"Break", With(&TLineCounters::Break), 0x0040, 0x10},
                    CounterCase{"Cts", With(&TLineCounters::Cts), 0x0008, 0},
                    CounterCase{"Dsr", With(&TLineCounters::Dsr), 0x0010, 0},
                    CounterCase{"Ring", With(&TLineCounters::Ring), 0x0100, 0},
                    CounterCase{"Dcd", With(&TLineCounters::Dcd), 0x0020, 0}),
    [](const testing::TestParamInfo<CounterCase>& I) { return std::string(I.param.Name); });

TEST(CommError, MessageEndsWithTheCodeAndABlank)
{
    try {
        RaiseCommError(QStringLiteral("Port already assigned (open)"), -1);
        // Reached if nothing was thrown, which would otherwise let the test pass.
        FAIL();
    } catch (const ECommError& E) {
        // The code is appended to the text in parentheses, and the closing blank is part of the
        // message.
        EXPECT_EQ(E.Message(), QStringLiteral("Port already assigned (open) (Error: -1) "));
        EXPECT_EQ(E.ErrorCode, -1);
    }
}

TEST(Tables, ValuesByOrdinal)
{
    // The ordinal of a rate is its place in this table, so inserting one in the middle would shift
    // those after it.
    const std::vector<uint32_t> Rates(BaudRateValues, BaudRateValues + BaudRateCount);
    EXPECT_EQ(Rates, (std::vector<uint32_t>{50, 100, 110, 150, 200, 300, 600, 1200, 2400, 4800, 9600, 14400,
                                            19200, 38400, 56000, 57600, 115200, 128000, 256000}));
    // Four data bits have a table entry although CheckControlBlock refuses them.
    EXPECT_EQ(DataBitValues[da4], 4);
    EXPECT_EQ(DataBitValues[da8], 8);
    EXPECT_EQ(StopBitCodes[sb20], 2);
    EXPECT_EQ(ParityCodes[paSpace], 4);
    EXPECT_EQ(OptionMasks[coNullStrip], 0x0800u);
    EXPECT_EQ(EventMasks[evBreak], 0x0040u);
    EXPECT_EQ(EventMasks[evTxEmpty], 0x0004u);
    EXPECT_STREQ(ParityLetters[paMark], "m");
    // The text uses a decimal comma.
    EXPECT_STREQ(StopBitTexts[sb15], "1,5");
}

} // namespace
