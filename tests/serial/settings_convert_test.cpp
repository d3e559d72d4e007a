// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/SettingsConvert.h"

#include <gtest/gtest.h>
#include <climits>
#include <tuple>

namespace {

// Pins down how plain text and numbers become serial port settings: port number, baud rate, data
// bits, parity, stop bits and buffer size. Nearly all of it is table-driven: a row pairs an input
// with its expected result, and the test body makes one call per row. Unrecognised input is not an
// error but yields a fallback, which the caller passes for baud rate, data bits and parity and
// which is fixed for port number and stop bits. The tests share no state, so their order does not
// matter.
class PortNumber : public ::testing::TestWithParam<std::tuple<const char*, int>> {};

TEST_P(PortNumber, IsTheLastDigitOfTheName)
{
    EXPECT_EQ(PortNumberFromName(QString::fromUtf8(std::get<0>(GetParam()))), std::get<1>(GetParam()));
}

// A single digit is taken, so "Com12" gives 2 and not 12. Text without a digit gives 1, while
// "Com0" gives 0: a result of 0 is a real value, not a sign of failure.
INSTANTIATE_TEST_SUITE_P(Names, PortNumber,
                         ::testing::Values(std::make_tuple("Com1", 1), std::make_tuple("Com8", 8),
                                           std::make_tuple("Com0", 0), std::make_tuple("Com9", 9),
                                           std::make_tuple("Com12", 2), std::make_tuple("/dev/ttyUSB3", 3),
                                           std::make_tuple("", 1), std::make_tuple("Com", 1),
                                           std::make_tuple("Com1 ", 1), std::make_tuple("Com\u0663", 1)));

class BaudRate : public ::testing::TestWithParam<std::tuple<int, TBaudrate>> {};

TEST_P(BaudRate, RecognisesTheRatesFrom110Up)
{
    // The fallback br2400 differs from the expected rate of every recognised row, so those rows
    // cannot pass by falling back.
    EXPECT_EQ(BaudRateFromValue(std::get<0>(GetParam()), br2400), std::get<1>(GetParam()));
}

// 50 and 100 lie below 110, the lowest rate recognised here, and fall back just as 12345 does. The
// sign counts too: -9600 is not taken for 9600.
INSTANTIATE_TEST_SUITE_P(
    Values, BaudRate,
    ::testing::Values(std::make_tuple(50, br2400), std::make_tuple(100, br2400), std::make_tuple(110, br110),
                      std::make_tuple(150, br150), std::make_tuple(9600, br9600),
                      std::make_tuple(14400, br14400), std::make_tuple(56000, br56000),
                      std::make_tuple(128000, br128000), std::make_tuple(256000, br256000),
                      std::make_tuple(12345, br2400), std::make_tuple(0, br2400), std::make_tuple(-9600, br2400),
                      std::make_tuple(INT_MIN, br2400), std::make_tuple(INT_MAX, br2400)));

TEST(BaudRateDefault, IsTheCallersRate)
{
    // The same two inputs as in the table with other fallbacks show that the result follows the
    // argument. br50 comes back as given, although the number 50 is not recognised as a rate.
    EXPECT_EQ(BaudRateFromValue(50, br19200), br19200);
    EXPECT_EQ(BaudRateFromValue(12345, br50), br50);
}

class DataBits : public ::testing::TestWithParam<std::tuple<int, TDatabits>> {};

TEST_P(DataBits, RecognisesFourToEight)
{
    EXPECT_EQ(DataBitsFromValue(std::get<0>(GetParam()), da8), std::get<1>(GetParam()));
}

// 263 is 256 + 7: cut to eight bits it would become 7 and give da7, so the row demands that the
// whole int is compared.
INSTANTIATE_TEST_SUITE_P(Values, DataBits,
                         ::testing::Values(std::make_tuple(4, da4), std::make_tuple(5, da5),
                                           std::make_tuple(6, da6), std::make_tuple(7, da7),
                                           std::make_tuple(8, da8), std::make_tuple(3, da8),
                                           std::make_tuple(9, da8), std::make_tuple(0, da8),
                                           std::make_tuple(-7, da8), std::make_tuple(263, da8)));

class Parity : public ::testing::TestWithParam<std::tuple<char, TParity>> {};

TEST_P(Parity, TakesTheLetterInEitherCase)
{
    EXPECT_EQ(ParityFromLetter(std::get<0>(GetParam()), paOdd), std::get<1>(GetParam()));
}

// '\xCA' lies outside ASCII and is negative where char is signed; like the digit, the space and
// the zero character it must end in the fallback paOdd.
INSTANTIATE_TEST_SUITE_P(Letters, Parity,
                         ::testing::Values(std::make_tuple('N', paNone), std::make_tuple('n', paNone),
                                           std::make_tuple('O', paOdd), std::make_tuple('o', paOdd),
                                           std::make_tuple('E', paEven), std::make_tuple('e', paEven),
                                           std::make_tuple('M', paMark), std::make_tuple('m', paMark),
                                           std::make_tuple('S', paSpace), std::make_tuple('s', paSpace),
                                           std::make_tuple('x', paOdd), std::make_tuple('1', paOdd),
                                           std::make_tuple(' ', paOdd), std::make_tuple('\0', paOdd),
                                           std::make_tuple('\xCA', paOdd)));

class StopBits : public ::testing::TestWithParam<std::tuple<const char*, TStopbits>> {};

TEST_P(StopBits, ComparesTheWholeText)
{
    EXPECT_EQ(StopBitsFromText(QByteArray(std::get<0>(GetParam()))), std::get<1>(GetParam()));
}

// Comma and point are both accepted in one and a half, but nothing is parsed as a number: "1,50"
// and "2.0" equal none of the known texts and give sb10.
INSTANTIATE_TEST_SUITE_P(Texts, StopBits,
                         ::testing::Values(std::make_tuple("1", sb10), std::make_tuple("1,5", sb15),
                                           std::make_tuple("1.5", sb15), std::make_tuple("2", sb20),
                                           std::make_tuple("3", sb10), std::make_tuple("", sb10),
                                           std::make_tuple("1,50", sb10), std::make_tuple("1;5", sb10),
                                           std::make_tuple("2.0", sb10), std::make_tuple("15", sb10)));

class BufSize : public ::testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(BufSize, IsTakenOnlyWithinItsBounds)
{
    EXPECT_EQ(BufSizeAccepted(std::get<0>(GetParam())), std::get<1>(GetParam()));
}

// Both ends of the range 1 to MaxBufSize are accepted and their neighbours 0 and MaxBufSize + 1
// refused. The INT_MAX row also requires the maximum to stay below INT_MAX.
INSTANTIATE_TEST_SUITE_P(Sizes, BufSize,
                         ::testing::Values(std::make_tuple(1, true), std::make_tuple(4096, true),
                                           std::make_tuple(65536, true), std::make_tuple(MaxBufSize, true),
                                           std::make_tuple(0, false), std::make_tuple(-1, false),
                                           std::make_tuple(INT_MIN, false),
                                           std::make_tuple(MaxBufSize + 1, false),
                                           std::make_tuple(INT_MAX, false)));

} // namespace
