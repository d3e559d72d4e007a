// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Received blocks to samples: line endings, lines across blocks, the value formats, the series
// limit, overlong lines and the filters.
#include "plot/model/PlotModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <tuple>

namespace {

// Every sample as "name=value", a line's samples in series order, lines joined by " | ".
std::string Samples(const TPlotModel& Model)
{
    // The store keeps samples by series, so the lines have to be put together again: samples of
    // one line share its Position, which goes first in the tuple as the main sort key.
    std::vector<std::tuple<qint64, int, double>> All;
    const TSampleStore& Store = Model.Store();
    for (int S = 0; S < Store.SeriesCount(); ++S) {
        const TSeries& Series = Store.Series(S);
        for (qint64 I = Series.FirstIndex(); I < Series.EndIndex(); ++I)
            All.emplace_back(Series.At(I).Position, S, Series.At(I).Value);
    }
    // The value is left out of the comparison, since a NaN compares false with everything and
    // gives no order; position and series are enough to tell the samples apart.
    std::sort(All.begin(), All.end(), [](const auto& A, const auto& B) {
        return std::tie(std::get<0>(A), std::get<1>(A)) < std::tie(std::get<0>(B), std::get<1>(B));
    });
    QString Text;
    // No offset is negative, so -1 marks that nothing is written yet and no separator goes before
    // the first sample.
    qint64 Line = -1;
    for (const auto& [Position, Series, Value] : All) {
        if (Line >= 0)
            Text += Position == Line ? QStringLiteral(" ") : QStringLiteral(" | ");
        Line = Position;
        // Seventeen significant digits tell any two doubles apart, while 'g' drops trailing zeros,
        // so 4e2 is written as 400.
        Text += Model.Names()[Series] + QLatin1Char('=')
            + (std::isnan(Value) ? QStringLiteral("nan") : QString::number(Value, 'g', 17));
    }
    return Text.toStdString();
}

// One row of the table: the blocks are received in order, and the fields with defaults let a row
// name only the settings it changes.
struct TParseCase {
    const char* Name;
    std::vector<QByteArray> Blocks;
    std::string Expected;
    // A line that yields no number or is too long counts once, and so does each value past the
    // series limit or under a label repeated on its line. Lines and values the filters turn away
    // do not count.
    qint64 Skipped = 0;
    bool LabelledOnly = false;
    QString Prefix;
    bool Utf8 = false;
};

// GoogleTest finds this by argument lookup and prints the case's name in a failure instead of the
// bytes of the struct.
void PrintTo(const TParseCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class PlotParser : public testing::TestWithParam<TParseCase> {};

TEST_P(PlotParser, GivesTheSamples)
{
    const TParseCase& Case = GetParam();
    TPlotModel Model;
    // All three settings are made before the first block, so they hold for the whole case.
    Model.Parser().SetLabelledOnly(Case.LabelledOnly);
    Model.Parser().SetPrefix(Case.Prefix);
    Model.SetUtf8(Case.Utf8);
    qint64 Position = 0;
    for (const QByteArray& Block : Case.Blocks) {
        Model.Receive(Block, 1000, Position);
        // The offsets must run on without a gap, or the model would drop the lines cut at the
        // block's edge. For "12.", "5,3", "\n" they are 0, 3 and 6.
        Position += Block.size();
    }
    EXPECT_EQ(Samples(Model), Case.Expected);
    EXPECT_EQ(Model.Skipped(), Case.Skipped);
}

// Each value equals its column number, so one stored in the wrong series shows up against
// Columns().
QByteArray Numbers(int Count)
{
    QByteArray Line;
    for (int I = 1; I <= Count; ++I)
        Line += QByteArray::number(I) + (I < Count ? "," : "\n");
    return Line;
}

// "1=1 2=2 ..." for the first Count columns.
std::string Columns(int Count)
{
    std::string Text;
    for (int I = 1; I <= Count; ++I)
        Text += (I > 1 ? " " : "") + std::to_string(I) + "=" + std::to_string(I);
    return Text;
}

// Bare numbers are named by their place among the bare ones, so "1.5 temp:3 4" puts 4 in series 2.
// Text such as "5V" takes no column, while nan does. ThirtyThirdSeries loses one value of 33 and
// two of 34, hence 3 skipped. LongestLineKept is 4095 spaces and a digit, 4096 bytes before the
// line end.
const TParseCase ParseCases[] = {
    {"Commas", {"12.5, -3, 4e2\n"}, "1=12.5 2=-3 3=400"},
    {"MixedSeparators", {"1;2\t3 4,5 ,; 6\n"}, "1=1 2=2 3=3 4=4 5=5 6=6"},
    {"Exponents", {"+1.5e-3 -2E2 .5 7. 1e+2\n"}, "1=0.0015 2=-200 3=0.5 4=7 5=100"},
    {"Labelled", {"temp:21.5 hum:40\n"}, "temp=21.5 hum=40"},
    {"LabelSpaceValue", {"temp: 21.5, hum: 40\n"}, "temp=21.5 hum=40"},
    {"LabelEquals", {"a=1;b=-2\n"}, "a=1 b=-2"},
    {"LabelsWithDigits", {"adc1:512 adc2=1023 x_2: 7\n"}, "adc1=512 adc2=1023 x_2=7"},
    // Series keep the order they first appeared in.
    {"LabelChangesOrder", {"a:1 b:2\nb:3 a:4\nc:5 a:6\n"}, "a=1 b=2 | a=4 b=3 | a=6 c=5"},
    {"DecimalCommaIsTwoValues", {"21,5\n"}, "1=21 2=5"},
    {"NanKeepsItsColumn", {"1,nan,3\nNaN,2,3\n"}, "1=1 2=nan 3=3 | 1=nan 2=2 3=3"},
    {"TextBesideNumbers", {"5V 3 ok 4\n"}, "1=3 2=4"},
    {"NotNumbersAfterNumbers", {"1,2,3e,-.,+-1,4\n"}, "1=1 2=2 3=4"},
    {"TimeOfDayIsNoLabel", {"12:30:45 t=5\n"}, "t=5"},
    {"LabelWithoutValue", {"a: b:3\n"}, "b=3"},
    {"NoNumber", {"hello\n1\n"}, "1=1", 1},
    {"OutOfRange", {"1e999\n"}, "", 1},
    {"BareAndLabelled", {"1.5 temp:3 4\n"}, "1=1.5 temp=3 2=4"},
    {"ThirtyThirdSeries", {Numbers(33), Numbers(34)}, Columns(32) + " | " + Columns(32), 3},
    {"LabelRepeatedOnALine", {"a:1 a:2\n"}, "a=1", 1},
    {"OverlongLine", {QByteArray(5000, '1') + "\n7\n"}, "1=7", 1},
    {"OverlongAcrossBlocks", {QByteArray(3000, '1'), QByteArray(3000, '2'), "\n7\n"}, "1=7", 1},
    {"LongestLineKept", {QByteArray(4095, ' ') + "8\n"}, "1=8"},
    {"LineAcrossBlocks", {"12.", "5,3", "\n"}, "1=12.5 2=3"},
    {"EndingsLfCrLfCr", {"1\n2\r\n3\r4\n\n\r\n5\n"}, "1=1 | 1=2 | 1=3 | 1=4 | 1=5"},
    {"CrLfAcrossBlocks", {"1\r", "\n2\r", "\n"}, "1=1 | 1=2"},
    {"LoneCrEndsBlock", {"1\r", "2\r"}, "1=1 | 1=2"},
    {"LabelledOnly", {"1,2\nboot 3\ntemp:4 5\n"}, "temp=4", 0, true},
    {"Prefix", {">1,2\nboot 3\n>a:4\nx>5\n"}, "1=1 2=2 | a=4", 0, false, QStringLiteral(">")},
    {"Windows1250Label", {"temp\xB9:1\n"}, "temp\xC4\x85=1"},
    {"Utf8Label", {"temp\xC4\x85:1\n"}, "temp\xC4\x85=1", 0, false, QString(), true},
    {"Utf8BytesReadAsWindows1250", {"temp\xC4\x85:1\n"}, "temp\xC3\x84\xE2\x80\xA6=1"},
    {"Utf8CharacterAcrossBlocks", {"temp\xC4", "\x85:1\n"}, "temp\xC4\x85=1", 0, false, QString(), true},
    {"Utf8Prefix", {"\xC2\xB5>1\n>2\n"}, "1=1", 0, false, QStringLiteral("µ>"), true},
};

// The name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Lines, PlotParser, testing::ValuesIn(ParseCases),
    [](const testing::TestParamInfo<TParseCase>& Info) { return std::string(Info.param.Name); });

// The screen's decoding may change while bytes come: lines parsed after the change are read the
// new way, so the same label keeps its series.
TEST(PlotParserSeries, NumbersReadAsFromCharsReadsThem)
{
    // Digits, a fraction and an exponent of every length around where a double stops being exact.
    std::mt19937 Random(11);
    // The parser and the vector serve every token, so the size check below also shows that values
    // of the call before do not pile up.
    TLineParser Parser;
    std::vector<TValue> Values;
    for (int N = 0; N < 200000; ++N) {
        std::string Token = Random() % 3 == 0 ? "-" : Random() % 5 == 0 ? "+" : "";
        const int Whole = int(Random() % 18);
        const int Fraction = int(Random() % 18);
        // A length of 0 still gives one digit, so these tokens do not start with a bare point.
        for (int D = 0; D < std::max(1, Whole); ++D)
            Token += char('0' + Random() % 10);
        if (Fraction > 0) {
            Token += '.';
            for (int D = 0; D < Fraction; ++D)
                Token += char('0' + Random() % 10);
        }
        // The exponent runs from -30 to 30; with at most 17 digits before the point the number
        // stays far inside a double's range.
        if (Random() % 2)
            Token += (Random() % 2 ? "e" : "E") + std::to_string(int(Random() % 61) - 30);
        ASSERT_EQ(Parser.Parse(Token.data(), int(Token.size()), Values), 0) << Token;
        ASSERT_EQ(Values.size(), 1u) << Token;
        // std::from_chars accepts a leading minus but no plus, so the plus is stepped over.
        const char* Begin = Token.data() + (Token[0] == '+' ? 1 : 0);
        double Expected = 0;
        std::from_chars(Begin, Token.data() + Token.size(), Expected);
        // Comparing the bytes catches a difference in the last bit and tells -0 from 0, which ==
        // would not.
        EXPECT_EQ(std::memcmp(&Values[0].Value, &Expected, sizeof Expected), 0) << Token;
    }
}

// The byte B9 in Windows-1250 and the pair C4 85 in UTF-8 are the same letter, so all three lines
// must land in one series.
TEST(PlotParserSeries, Utf8SwitchTakesTheLinesAfterIt)
{
    TPlotModel Model;
    Model.Receive("a\xB9:1\n", 1000, 0);
    Model.SetUtf8(true);
    Model.Receive("a\xC4\x85:2\n", 1000, 5);
    Model.SetUtf8(false);
    Model.Receive("a\xB9:3\n", 1000, 11);
    EXPECT_EQ(Samples(Model), "a\xC4\x85=1 | a\xC4\x85=2 | a\xC4\x85=3");
    EXPECT_EQ(Model.Store().SeriesCount(), 1);
}

TEST(PlotParserSeries, ThirtyTwoSeriesAtMost)
{
    TPlotModel Model;
    // The numbers take all 32 series and lose the 33rd value; a and b then find no room, which
    // makes 3 skipped.
    Model.Receive(Numbers(33) + "a:1 b:2\n", 0, 0);
    ASSERT_EQ(Model.Names().size(), TLineParser::MaxSeries);
    EXPECT_EQ(Model.Names().back(), QStringLiteral("32"));
    EXPECT_EQ(Model.Store().SeriesCount(), 32);
    EXPECT_EQ(Model.Store().Series(31).Size(), 1);
    EXPECT_EQ(Model.Skipped(), 3);
}

// A sample carries the time of the block that held its line's first byte and that byte's offset.
TEST(PlotParserSeries, TimeAndPositionOfTheFirstByte)
{
    TPlotModel Model;
    Model.Receive("1\r\n2", 100, 0);
    Model.Receive("3\n4\n", 200, 4);
    Model.Receive("5", 300, 8);
    Model.Receive("\n", 400, 9);
    const TSeries& Series = Model.Store().Series(0);
    ASSERT_EQ(Series.Size(), 4);
    // The 2 comes at time 100 and offset 3, the 3 only at time 200, so the line is {23, 100, 3}.
    // The 5 likewise keeps 300, though its line end comes at 400.
    const TSample Expected[] = {{1, 100, 0}, {23, 100, 3}, {4, 200, 6}, {5, 300, 8}};
    for (int I = 0; I < 4; ++I) {
        EXPECT_EQ(Series.At(I).Value, Expected[I].Value) << I;
        EXPECT_EQ(Series.At(I).Time, Expected[I].Time) << I;
        EXPECT_EQ(Series.At(I).Position, Expected[I].Position) << I;
    }
}

// Blocks missed (the plot not listening) cut the lines on both sides of the gap: neither is read.
TEST(PlotParserSeries, AGapInTheStreamDropsTheCutLines)
{
    TPlotModel Model;
    Model.Receive("1\n12", 0, 0);
    // The first block ends at offset 4, so the jump to 100 shows a gap: 12 and 5 must not join
    // into 125, and 5 alone may be the tail of a longer number.
    Model.Receive("5\n6\n", 0, 100);
    EXPECT_EQ(Samples(Model), "1=1 | 1=6");
    TPlotModel Late;
    // A first block that does not begin at offset 0 is treated as cut too: 99 is dropped, and 7
    // starts at 5000 + 3.
    Late.Receive("99\n7\n", 0, 5000);
    EXPECT_EQ(Samples(Late), "1=7");
    EXPECT_EQ(Late.Store().Series(0).At(0).Position, 5003);
}

TEST(PlotParserSeries, ClearDropsSamplesSeriesAndCountButNotTheLineBegun)
{
    TPlotModel Model;
    // Eight bytes: x is skipped, a:1 makes a series and "b:" is left unfinished, so the block
    // after Clear() goes on at offset 8 and completes b:2.
    Model.Receive("x\na:1\nb:", 0, 0);
    Model.Clear();
    EXPECT_EQ(Model.Store().Samples(), 0);
    EXPECT_TRUE(Model.Names().isEmpty());
    EXPECT_EQ(Model.Skipped(), 0);
    Model.Receive("2\n", 0, 8);
    EXPECT_EQ(Samples(Model), "b=2");
}

} // namespace
