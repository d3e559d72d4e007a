// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The macro text language: what each text sends, in which writes, and where it pauses.
#include "macros/MacroLanguage.h"

#include <gtest/gtest.h>
#include <ostream>
#include <vector>

// Table-driven checks of the macro text language: each row pairs a text with the exact list of
// steps ExpandMacro must return for it. A second table does the same for HexToByte, and a plain
// loop sweeps HexDigitValue over single characters. GoogleTest finds the PrintTo overloads by
// argument-dependent lookup, so a failed row shows readable steps, a case name or the quoted hex
// text. That lookup is why this overload stands in the global namespace, while those for the local
// case types sit beside them.
void PrintTo(const TMacroStep& Step, std::ostream* Out)
{
    if (Step.Kind == TMacroStep::Pause) {
        *Out << "pause " << Step.Ticks;
        return;
    }
    *Out << "send [" << Step.Bytes.toHex(' ').toStdString() << "]";
}

namespace {

struct TMacroCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters and digits.
    const char* Name;
    QByteArray Text;
    // Compared in order and by length, so a text split into two sends where one is expected fails.
    std::vector<TMacroStep> Steps;
};

void PrintTo(const TMacroCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class MacroLanguage : public testing::TestWithParam<TMacroCase> {};

TEST_P(MacroLanguage, TextExpandsToItsSendsAndPauses)
{
    EXPECT_EQ(ExpandMacro(GetParam().Text), GetParam().Steps);
}

// Spells out binary content, including the zero bytes at which a QByteArray made from a plain
// literal would stop.
QByteArray Bytes(std::initializer_list<uint8_t> Values)
{
    QByteArray All;
    for (const uint8_t Value : Values)
        All.append(char(Value));
    return All;
}

// A pause lasts twice its digit: ~5 gives 10 ticks, ~9 gives 18. The send before a pause is kept
// even when empty, so ~3 alone gives two steps. An ampersand takes at most two hex digits: &FFF
// sends FF and then the letter F (46). A decoded byte is not read again as markup: &261 sends &1.
// In ~~2z the first tilde is plain text and the second starts the pause.
INSTANTIATE_TEST_SUITE_P(
    Cases, MacroLanguage,
    testing::Values(
        TMacroCase{"HexBytesThenAPauseThenText", "AB&0D&0A~5CD",
                   {SendStep(Bytes({0x41, 0x42, 0x0D, 0x0A})), PauseStep(10), SendStep("CD")}},
        TMacroCase{"TwoHexBytes", "&41&42", {SendStep("AB")}},
        TMacroCase{"OneDigitThenALetter", "&7G", {SendStep(Bytes({0x07, 0x47}))}},
        TMacroCase{"ThreeHexDigitsUseTwo", "&FFF", {SendStep(Bytes({0xFF, 0x46}))}},
        TMacroCase{"LoneZeroDigit", "&0", {SendStep(Bytes({0x00}))}},
        TMacroCase{"AmpersandBeforeANonDigit", "&G1", {SendStep(Bytes({0x26, 0x47, 0x31}))}},
        TMacroCase{"TrailingAmpersandIsSent", "100&", {SendStep("100&")}},
        TMacroCase{"TrailingTildeIsDropped", "50%~", {SendStep("50%")}},
        TMacroCase{"TildeBeforeZeroIsSent", "~0", {SendStep("~0")}},
        TMacroCase{"PauseAtTheEndSendsNothingAfter", "x~9", {SendStep("x"), PauseStep(18)}},
        TMacroCase{"PauseAlone", "~3", {SendStep(""), PauseStep(6)}},
        TMacroCase{"LoneAmpersand", "&", {SendStep("&")}},
        TMacroCase{"LoneTilde", "~", {}},
        TMacroCase{"OneDigitThenPunctuation", "a&9;b", {SendStep(Bytes({0x61, 0x09, 0x3B, 0x62}))}},
        TMacroCase{"OneDigitAtTheEnd", "a&c", {SendStep(Bytes({0x61, 0x0C}))}},
        TMacroCase{"LowerCaseDigits", "&ff&0a&Bc", {SendStep(Bytes({0xFF, 0x0A, 0xBC}))}},
        TMacroCase{"TildeBeforeALetter", "~a", {SendStep("~a")}},
        TMacroCase{"PauseFirst", "~1ok", {SendStep(""), PauseStep(2), SendStep("ok")}},
        TMacroCase{"ZeroByteOfTwoDigits", "a&00b", {SendStep(QByteArray("a\0b", 3))}},
        TMacroCase{"DoubleTildeBeforeADigit", "~~2z", {SendStep("~"), PauseStep(4), SendStep("z")}},
        TMacroCase{"DoubleTildeAtTheEnd", "~~", {SendStep("~")}},
        TMacroCase{"PausesBackToBack", "~1~2", {SendStep(""), PauseStep(2), SendStep(""), PauseStep(4)}},
        TMacroCase{"AmpersandBeforeATilde", "&~1", {SendStep("&"), PauseStep(2)}},
        TMacroCase{"EncodedAmpersandBeforeADigit", "&261", {SendStep("&1")}},
        TMacroCase{"HighBytesPassUnchanged", Bytes({0xB9, 0x7E, 0x9C}), {SendStep(Bytes({0xB9, 0x7E, 0x9C}))}},
        TMacroCase{"EmptyText", "", {}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

struct THexCase {
    QByteArray Text;
    uint8_t Value;
};

void PrintTo(const THexCase& Case, std::ostream* Out)
{
    *Out << '"' << Case.Text.toStdString() << '"';
}

class HexToByteTest : public testing::TestWithParam<THexCase> {};

TEST_P(HexToByteTest, TextGivesItsByte)
{
    EXPECT_EQ(HexToByte(GetParam().Text), GetParam().Value);
}

// A character that is no hex digit counts as zero in its place: 1G is 1 * 16 + 0 = 0x10. Empty
// text and three digits both give 0, so a result of 0 does not tell a real zero from unusable
// text.
INSTANTIATE_TEST_SUITE_P(Cases, HexToByteTest,
                         testing::Values(THexCase{"0", 0}, THexCase{"9", 9}, THexCase{"F", 15},
                                         THexCase{"a", 10}, THexCase{"00", 0},
                                         THexCase{"7f", 0x7F}, THexCase{"FF", 0xFF},
                                         THexCase{"aB", 0xAB}, THexCase{"G", 0},
                                         THexCase{"1G", 0x10}, THexCase{"", 0},
                                         THexCase{"123", 0}));

TEST(HexDigitValue, DigitsAndLettersOfBothCasesAndNothingElse)
{
    const QByteArray Digits = "0123456789ABCDEFabcdef";
    // Runs parallel to Digits: the last six entries repeat 10 to 15 for the lower-case letters.
    const uint8_t Values[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 10, 11, 12, 13, 14, 15};
    for (int I = 0; I < Digits.size(); ++I)
        EXPECT_EQ(HexDigitValue(Digits[I]), Values[I]) << Digits[I];
    // Mostly the direct neighbours of the valid ranges, where an off-by-one comparison would show;
    // \xB9 is negative where char is signed.
    for (const char Other : {'G', 'g', '/', ':', '@', '`', ' ', '\0', '\xB9'})
        EXPECT_EQ(HexDigitValue(Other), 0) << int(Other);
}

} // namespace
