// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The RFC 2217 device's reading of a stream, over a socket pair: line bytes undoubled however the
// stream is cut, telnet's own bytes taken out, subnegotiations bounded, and seeded random streams
// survived with the device's memory within its bounds.
#include "serial/net/ComPortOption.h"
#include "serial/net/Rfc2217Device.h"

#include <QByteArray>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <random>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The device on one end of a socket pair, the test on the other.
class TelnetStream : public testing::Test {
protected:
    void SetUp() override
    {
        int Pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, Pair), 0);
        Far = Pair[1];
        TTermSettings Settings;
        Settings.Speed = 9600;
        Device = std::make_unique<TRfc2217Device>(Pair[0], Settings);
    }
    void TearDown() override
    {
        Device.reset();
        close(Far);
    }
    // Sends Bytes from the far end in pieces of Piece and reads all the device gives, as the
    // event thread would: until a read finds nothing, after each piece. False where the device
    // reported the connection broken.
    bool Feed(const QByteArray& Bytes, int Piece, QByteArray& Got)
    {
        for (qsizetype At = 0; At < Bytes.size(); At += Piece) {
            const QByteArray Part = Bytes.mid(At, Piece);
            qsizetype Sent = 0;
            while (Sent < Part.size()) {
                const ssize_t N = send(Far, Part.constData() + Sent, size_t(Part.size() - Sent), MSG_NOSIGNAL);
                if (N > 0)
                    Sent += N;
                else if (!ReadAll(Got))
                    return false;
                DrainFar();
            }
            if (!ReadAll(Got))
                return false;
            DrainFar();
        }
        return true;
    }
    bool ReadAll(QByteArray& Got)
    {
        char Buffer[512];
        for (;;) {
            const ssize_t N = Device->Receive(Buffer, sizeof Buffer);
            if (N > 0) {
                EXPECT_LE(size_t(N), sizeof Buffer);
                Got.append(Buffer, N);
                continue;
            }
            return N < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
    }
    // What the device sent back (its answers to negotiation), read and dropped.
    void DrainFar()
    {
        char Buffer[4096];
        while (recv(Far, Buffer, sizeof Buffer, MSG_DONTWAIT) > 0) {
        }
        Device->Flush();
    }

    int Far = -1;
    std::unique_ptr<TRfc2217Device> Device;
};

struct TStreamCase {
    const char* Name;
    QByteArray Stream;
    QByteArray Line;
};

class TelnetStreamCase : public TelnetStream, public testing::WithParamInterface<TStreamCase> {};

const QByteArray Iac("\xff", 1);

TEST_P(TelnetStreamCase, YieldsTheLineBytesWhateverThePieces)
{
    for (int Piece : {1, 2, 3, 7, 4096}) {
        SetUp();
        QByteArray Got;
        ASSERT_TRUE(Feed(GetParam().Stream, Piece, Got)) << GetParam().Name << " piece " << Piece;
        EXPECT_EQ(Got.toHex(), GetParam().Line.toHex()) << GetParam().Name << " piece " << Piece;
        TearDown();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, TelnetStreamCase,
    testing::Values(TStreamCase{"plain", "hello", "hello"},
                    TStreamCase{"doubled IAC", "a" + Iac + Iac + "b", "a" + Iac + "b"},
                    TStreamCase{"negotiation between bytes", QByteArray::fromHex("61fffb0062fffd2c63"), "abc"},
                    TStreamCase{"unknown option refused, bytes kept", "x\xff\xfb\x99y\xff\xfd\x18z", "xyz"},
                    TStreamCase{"modem state subnegotiation", "1\xff\xfa\x2c\x6b\x11\xff\xf0" "2", "12"},
                    TStreamCase{"IAC doubled inside a subnegotiation", QByteArray::fromHex("31fffa2c650000ffffff0032"), "12"},
                    TStreamCase{"unknown subnegotiation ignored", "p\xff\xfa\x77junk\xff\xf0q", "pq"},
                    TStreamCase{"no-operation and go-ahead dropped", "m\xff\xf1n\xff\xf9o", "mno"}),
    [](const testing::TestParamInfo<TStreamCase>& Info) {
        QByteArray Name = Info.param.Name;
        Name.replace(' ', '_').replace('-', '_').replace(',', '_');
        return std::string(Name.constData());
    });

TEST_F(TelnetStream, ModemStateBecomesLinesAndCounters)
{
    QByteArray Got;
    ASSERT_TRUE(Feed(QByteArray("\xff\xfa\x2c\x6b\x31\xff\xf0", 7), 4096, Got));
    EXPECT_TRUE(Got.isEmpty());
    const int Lines = Device->ModemLines().value();
    EXPECT_TRUE(Lines & TIOCM_CTS);
    EXPECT_TRUE(Lines & TIOCM_DSR);
    EXPECT_FALSE(Lines & TIOCM_CD);
    EXPECT_EQ(Device->Counters().value().Cts, 1u);
}

TEST_F(TelnetStream, UnterminatedSubnegotiationIsBoundedAndTheStreamGoesOn)
{
    // A subnegotiation that never ends swallows what follows, up to the library's bound; after
    // its end the line bytes come through again.
    QByteArray Stream("\xff\xfa\x2c\x6b", 4);
    Stream += QByteArray(64 * 1024, 'z');
    Stream += QByteArray("\xff\xf0" "after", 7);
    QByteArray Got;
    ASSERT_TRUE(Feed(Stream, 1000, Got));
    EXPECT_TRUE(Got.endsWith("after"));
    EXPECT_LT(Device->OutQueue().value(), TRfc2217Device::HeldBound);
}

struct TTakeCase {
    const char* Name;
    QByteArray Payload;
    bool Taken;
};

class ComPortAnswers : public testing::TestWithParam<TTakeCase> {};

TEST_P(ComPortAnswers, TakeOnlyWellFormedOnes)
{
    TComPortState State;
    EXPECT_EQ(State.Take(GetParam().Payload.constData(), size_t(GetParam().Payload.size())), GetParam().Taken)
        << GetParam().Name;
}

INSTANTIATE_TEST_SUITE_P(Table, ComPortAnswers,
                         testing::Values(TTakeCase{"baud", QByteArray::fromHex("650001c200"), true},
                                         TTakeCase{"short baud", QByteArray::fromHex("6500c2"), false},
                                         TTakeCase{"data size 9", QByteArray::fromHex("6609"), false},
                                         TTakeCase{"parity 6", QByteArray::fromHex("6706"), false},
                                         TTakeCase{"stop size 2", QByteArray::fromHex("6802"), true},
                                         TTakeCase{"suspend", QByteArray::fromHex("6c"), true},
                                         TTakeCase{"resume with a value", QByteArray::fromHex("6d00"), false},
                                         TTakeCase{"client command", QByteArray::fromHex("0109"), false},
                                         TTakeCase{"unknown answer", QByteArray::fromHex("7f00"), false},
                                         TTakeCase{"empty", QByteArray(), false}));

TEST(ComPortState, RefusedNamesOnlyWhatTheServerAnsweredOtherwise)
{
    TComPortState State;
    TTermSettings Wanted;
    Wanted.Speed = 115200;
    Wanted.Cflag = CS8;
    EXPECT_EQ(State.Commands(Wanted, true).size(), 5);
    const QByteArray Baud = QByteArray::fromHex("6500002580");
    ASSERT_TRUE(State.Take(Baud.constData(), size_t(Baud.size())));
    EXPECT_EQ(State.Refused(), QStringList{QStringLiteral("szybkość")});
    EXPECT_EQ(State.Line().Baud, 9600u);
    EXPECT_FALSE(State.Answered());
    // Only the change goes out again.
    Wanted.Cflag = CS7;
    const QList<QByteArray> Changed = State.Commands(Wanted, false);
    ASSERT_EQ(Changed.size(), 1);
    EXPECT_EQ(Changed[0].toHex(), QByteArray("0207"));
}

class RandomStream : public TelnetStream, public testing::WithParamInterface<uint32_t> {};

// Seeded streams biased to telnet's own bytes: the device never gives more than it was asked
// for, never holds more than its bound, and either reads on or says the stream is broken.
TEST_P(RandomStream, IsSurvivedWithinBounds)
{
    std::mt19937 Random(GetParam());
    const char Special[] = {'\xff', '\xfa', '\xf0', '\xfb', '\xfc', '\xfd', '\xfe', '\x2c', '\x6b', '\x65', '\x00'};
    QByteArray Stream;
    for (int I = 0; I < (1 << 20); ++I) {
        const uint32_t Pick = Random();
        Stream.append((Pick & 1) ? Special[(Pick >> 1) % sizeof Special] : char(Pick >> 8));
    }
    QByteArray Got;
    const bool Survived = Feed(Stream, int(1 + Random() % 3000), Got);
    EXPECT_LE(Got.size(), Stream.size());
    EXPECT_LT(Device->OutQueue().value_or(0), TRfc2217Device::HeldBound + 1024 * 1024);
    if (!Survived) {
        // Broken for good: every later call says so.
        char Byte;
        EXPECT_EQ(Device->Receive(&Byte, 1), -1);
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomStream, testing::Range(1u, 21u));

} // namespace
