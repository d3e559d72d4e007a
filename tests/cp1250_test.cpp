/*
 * Checks the conversion between Qt characters and single code page 1250 bytes in both directions,
 * including what becomes of characters and bytes that have no counterpart.
 */
#include "platform/Cp1250.h"

#include <gtest/gtest.h>

TEST(Cp1250, PolishKeyNamesHaveTheirStoredBytes)
{
    EXPECT_EQ(ToAnsi(QStringLiteral("Szybkość")), QByteArray("\x53\x7A\x79\x62\x6B\x6F\x9C\xE6"));
    EXPECT_EQ(ToAnsi(QStringLiteral("Bitów")), QByteArray("\x42\x69\x74\xF3\x77"));
    EXPECT_EQ(ToAnsi(QStringLiteral("Parzystość")),
              QByteArray("\x50\x61\x72\x7A\x79\x73\x74\x6F\x9C\xE6"));
}

TEST(Cp1250, EveryDefinedByteSurvivesARoundTrip)
{
    for (int B = 0; B < 256; ++B) {
        const QChar C = AnsiChar(static_cast<unsigned char>(B));
        // Undefined bytes such as 0x81 come back as the replacement character, which has no byte
        // to return to.
        if (C == QChar(QChar::ReplacementCharacter))
            continue;
        EXPECT_EQ(AnsiByte(C), B) << B;
    }
}

TEST(Cp1250, CharactersOutsideTheCodePageBecomeQuestionMarks)
{
    EXPECT_EQ(AnsiByte(QChar(0x4E2D)), -1);
    EXPECT_EQ(ToAnsi(QStringLiteral("a\u4E2Db")), QByteArray("a?b"));
    EXPECT_EQ(AnsiChar(0x81), QChar(QChar::ReplacementCharacter));
}
