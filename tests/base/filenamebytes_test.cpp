// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/FileNameBytes.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// Turns file names given as raw bytes into a QString and back and demands the same bytes, because
// a name on disk need not be valid UTF-8. Chosen cases run through one parameterised test, which
// also compares the string with Qt's own reading; a second test goes through the two-byte names
// and random longer ones.
struct TNameCase {
    const char* Name;
    QByteArray Bytes;
    bool Utf8; // valid UTF-8, which must read as Qt reads it
};

class NameBytes : public testing::TestWithParam<TNameCase> {};

TEST_P(NameBytes, ComeBackExactly)
{
    const QString Name = FileNameFromBytes(GetParam().Bytes);
    EXPECT_EQ(FileNameBytes(Name), GetParam().Bytes);
    // For invalid UTF-8, fromUtf8 puts in replacement characters, which lose the byte, so the name
    // has to differ from that reading.
    if (GetParam().Utf8)
        EXPECT_EQ(Name, QString::fromUtf8(GetParam().Bytes));
    else
        EXPECT_NE(Name, QString::fromUtf8(GetParam().Bytes));
}

// The letter d is written \x64 after a hex escape, since a plain d would be taken as one more
// digit of it.
INSTANTIATE_TEST_SUITE_P(
    Cases, NameBytes,
    testing::Values(TNameCase{"Ascii", "/tmp/odbior.log", true},
                    TNameCase{"PolishUtf8", "/tmp/odbi\xC3\xB3r \xC5\x81\xC3\xB3\x64\xC5\xBA.log", true},
                    TNameCase{"FourByteCharacter", "/tmp/\xF0\x9F\x93\x9F.log", true},
                    TNameCase{"Windows1250", "/tmp/odbi\xF3r \xA3\xF3\x64\x9F.log", false},
                    TNameCase{"LoneContinuation", "/tmp/\x80\xBF", false},
                    TNameCase{"CutSequenceAtTheEnd", "/tmp/a\xC5", false},
                    TNameCase{"CutSequenceBeforeAscii", "/tmp/\xE2\x82x", false},
                    TNameCase{"Overlong", "/tmp/\xC0\xAF", false},
                    TNameCase{"EncodedSurrogate", "/tmp/\xED\xA0\x80", false},
                    TNameCase{"BeyondUnicode", "/tmp/\xF4\x90\x80\x80", false},
                    TNameCase{"EscapeAfterAPair", "/tmp/\xF0\x9F\x93\x9F\xB3", false}),
    [](const testing::TestParamInfo<TNameCase>& Info) { return std::string(Info.param.Name); });

TEST(NameBytesAll, EveryTwoByteNameAndRandomNamesComeBackExactly)
{
    // Both loops start at 1 because a file name cannot hold a zero byte.
    for (int First = 1; First < 256; ++First) {
        for (int Second = 1; Second < 256; ++Second) {
            const QByteArray Bytes{char(First), char(Second)};
            ASSERT_EQ(FileNameBytes(FileNameFromBytes(Bytes)), Bytes) << First << ' ' << Second;
        }
    }
    // The fixed seed gives the same names in each run, so a failure can be repeated.
    QRandomGenerator Random(11);
    for (int Round = 0; Round < 20000; ++Round) {
        // The upper bound is exclusive: lengths run from 1 to 11.
        QByteArray Bytes(int(Random.bounded(1, 12)), Qt::Uninitialized);
        for (char& B : Bytes)
            B = char(Random.bounded(1, 256));
        ASSERT_EQ(FileNameBytes(FileNameFromBytes(Bytes)), Bytes) << Bytes.toHex().constData();
    }
}

} // namespace
