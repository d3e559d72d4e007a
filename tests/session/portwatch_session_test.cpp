// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The session's port watch without a window: a lost device under a link that udev makes anew is
// opened again with the port's parameters and its bytes reach the subscribers; a pty named by its
// number is not taken again; a command of the user's ends the watch; a lost connection is tried
// again after growing pauses until it stands.
#include "serial/net/NetConnect.h"
#include "serial/posix/SerialDevice.h"
#include "session/ConsoleSession.h"
#include "session/PortWatch.h"
#include "support/CoreSupport.h"
#include "support/NetServers.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

// These tests free a pty's number and want it back, or want no other pty to take it: their ptys
// are numbered apart from the parallel tests'.
[[maybe_unused]] const bool OwnPtyNumbers = PrivatePtyNumbers();

bool Matches(const QString& Text, const char* Pattern)
{
    return QRegularExpression(QString::fromUtf8(Pattern)).match(Text).hasMatch();
}

class TGathered : public TReceiveSubscriber {
public:
    void Received(const TReceivedBlock& Block) override { Bytes += Block.Bytes; }
    QByteArray Bytes;
};

// The session as the window has it: the port's loss handed to the watch, its received blocks
// published; what the watch says, counted.
class SessionWatch : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Folder.isValid());
        Link = Folder.filePath(QStringLiteral("usb-Adapter_0001-if00-port0"));
        Comm->SetMonitorEvents({evRxChar});
        Comm->OnDeviceLost = [this](QObject*) {
            Session.PortWatch()->DeviceLost();
            if (AfterLoss)
                AfterLoss();
        };
        Comm->OnRxChar = [this](QObject*, int) {
            TCaptureOutcome Outcome;
            Session.Receive(Outcome);
        };
        Session.Subscribe(&Gathered);
        QObject::connect(Watch, &TPortWatch::Lost, [this] { ++Lost; });
        QObject::connect(Watch, &TPortWatch::Opened, [this] { ++Opened; });
        QObject::connect(Watch, &TPortWatch::Failed, [this] { ++Failed; });
    }
    void TearDown() override
    {
        Session.PortWatch()->End();
        Comm->Close();
    }

    // As udev does: a link under a temporary name, renamed over the old one.
    void PointLinkAt(const QString& Target)
    {
        const QString Temporary = Link + QStringLiteral(".tmp");
        ASSERT_TRUE(QFile::link(Target, Temporary));
        ASSERT_EQ(rename(QFile::encodeName(Temporary).constData(), QFile::encodeName(Link).constData()), 0);
    }
    void Open(const QString& Name)
    {
        Comm->SetDeviceName(Name);
        Comm->Open();
        ASSERT_TRUE(Comm->IsOpen());
        Session.PortWatch()->PortChanged();
    }

    QTemporaryDir Folder;
    QString Link;
    TConsoleSession Session;
    TComm* Comm = Session.Comm();
    TPortWatch* Watch = Session.PortWatch();
    int Lost = 0;
    int Opened = 0;
    int Failed = 0;
    TGathered Gathered;
    // Runs right after the watch has handled the loss, before the event loop runs again.
    std::function<void()> AfterLoss;
};

TEST_F(SessionWatch, LostDeviceUnderALinkMadeAnewIsOpenedAgainWithItsParameters)
{
    auto First = std::make_unique<TPty>();
    PointLinkAt(First->SlavePath());
    Comm->SetBaudRate(br38400);
    ASSERT_NO_FATAL_FAILURE(Open(Link));
    First->Send("przed");
    ASSERT_TRUE(WaitUntil([&] { return Gathered.Bytes == "przed"; }));

    ASSERT_TRUE(QFile::remove(Link));
    First->CloseMaster();
    ASSERT_TRUE(WaitUntil([&] { return Lost == 1; }));
    EXPECT_FALSE(Comm->IsOpen());
    ASSERT_NE(Watch->PathWatch(), nullptr);
    EXPECT_TRUE(Matches(Watch->Note(), "^.*usb-Adapter_0001-if00-port0: utracono urządzenie o \\d\\d:\\d\\d:\\d\\d, "
                                       "czekam na jego powrót$"))
        << Watch->Note().toStdString();

    TPty Second;
    PointLinkAt(Second.SlavePath());
    ASSERT_TRUE(WaitUntil([&] { return Comm->IsOpen(); })) << Watch->Note().toStdString();
    EXPECT_EQ(Opened, 1);
    EXPECT_EQ(Watch->PathWatch(), nullptr);
    EXPECT_TRUE(Matches(Watch->Note(), ": port otwarty ponownie o \\d\\d:\\d\\d:\\d\\d$")) << Watch->Note().toStdString();
    const TSysResult<TTermSettings> Line = ReadTermSettings(Second.Master());
    ASSERT_TRUE(Line.ok());
    EXPECT_EQ(Line.value().Speed, 38400u);
    Second.Send(" i po");
    ASSERT_TRUE(WaitUntil([&] { return Gathered.Bytes == "przed i po"; })) << Gathered.Bytes.toStdString();
    EXPECT_EQ(Lost, 1);
    EXPECT_EQ(Failed, 0);
}

// The number of a pty goes to whichever program asks next: the pty that gets it is not the lost
// device, and is left untouched.
TEST_F(SessionWatch, PtyNamedByItsNumberIsNotOpenedAgain)
{
    auto First = std::make_unique<TPty>();
    const int Number = First->Number();
    std::unique_ptr<TPty> Stranger;
    // The number is free from the port's close on: taken at once, before a parallel test may.
    AfterLoss = [&] { Stranger = PtyNumbered(Number, TPty::KernelDefaults); };
    ASSERT_NO_FATAL_FAILURE(Open(First->SlavePath()));
    First->CloseMaster();
    ASSERT_TRUE(WaitUntil([&] { return Lost == 1; }));
    EXPECT_EQ(Watch->PathWatch(), nullptr);
    EXPECT_TRUE(Matches(Watch->Note(), "^/dev/pts/\\d+: utracono urządzenie o \\d\\d:\\d\\d:\\d\\d; pty nie jest "
                                       "otwierany ponownie \\(jego numer może dostać inny program\\)$"))
        << Watch->Note().toStdString();

    ASSERT_NE(Stranger, nullptr) << "another program took pty number " << Number << " first";
    EXPECT_FALSE(WaitUntil([&] { return Comm->IsOpen(); }, 300));
    termios Settings{};
    ASSERT_EQ(tcgetattr(Stranger->Master(), &Settings), 0);
    EXPECT_TRUE(Settings.c_lflag & ECHO) << "the session made another program's pty raw";
    EXPECT_EQ(Opened, 0);
}

TEST_F(SessionWatch, CommandOfTheUsersEndsTheWatch)
{
    auto First = std::make_unique<TPty>();
    PointLinkAt(First->SlavePath());
    ASSERT_NO_FATAL_FAILURE(Open(Link));
    ASSERT_TRUE(QFile::remove(Link));
    First->CloseMaster();
    ASSERT_TRUE(WaitUntil([&] { return Watch->PathWatch() != nullptr; }));
    int Noted = 0;
    QObject::connect(Watch, &TPortWatch::NoteChanged, [&] { ++Noted; });

    Watch->End();
    EXPECT_EQ(Watch->PathWatch(), nullptr);
    EXPECT_TRUE(Watch->Note().isEmpty());
    EXPECT_EQ(Noted, 1);
    TPty Second;
    PointLinkAt(Second.SlavePath());
    EXPECT_FALSE(WaitUntil([&] { return Comm->IsOpen(); }, 300));
    EXPECT_EQ(Opened, 0);
    // Nobody holds the device that came back.
    TComm Other;
    Other.SetDeviceName(Link);
    EXPECT_NO_THROW(Other.Open());
    EXPECT_TRUE(Other.IsOpen());
}

// Something that listens on a loopback port (the system's pick where Port is 0), leaving the
// connections in the kernel's backlog: enough for a raw TCP port to open.
class TListener {
public:
    explicit TListener(quint16 Port)
    {
        FFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int On = 1;
        setsockopt(FFd, SOL_SOCKET, SO_REUSEADDR, &On, sizeof On);
        sockaddr_in Address{};
        Address.sin_family = AF_INET;
        Address.sin_port = htons(Port);
        Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t Size = sizeof Address;
        if (bind(FFd, reinterpret_cast<sockaddr*>(&Address), Size) == 0 && listen(FFd, 4) == 0
            && getsockname(FFd, reinterpret_cast<sockaddr*>(&Address), &Size) == 0)
            FPort = ntohs(Address.sin_port);
    }
    ~TListener() { close(FFd); }
    TListener(const TListener&) = delete;
    TListener& operator=(const TListener&) = delete;
    // 0 where it does not listen.
    quint16 Port() const { return FPort; }
    // Takes the connection that waits and resets it, as a server that goes away does; no
    // TIME_WAIT is left on the port, so it can listen again.
    bool ResetClient()
    {
        const int Client = accept4(FFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (Client < 0)
            return false;
        const linger Abort{1, 0};
        setsockopt(Client, SOL_SOCKET, SO_LINGER, &Abort, sizeof Abort);
        close(Client);
        return true;
    }

private:
    int FFd = -1;
    quint16 FPort = 0;
};

TEST_F(SessionWatch, LostConnectionIsTriedAgainAfterGrowingPausesUntilItStands)
{
    Comm->NetConnector = MakeNetConnector();
    auto Server = std::make_unique<TListener>(0);
    const quint16 Port = Server->Port();
    ASSERT_NE(Port, 0);
    const QString Address = LoopbackAddress("tcp", Port);
    Comm->SetDeviceName(Address);
    Comm->Open();
    ASSERT_TRUE(WaitUntil([&] { return Comm->IsOpen(); }, 15000));
    ASSERT_EQ(Opened, 1);
    EXPECT_EQ(Watch->Note(), Watch->NetPortName());

    ASSERT_TRUE(Server->ResetClient());
    Server.reset();
    ASSERT_TRUE(WaitUntil([&] { return Lost == 1; }));
    EXPECT_TRUE(Watch->Reconnecting());
    EXPECT_TRUE(Matches(Watch->Note(), ": utracono połączenie z tcp://.* o \\d\\d:\\d\\d:\\d\\d, ponowna próba za 1 s$"))
        << Watch->Note().toStdString();
    // Nobody listens: the first try is refused, and the next comes after twice the pause.
    ASSERT_TRUE(WaitUntil([&] { return Watch->Note().endsWith(QStringLiteral(", ponowna próba za 2 s")); }, 10000))
        << Watch->Note().toStdString();
    EXPECT_FALSE(Comm->IsOpen());

    const TListener Back(Port);
    ASSERT_EQ(Back.Port(), Port);
    ASSERT_TRUE(WaitUntil([&] { return Comm->IsOpen(); }, 15000)) << Watch->Note().toStdString();
    EXPECT_EQ(Opened, 2);
    EXPECT_FALSE(Watch->Reconnecting());
    EXPECT_FALSE(Watch->ReconnectTimer()->isActive());
    EXPECT_TRUE(Matches(Watch->Note(), "^.* \\(tcp://.*\\): port otwarty ponownie o \\d\\d:\\d\\d:\\d\\d$"))
        << Watch->Note().toStdString();
    // The port lets go before the listener goes: no try outlives the test.
    Watch->End();
    Comm->Close();
}

} // namespace
