// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/Cp1250.h"

#include <gtest/gtest.h>

// Converts text to Windows-1250 bytes and back and compares both directions: whole Polish words,
// the full range of 256 bytes, the bytes without a letter, and characters that have no byte.
TEST(Cp1250, PolishKeyNamesHaveTheirStoredBytes)
{
    EXPECT_EQ(ToAnsi(QStringLiteral("Szybkość")), QByteArray("\x53\x7A\x79\x62\x6B\x6F\x9C\xE6"));
    EXPECT_EQ(ToAnsi(QStringLiteral("Bitów")), QByteArray("\x42\x69\x74\xF3\x77"));
    EXPECT_EQ(ToAnsi(QStringLiteral("Parzystość")),
              QByteArray("\x50\x61\x72\x7A\x79\x73\x74\x6F\x9C\xE6"));
}

TEST(Cp1250, EveryByteHasACharacterOfItsOwnAndComesBack)
{
    QByteArray All;
    // The counter is an int because an unsigned char never reaches 256, and the loop would not
    // end.
    for (int B = 0; B < 256; ++B)
        All.append(char(B));
    const QString Text = FromAnsi(All);
    ASSERT_EQ(Text.size(), 256);
    EXPECT_FALSE(Text.contains(QChar(QChar::ReplacementCharacter)));
    EXPECT_EQ(ToAnsi(Text), All);
}

TEST(Cp1250, BytesTheCodePageLeavesUndefinedAreTheC1ControlsOfTheirValue)
{
    for (const unsigned char B : {0x81, 0x83, 0x88, 0x90, 0x98}) {
        EXPECT_EQ(AnsiChar(B), QChar(B)) << int(B);
        EXPECT_EQ(AnsiByte(QChar(B)), int(B)) << int(B);
    }
    // The other C1 controls have letters at their bytes, so they have no byte.
    EXPECT_EQ(AnsiByte(QChar(0x80)), -1);
    EXPECT_EQ(AnsiByte(QChar(0x9F)), -1);
    EXPECT_EQ(AnsiChar(0x80), QChar(0x20AC));
}

TEST(Cp1250, CharactersOutsideTheCodePageBecomeQuestionMarks)
{
    EXPECT_EQ(AnsiByte(QChar(0x4E2D)), -1);
    EXPECT_EQ(ToAnsi(QStringLiteral("a\u4E2Db")), QByteArray("a?b"));
}
