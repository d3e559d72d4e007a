// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The port on another machine, end to end through the component: raw TCP against an echo server,
// RFC 2217 against a scripted server (what a pty cannot show: data bits, parity, break, DTR and
// RTS, notifications, servers that refuse, keep silent or talk garbage) and against ser2net with
// a pty behind it (every byte value, rate, stop bits and flow control read back on the pty).
#include "base/SysResult.h"
#include "serial/CommEventThread.h"
#include "serial/CommInt.h"
#include "serial/net/NetConnect.h"
#include "serial/net/Rfc2217Device.h"
#include "support/CannotRun.h"
#include "support/CoreSupport.h"
#include "support/NetServers.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <arpa/inet.h>
#include <cerrno>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Drives TComm over real sockets: a port is opened by its address, and the test then polls until
// it has opened or a failure code has come. The shared fixture owns the port and notes what its
// callbacks report, so tests wait on those notes rather than expect results at once. Server
// settings and line states are checked both at the server's end and as the port reads them back.
// The closing test instead runs its own executable again in a separate network namespace, with a
// new port for each kind of failure.
QByteArray EveryByte(int Times = 1)
{
    QByteArray Bytes;
    // Each round adds 256 bytes, 0x00 to 0xFF, so 64 rounds make 16384. The 0xFF in each round is
    // telnet's IAC, which RFC 2217 has to double on the wire.
    for (int T = 0; T < Times; ++T)
        for (int B = 0; B < 256; ++B)
            Bytes.append(char(B));
    return Bytes;
}

// A port opened on an address, its received bytes gathered, its connection's outcome noted.
class NetPort : public testing::Test {
protected:
    void SetUp() override
    {
        Comm.NetConnector = MakeNetConnector(Limits);
        Comm.SetMonitorEvents({evRxChar, evCts, evDsr, evRlsd, evRing, evError, evBreak});
        Comm.OnRxChar = [this](QObject*, int) {
            TReceivedBlock Block;
            // Takes blocks until none is left, so one event may stand for several blocks.
            while (Comm.TakeReceived(Block))
                Received += Block.Bytes;
        };
        Comm.OnCts = [this](QObject*) { ++CtsEvents; };
        // Flags are gathered with OR, so a later error does not hide an earlier one.
        Comm.OnError = [this](QObject*, int Errors) { ErrorFlags |= Errors; };
        Comm.OnDeviceLost = [this](QObject*) { Lost = true; };
        QObject::connect(&Comm, &TCustomComm::ConnectFailed, [this](int Code) { Failure = Code; });
    }
    // Received and the counters are declared after Comm and so are destroyed before it; closing
    // here happens while the callbacks still have them to write to.
    void TearDown() override { Comm.Close(); }

    // Opens Address and waits for the outcome: true when the port opened.
    bool OpenOn(const QString& Address)
    {
        Comm.SetDeviceName(Address);
        Comm.Open();
        // Open must return with the attempt still under way; the outcome comes later, through the
        // event loop.
        EXPECT_TRUE(Comm.Connecting());
        // Zero means no failure yet. Failure is not cleared here, so a test that opens again after
        // a failed attempt must reset it first, or this wait ends at once.
        EXPECT_TRUE(WaitUntil([this] { return Comm.IsOpen() || Failure != 0; }, 15000));
        return Comm.IsOpen();
    }
    // The assertion leaves only this helper, not the test that called it; a short write is
    // recorded as a failure and the test runs on.
    void Send(const QByteArray& Bytes) { ASSERT_EQ(Comm.Write(Bytes.constData(), int(Bytes.size())), Bytes.size()); }
    // Waits for at least Size bytes, so surplus bytes do not stall it but show up when the caller
    // compares contents.
    bool ReceivedAll(int Size) { return WaitUntil([&] { return Received.size() >= Size; }, 10000); }
    TControlBlock State()
    {
        TControlBlock Block;
        EXPECT_TRUE(Comm.CommState(Block));
        return Block;
    }

    TConnectLimits Limits{5000, 500};
    TComm Comm;
    QByteArray Received;
    int Failure = 0;
    int CtsEvents = 0;
    int ErrorFlags = 0;
    bool Lost = false;
};

TEST_F(NetPort, RawTcpCarriesEveryByteBothWaysAndKeepsTheSettingsUnsent)
{
    TTcpEchoServer Echo;
    Comm.SetBaudRate(br115200);
    ASSERT_TRUE(OpenOn(LoopbackAddress("tcp", Echo.Port())));
    EXPECT_EQ(Comm.DevicePath(), LoopbackAddress("tcp", Echo.Port()));
    const QByteArray Bytes = EveryByte(64);
    Send(Bytes);
    ASSERT_TRUE(ReceivedAll(int(Bytes.size())));
    EXPECT_EQ(Received, Bytes);
    // Kept as set, read back as set: nothing to refuse them.
    EXPECT_EQ(State().BaudRate, 115200u);
    EXPECT_TRUE(Comm.RefusedSettings().isEmpty());
    // Raw TCP carries no modem lines, so the answer is no value at all; zero would read as all
    // lines being down.
    EXPECT_EQ(Comm.ModemLines(), std::nullopt);
}

TEST_F(NetPort, DroppedConnectionIsALostDevice)
{
    TTcpEchoServer Echo;
    ASSERT_TRUE(OpenOn(LoopbackAddress("tcp", Echo.Port())));
    // A TCP connection can complete in the listener's queue before the server accepts it, so the
    // test waits until there is a client to drop.
    ASSERT_TRUE(WaitUntil([&] { return Echo.HasClient(); }));
    Echo.Drop();
    EXPECT_TRUE(WaitUntil([&] { return Lost; }));
}

TEST_F(NetPort, NobodyListeningIsRefused)
{
    EXPECT_FALSE(OpenOn(LoopbackAddress("rfc2217", FreeLoopbackPort())));
    EXPECT_EQ(Failure, ECONNREFUSED);
    EXPECT_FALSE(Comm.Connecting());
}

TEST_F(NetPort, AnUnknownNameFailsAsSuch)
{
    // The .invalid domain is reserved and does not resolve. A failed lookup is reported as ENXIO,
    // apart from the codes for a host that was found but not reached.
    EXPECT_FALSE(OpenOn(QStringLiteral("tcp://no-such-host.invalid:4001")));
    EXPECT_EQ(Failure, ENXIO);
}

TEST_F(NetPort, CloseWhileConnectingCancelsAndNothingComesLater)
{
    TScriptedRfc2217Server Server(TScriptedRfc2217Server::Silent);
    bool Connected = false;
    QObject::connect(&Comm, &TCustomComm::Connected, [&] { Connected = true; });
    Comm.SetDeviceName(Server.Address());
    Comm.Open();
    ASSERT_TRUE(Comm.Connecting());
    // With the client known to the server, Close falls into the wait for option answers and not
    // into the TCP connect.
    ASSERT_TRUE(WaitUntil([&] { return Server.HasClient(); }));
    Comm.Close();
    EXPECT_FALSE(Comm.Connecting());
    // Past the silent server's wait, which would have opened the port.
    QTimer Past;
    bool Over = false;
    Past.singleShot(Limits.OptionsMs + 500, [&] { Over = true; });
    ASSERT_TRUE(WaitUntil([&] { return Over; }));
    EXPECT_FALSE(Connected);
    EXPECT_FALSE(Comm.IsOpen());
    // A cancelled attempt is not a failed one: no code may be reported.
    EXPECT_EQ(Failure, 0);
}

TEST_F(NetPort, Rfc2217EscapesEveryIacBothWays)
{
    TScriptedRfc2217Server Server(TScriptedRfc2217Server::Answering);
    ASSERT_TRUE(OpenOn(Server.Address()));
    // These 4096 bytes hold 16 IACs, so an escape missed in either direction changes the length or
    // the contents.
    const QByteArray Bytes = EveryByte(16);
    Send(Bytes);
    ASSERT_TRUE(WaitUntil([&] { return Server.Data().size() >= Bytes.size(); }));
    EXPECT_EQ(Server.Data(), Bytes);
    Server.SendData(Bytes);
    ASSERT_TRUE(ReceivedAll(int(Bytes.size())));
    EXPECT_EQ(Received, Bytes);
}

TEST_F(NetPort, FrameIsSentAtOpenAndOnEveryChange)
{
    TScriptedRfc2217Server Server(TScriptedRfc2217Server::Answering);
    Comm.SetBaudRate(br57600);
    Comm.SetDatabits(da7);
    Comm.SetParity(paEven);
    Comm.SetStopbits(sb20);
    ASSERT_TRUE(OpenOn(Server.Address()));
    // Checked without waiting, so the frame must have reached the server by the time the port
    // counts as open. The rate follows its command byte as four bytes, high byte first: 0000e100
    // is 57600.
    EXPECT_TRUE(Server.Got(QByteArray::fromHex("010000e100")));
    EXPECT_TRUE(Server.Got(QByteArray::fromHex("0207")));
    EXPECT_TRUE(Server.Got(QByteArray::fromHex("0303")));
    EXPECT_TRUE(Server.Got(QByteArray::fromHex("0402")));
    EXPECT_TRUE(Server.Got(QByteArray::fromHex("0501")));
    const TControlBlock Opened = State();
    EXPECT_EQ(Opened.BaudRate, 57600u);
    EXPECT_EQ(Opened.ByteSize, 7);
    // The two numberings differ: even parity is 2 in TControlBlock but 3 on the wire, where 2
    // means odd.
    EXPECT_EQ(Opened.Parity, 2);
    EXPECT_EQ(Opened.StopBits, 2);

    // A change on an open port goes out by itself and Open is not called again, so from here on
    // the server is polled.
    Comm.SetParity(paOdd);
    EXPECT_TRUE(WaitUntil([&] { return Server.Got(QByteArray::fromHex("0302")); }));
    Comm.SetFlowControl(fcCTS);
    EXPECT_TRUE(WaitUntil([&] { return Server.Got(QByteArray::fromHex("0503")); }));
    Comm.SetFlowControl(fcSoftware);
    EXPECT_TRUE(WaitUntil([&] { return Server.Got(QByteArray::fromHex("0502")); }));
    EXPECT_TRUE(Comm.RefusedSettings().isEmpty());
}

TEST_F(NetPort, BreakDtrAndRtsGoAsControlCommands)
{
    TScriptedRfc2217Server Server(TScriptedRfc2217Server::Answering);
    ASSERT_TRUE(OpenOn(Server.Address()));
    // The one call must yield two commands, break on (0505) and then break off (0506).
    Comm.SetBreak(20);
    EXPECT_TRUE(WaitUntil([&] { return Server.Got(QByteArray::fromHex("0505")); }));
    EXPECT_TRUE(WaitUntil([&] { return Server.Got(QByteArray::fromHex("0506")); }));
    Comm.SetDtr(false);
    Comm.SetRts(false);
    EXPECT_TRUE(WaitUntil([&] { return Server.Got(QByteArray::fromHex("0509")) && Server.Got(QByteArray::fromHex("050c")); }));
    // The fallback of -1 has all bits set, so a missing value fails this check for cleared bits.
    // The check for a set bit further down falls back to 0 for the same reason.
    EXPECT_EQ(Comm.ModemLines().value_or(-1) & (TIOCM_DTR | TIOCM_RTS), 0);
    Comm.SetDtr(true);
    EXPECT_TRUE(WaitUntil([&] { return Server.Got(QByteArray::fromHex("0508")); }));
    EXPECT_EQ(Comm.ModemLines().value_or(0) & TIOCM_DTR, TIOCM_DTR);
}

TEST_F(NetPort, NotificationsTurnTheLampsAndCountLineErrors)
{
    TScriptedRfc2217Server Server(TScriptedRfc2217Server::Answering);
    ASSERT_TRUE(OpenOn(Server.Address()));
    // CTS up, with its delta bit; then DSR and DCD up.
    Server.SendModemState(0x11);
    // The event is awaited first, so the line state read next already includes the notification.
    EXPECT_TRUE(WaitUntil([&] { return CtsEvents > 0; }));
    EXPECT_EQ(Comm.ModemLines().value_or(0) & TIOCM_CTS, TIOCM_CTS);
    // 0xB0 is DCD 0x80, DSR 0x20 and CTS 0x10 without delta bits, so the levels are polled instead
    // of waiting for an event.
    Server.SendModemState(0xB0);
    EXPECT_TRUE(WaitUntil([&] { return (Comm.ModemLines().value_or(0) & (TIOCM_DSR | TIOCM_CD)) == (TIOCM_DSR | TIOCM_CD); }));
    // A parity error reported with the bytes it came with.
    Server.SendLineState(0x04);
    Server.SendData("x");
    EXPECT_TRUE(WaitUntil([&] { return (ErrorFlags & CommError::RxParity) != 0; }));
}

// The server's flow control holds what is written, past the output queue's bound too, without
// the writer spinning, and lets it all go on when the server resumes.
TEST_F(NetPort, ServerSuspendHoldsTheOutputUntilItResumes)
{
    TScriptedRfc2217Server Server(TScriptedRfc2217Server::Answering);
    ASSERT_TRUE(OpenOn(Server.Address()));
    Server.Suspend(true);
    // Once the suspension has come, a byte written stays in the queue.
    ASSERT_TRUE(WaitUntil([&] {
        Comm.Write("y", 1);
        return Comm.OutputQueued() > 0;
    }));
    const QByteArray Bytes = EveryByte(512);
    Comm.SetWriteTimeout(500);
    const double Cpu = CpuSeconds();
    // Write gives up with -1 when its timeout runs out, yet the block is not lost: after the
    // resume the server must end up with all 131072 bytes of it.
    EXPECT_EQ(Comm.Write(Bytes.constData(), int(Bytes.size())), -1);
    // Waiting for room is waiting, not spinning: well under the wait's own length in CPU.
    EXPECT_LT(CpuSeconds() - Cpu, 0.2);
    EXPECT_GT(Comm.OutputQueued(), 0);
    Server.Suspend(false);
    ASSERT_TRUE(WaitUntil([&] { return Server.Data().endsWith(Bytes); }, 15000));
    EXPECT_EQ(Comm.OutputQueued(), 0);
}

TEST_F(NetPort, RefusedRateIsUsedAsTheServerHasItAndNamed)
{
    TScriptedRfc2217Server Server(TScriptedRfc2217Server::RefusingBaud);
    Comm.SetBaudRate(br115200);
    ASSERT_TRUE(OpenOn(Server.Address()));
    // 115200 was asked for and the server answered 9600; the port must report the rate in force,
    // not the one wanted.
    EXPECT_EQ(State().BaudRate, 9600u);
    // Exact equality also shows that no other setting is listed as refused.
    EXPECT_EQ(Comm.RefusedSettings(), QStringLiteral("szybkość"));
}

TEST_F(NetPort, SilentServerIsUsedAsItIsAfterItsWait)
{
    TScriptedRfc2217Server Server(TScriptedRfc2217Server::Silent);
    // Silence does not fail the open: once the wait is over the port opens, and the missing
    // answers are told through RefusedSettings.
    ASSERT_TRUE(OpenOn(Server.Address()));
    EXPECT_TRUE(Comm.RefusedSettings().contains(QStringLiteral("serwer nie odpowiada")));
    Send("abc");
    EXPECT_TRUE(WaitUntil([&] { return Server.Data() == "abc"; }));
}

TEST_F(NetPort, ServerWithoutComPortOptionFails)
{
    TScriptedRfc2217Server Server(TScriptedRfc2217Server::Declining);
    // An explicit refusal of the option does fail the open, unlike silence, and has its own code.
    EXPECT_FALSE(OpenOn(Server.Address()));
    EXPECT_EQ(Failure, EPROTONOSUPPORT);
}

// Uses WithParamInterface because TestWithParam would bring in testing::Test a second time beside
// the one from NetPort.
class GarbageServer : public NetPort, public testing::WithParamInterface<uint32_t> {};

// Whatever the stream, the port reads on or counts as lost; memory stays within the bounds.
TEST_P(GarbageServer, IsSurvived)
{
    TScriptedRfc2217Server Server(TScriptedRfc2217Server::Garbage, GetParam(), 4 << 20);
    // Garbage may already spoil the negotiation; that is accepted as long as a code says so.
    if (!OpenOn(Server.Address())) {
        EXPECT_NE(Failure, 0);
        return;
    }
    Comm.SetReceiveBound(64 * 1024);
    ASSERT_TRUE(WaitUntil([&] { return Lost || Received.size() > 0; }, 10000));
    // One read buffer is allowed on top of the 65536 bytes of the bound.
    EXPECT_LE(Comm.ReceivedWaiting(), 64 * 1024 + Comm.ReadBufSize());
    Send("still here");
    Comm.Close();
    EXPECT_FALSE(Comm.IsOpen());
}

// Fixed seeds let a failing stream be repeated.
INSTANTIATE_TEST_SUITE_P(Seeds, GarbageServer, testing::Values(1u, 2u, 3u, 20260101u));

// ser2net with a pty as its serial device.
class Ser2Net : public NetPort {
protected:
    void SetUp() override
    {
        // The base SetUp has to be called, or Comm would have neither a connector nor callbacks.
        NetPort::SetUp();
        if (!Server.Installed())
            CANNOT_RUN("ser2net is not installed (tools/install-deps.sh)");
        ASSERT_TRUE(Server.Start());
    }
    // The master side of a pty shows the settings made on its slave, so this reads what ser2net
    // applied. A failed read throws and fails the test.
    TTermSettings PtySettings() const { return ReadTermSettings(Pty.Master()).value(); }

    // Must stay ahead of Server, whose initializer takes the slave path; destruction then also
    // ends the server before the pty.
    TPty Pty;
    TSer2Net Server{Pty.SlavePath()};
};

TEST_F(Ser2Net, EveryByteValueBothWaysExact)
{
    ASSERT_TRUE(OpenOn(Server.Address()));
    // Among these 2048 bytes are 0x03, 0x0D and 0x11, which a pty in its usual line mode would act
    // on or alter, so an exact match also needs raw mode.
    const QByteArray Bytes = EveryByte(8);
    Send(Bytes);
    EXPECT_EQ(Pty.Receive(int(Bytes.size()), 10000), Bytes);
    Pty.Send(Bytes);
    ASSERT_TRUE(ReceivedAll(int(Bytes.size())));
    EXPECT_EQ(Received, Bytes);
}

TEST_F(Ser2Net, RateStopBitsAndFlowControlReachThePty)
{
    Comm.SetBaudRate(br57600);
    Comm.SetStopbits(sb20);
    ASSERT_TRUE(OpenOn(Server.Address()));
    EXPECT_TRUE(WaitUntil([&] { return PtySettings().Speed == 57600 && (PtySettings().Cflag & CSTOPB); }));
    EXPECT_EQ(State().BaudRate, 57600u);
    Comm.SetFlowControl(fcCTS);
    EXPECT_TRUE(WaitUntil([&] { return (PtySettings().Cflag & CRTSCTS) != 0; }));
    Comm.SetFlowControl(fcSoftware);
    // Also requires CRTSCTS to be gone: software flow control must replace the hardware kind, not
    // join it.
    EXPECT_TRUE(WaitUntil([&] { return (PtySettings().Iflag & (IXON | IXOFF)) && !(PtySettings().Cflag & CRTSCTS); }));
    Comm.SetBaudRate(br19200);
    EXPECT_TRUE(WaitUntil([&] { return PtySettings().Speed == 19200; }));
    EXPECT_TRUE(WaitUntil([&] { return State().BaudRate == 19200u; }));
}

TEST_F(Ser2Net, SecondClientIsToldThePortIsBusy)
{
    ASSERT_TRUE(OpenOn(Server.Address()));
    TComm Second;
    Second.NetConnector = MakeNetConnector(Limits);
    int SecondFailure = 0;
    QObject::connect(&Second, &TCustomComm::ConnectFailed, [&](int Code) { SecondFailure = Code; });
    Second.SetDeviceName(Server.Address());
    Second.Open();
    // Ends on an unexpected open too, so that the code check fails at once and not after the full
    // wait.
    ASSERT_TRUE(WaitUntil([&] { return SecondFailure != 0 || Second.IsOpen(); }));
    EXPECT_EQ(SecondFailure, EBUSY);
}

TEST_F(Ser2Net, StoppedServerIsALostDeviceAndTheSameSettingsComeBack)
{
    Comm.SetBaudRate(br38400);
    ASSERT_TRUE(OpenOn(Server.Address()));
    Server.Stop();
    ASSERT_TRUE(WaitUntil([&] { return Lost; }));
    // The lost port is closed before it is opened again. Its rate is not set a second time, so
    // 38400 must come from the settings Comm kept.
    Comm.Close();
    ASSERT_TRUE(Server.Start());
    Received.clear();
    ASSERT_TRUE(OpenOn(Server.Address()));
    EXPECT_TRUE(WaitUntil([&] { return PtySettings().Speed == 38400; }));
    const QByteArray Bytes = EveryByte(4);
    Pty.Send(Bytes);
    ASSERT_TRUE(ReceivedAll(int(Bytes.size())));
    EXPECT_EQ(Received, Bytes);
}

} // namespace

namespace {

// A listener whose backlog is full: further connections' SYNs go unanswered.
class TFullListener {
public:
    // Port 0 lets the kernel choose a free one, which getsockname then reads back. Nothing
    // accepts, so with a backlog of 0 the three connections made here are enough to fill the
    // queue.
    TFullListener()
    {
        FListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in Address{};
        Address.sin_family = AF_INET;
        Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t Size = sizeof Address;
        bind(FListen, reinterpret_cast<sockaddr*>(&Address), Size);
        listen(FListen, 0);
        getsockname(FListen, reinterpret_cast<sockaddr*>(&Address), &Size);
        Port = ntohs(Address.sin_port);
        for (int& Fill : FFill) {
            // Non-blocking, since a connect that finds the queue full would otherwise hold up the
            // constructor.
            Fill = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            connect(Fill, reinterpret_cast<sockaddr*>(&Address), sizeof Address);
        }
    }
    ~TFullListener()
    {
        for (const int Fill : FFill)
            close(Fill);
        close(FListen);
    }
    quint16 Port = 0;

private:
    int FListen = -1;
    // Kept open for the object's lifetime, because the pending connections are what fills the
    // queue.
    int FFill[3] = {-1, -1, -1};
};

// Only loopback, and no packet leaves the machine: the test runs itself again inside a network
// namespace of its own (unshare -rn), where each failure is made on purpose.
TEST(NetFailures, EachHasItsOwnCodeInsideANamespace)
{
    // The variable marks the inner run; without it each child would start another one.
    if (qEnvironmentVariableIsEmpty("VARKOLEN_IN_NETNS")) {
        const QString Unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
        if (Unshare.isEmpty())
            CANNOT_RUN("unshare (util-linux) is not installed");
        QProcess Inner;
        QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
        Environment.insert(QStringLiteral("VARKOLEN_IN_NETNS"), QStringLiteral("1"));
        Inner.setProcessEnvironment(Environment);
        // unshare writes its errors to stderr; merged, they come at the start of the output, where
        // the check below looks for them.
        Inner.setProcessChannelMode(QProcess::MergedChannels);
        // -n gives a network namespace of its own, and -r maps the user to root inside it, which
        // is needed to bring the interface up. The filter limits the inner run to this test.
        Inner.start(Unshare, {QStringLiteral("-rn"), QCoreApplication::applicationFilePath(),
                              QStringLiteral("--gtest_filter=NetFailures.*")});
        ASSERT_TRUE(Inner.waitForFinished(120000));
        const QByteArray Output = Inner.readAll();
        if (Output.startsWith("unshare:"))
            CANNOT_RUN("no network namespace here: " + Output.toStdString());
        EXPECT_EQ(Inner.exitCode(), 0) << Output.toStdString();
        return;
    }
    // A new namespace starts with its loopback down. It has to be up before TFullListener makes
    // its connections.
    ASSERT_EQ(QProcess::execute(QStringLiteral("ip"), {QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")}), 0);
    TFullListener Full;
    // With loopback as the only interface there is no route to the private address, hence
    // ENETUNREACH.
    const struct {
        const char* Name;
        QString Address;
        int Code;
    } Cases[] = {
        {"refused", LoopbackAddress("rfc2217", FreeLoopbackPort()), ECONNREFUSED},
        {"unreachable", QStringLiteral("rfc2217://10.1.2.3:4001"), ENETUNREACH},
        {"unknown name", QStringLiteral("tcp://lab-pi.invalid:4001"), ENXIO},
        {"timed out", LoopbackAddress("rfc2217", Full.Port), ETIMEDOUT},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TComm Comm;
        // The kernel's own retries go on far longer than the 10 seconds waited below, so ETIMEDOUT
        // has to come from the connector's limits.
        Comm.NetConnector = MakeNetConnector({1000, 500});
        int Failure = 0;
        QObject::connect(&Comm, &TCustomComm::ConnectFailed, [&](int Code) { Failure = Code; });
        Comm.SetDeviceName(Case.Address);
        Comm.Open();
        // The event loop runs throughout: the connection is made on a thread of its own.
        int Turns = 0;
        QTimer Tick;
        QObject::connect(&Tick, &QTimer::timeout, [&] { ++Turns; });
        Tick.start(10);
        ASSERT_TRUE(WaitUntil([&] { return Failure != 0; }, 10000));
        EXPECT_EQ(Failure, Case.Code);
        EXPECT_FALSE(Comm.IsOpen());
        // Only this case surely outlasts the 10 ms tick; a refusal may arrive before the timer
        // fires once.
        if (Case.Code == ETIMEDOUT)
            EXPECT_GT(Turns, 0);
    }
}

} // namespace
