// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The packets of XMODEM and YMODEM and the names a far end may give.
#include "session/XmodemPacket.h"

#include <gtest/gtest.h>

namespace {

using namespace Xmodem;

// The expected CRC is the well-known check value of the digits 1 to 9 for the XMODEM variant, so
// another polynomial or start value would show here.
TEST(XmodemPacket, CrcAndSumOfAKnownText)
{
    EXPECT_EQ(Crc16("123456789", 9), 0x31C3);
    // 1 + 255 + 2 is 258, and eight bits keep 2 of it: the carry is dropped.
    EXPECT_EQ(Sum("\x01\xFF\x02", 3), 2);
}

TEST(XmodemPacket, APacketParsesBackAndADamagedOneDoesNot)
{
    for (const bool Crc : {false, true})
        for (const bool Long : {false, true}) {
            // A failure shows 0 to 3: CRC counts two, the long block one.
            SCOPED_TRACE(Crc * 2 + Long);
            // The qualifier is needed, as the variable being declared already hides the function
            // of the same name.
            const QByteArray Packet = Xmodem::Packet(255, "abc", Crc, Long);
            // Three bytes stand before the data, and one byte of sum or two of CRC after it.
            EXPECT_EQ(Packet.size(), (Long ? LongBlock : ShortBlock) + (Crc ? 5 : 4));
            // One byte short is not yet damage, so a reader can tell when to wait for more.
            EXPECT_EQ(Parse(Packet.left(Packet.size() - 1), Crc).State, TParsed::Incomplete);
            const TParsed Good = Parse(Packet + "rest", Crc);
            ASSERT_EQ(Good.State, TParsed::Good);
            // The length leaves out the trailing bytes, which may belong to what comes next.
            EXPECT_EQ(Good.Length, Packet.size());
            EXPECT_EQ(Good.Number, 255);
            // Parse hands back the padding too; it does not shorten the data to the three bytes
            // given.
            EXPECT_EQ(Good.Data, QByteArray("abc") + QByteArray((Long ? LongBlock : ShortBlock) - 3, Pad));
            // One flipped bit is tried in both number bytes, in the padding behind the text and in
            // the last check byte.
            for (const int At : {1, 2, 10, int(Packet.size()) - 1}) {
                QByteArray Damaged = Packet;
                Damaged[At] = char(Damaged[At] ^ 0x20);
                EXPECT_EQ(Parse(Damaged, Crc).State, TParsed::Bad) << At;
            }
        }
}

TEST(XmodemPacket, HeaderCarriesNameAndSize)
{
    const THeader Header = ParseHeader(HeaderData("name.bin", 300000, 0x5F5E100) + QByteArray(40, '\0'));
    EXPECT_EQ(Header.Name, QByteArray("name.bin"));
    EXPECT_EQ(Header.Size, 300000);
    // A header without a size gives -1, which keeps an unknown size apart from an empty file.
    EXPECT_EQ(ParseHeader(QByteArray("x\0", 2) + QByteArray(10, '\0')).Size, -1);
    EXPECT_TRUE(ParseHeader(QByteArray(128, '\0')).Name.isEmpty());
}

struct TNameCase {
    const char* Given;
    // Empty when the name is refused.
    const char* Saved;
};

class FarEndName : public testing::TestWithParam<TNameCase> {};

TEST_P(FarEndName, OnlyAPlainLastComponentIsUsed)
{
    EXPECT_EQ(SafeName(GetParam().Given), QByteArray(GetParam().Saved));
}

// A parent step refuses the name even in the middle, so "a/../f" is not cut down to "f", while
// "dir/sub/f.c" is cut to "f.c". Bytes of UTF-8 letters pass; control characters do not.
INSTANTIATE_TEST_SUITE_P(Names, FarEndName,
                         testing::Values(TNameCase{"plain.txt", "plain.txt"}, TNameCase{"dir/sub/f.c", "f.c"},
                                         TNameCase{"z\xC5\xBC\xC3\xB3\xC5\x82w", "z\xC5\xBC\xC3\xB3\xC5\x82w"},
                                         TNameCase{"../f", ""}, TNameCase{"a/../f", ""}, TNameCase{"/etc/f", ""},
                                         TNameCase{"..", ""}, TNameCase{".", ""}, TNameCase{"dir/", ""},
                                         TNameCase{"a\nb", ""}, TNameCase{"a\x7F", ""}, TNameCase{"", ""}));

} // namespace
