// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/NetServers.h"

#include "support/CoreSupport.h"

#include <QFile>
#include <QStandardPaths>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Gives tests servers on the loopback address: a scripted telnet peer with the COM port option,
// and a ser2net process in front of a device. TLoopbackServer::Run serves one client at a time on
// its own thread and hands what it reads to Received, where the scripted server takes the telnet
// stream apart. Complete COM port subnegotiations go on to Take, which answers through Sub and
// Write. FLock guards the parser and what was recorded, FWriteLock the writing and closing of the
// client socket; FLock is released before anything is sent.
constexpr unsigned char IAC = 255, SB = 250, SE = 240, WILL = 251, WONT = 252, DO = 253, DONT = 254;
constexpr unsigned char ComPortOption = 44;

// The port in the zeroed address is 0, so the kernel picks a free one, and getsockname reads it
// back. The caller owns the descriptor.
int Listener(quint16& Port)
{
    const int Fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Size = sizeof Address;
    if (Fd < 0 || bind(Fd, reinterpret_cast<sockaddr*>(&Address), Size) != 0 || listen(Fd, 4) != 0
        || getsockname(Fd, reinterpret_cast<sockaddr*>(&Address), &Size) != 0)
        throw std::runtime_error("loopback listener failed");
    Port = ntohs(Address.sin_port);
    return Fd;
}

} // namespace

QString LoopbackAddress(const char* Scheme, quint16 Port)
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(QLatin1String(Scheme)).arg(Port);
}

quint16 FreeLoopbackPort()
{
    quint16 Port = 0;
    // The listener is closed at once, so the number is free at this moment but not reserved.
    close(Listener(Port));
    return Port;
}

TLoopbackServer::TLoopbackServer() : FWake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    FListen = Listener(FPort);
}

TLoopbackServer::~TLoopbackServer()
{
    close(FListen);
    close(FWake);
}

// Called by the derived class once its members are set, because the thread soon calls Accepted and
// Received.
void TLoopbackServer::Start()
{
    FThread = std::thread(&TLoopbackServer::Run, this);
}

// Must run while the derived object is still whole, hence from its destructor. The flag is set
// before the wake-up, as Run looks at it right after poll. The joinable test lets Stop run twice,
// or without Start.
void TLoopbackServer::Stop()
{
    FStop.store(true);
    const uint64_t One = 1;
    [[maybe_unused]] ssize_t Done = write(FWake, &One, sizeof One);
    if (FThread.joinable())
        FThread.join();
    Drop();
}

void TLoopbackServer::Drop()
{
    std::lock_guard<std::mutex> Guard(FWriteLock);
    // The exchange and the lock make sure that one caller alone closes the socket, and not while
    // Write is sending on it.
    const int Client = FClient.exchange(-1);
    if (Client >= 0) {
        shutdown(Client, SHUT_RDWR);
        close(Client);
    }
}

void TLoopbackServer::Write(const QByteArray& Data)
{
    // Held for the whole block, so blocks from the test and from the server thread do not mix.
    // Without a client the data is dropped.
    std::lock_guard<std::mutex> Guard(FWriteLock);
    const int Client = FClient.load();
    qsizetype Done = 0;
    while (Client >= 0 && Done < Data.size()) {
        // MSG_NOSIGNAL turns a vanished peer into an error; a SIGPIPE would end the test process.
        const ssize_t N = send(Client, Data.constData() + Done, size_t(Data.size() - Done), MSG_NOSIGNAL);
        if (N > 0) {
            Done += N;
            continue;
        }
        if (N < 0 && errno != EINTR && errno != EAGAIN)
            return;
        pollfd P{Client, POLLOUT, 0};
        poll(&P, 1, 100);
    }
}

void TLoopbackServer::Run()
{
    while (!FStop.load()) {
        const int Client = FClient.load();
        // The client comes last so that a count of 2 leaves it out when there is none.
        pollfd Fds[3] = {{FWake, POLLIN, 0}, {FListen, POLLIN, 0}, {Client, POLLIN, 0}};
        if (poll(Fds, Client >= 0 ? 3 : 2, -1) < 0 && errno != EINTR)
            return;
        if (FStop.load())
            return;
        // A further connection stays in the listen queue until the present client is dropped.
        if ((Fds[1].revents & POLLIN) && Client < 0) {
            const int New = accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (New >= 0) {
                FClient.store(New);
                ++FAccepted;
                Accepted();
            }
            continue;
        }
        if (Client >= 0 && Fds[2].revents) {
            char Buffer[4096];
            // MSG_DONTWAIT keeps the thread from hanging here, where it would not see the wake-up,
            // if there is nothing to read after all.
            const ssize_t N = recv(Client, Buffer, sizeof Buffer, MSG_DONTWAIT);
            if (N > 0)
                Received(Buffer, size_t(N));
            else if (N == 0 || (errno != EINTR && errno != EAGAIN))
                Drop();
        }
    }
}

TScriptedRfc2217Server::TScriptedRfc2217Server(TMode Mode, uint32_t Seed, int GarbageBytes)
    : FMode(Mode), FSeed(Seed), FGarbageBytes(GarbageBytes)
{
    Start();
}

TScriptedRfc2217Server::~TScriptedRfc2217Server()
{
    // The thread must end before this class's members are destroyed, which would be too late in
    // the base destructor.
    Stop();
}

QString TScriptedRfc2217Server::Address() const
{
    return LoopbackAddress("rfc2217", Port());
}

QList<QByteArray> TScriptedRfc2217Server::Commands() const
{
    std::lock_guard<std::mutex> Guard(FLock);
    return FCommands;
}

bool TScriptedRfc2217Server::Got(const QByteArray& Command) const
{
    // Compares whole payloads: the command byte and its value bytes must both match.
    return Commands().contains(Command);
}

QByteArray TScriptedRfc2217Server::Data() const
{
    std::lock_guard<std::mutex> Guard(FLock);
    return FData;
}

void TScriptedRfc2217Server::SendData(const QByteArray& Data)
{
    QByteArray Escaped;
    for (const char C : Data) {
        Escaped.append(C);
        // Telnet sends a data byte 255 twice: 1, 255, 2 goes out as 1, 255, 255, 2.
        if (uint8_t(C) == IAC)
            Escaped.append(C);
    }
    Write(Escaped);
}

void TScriptedRfc2217Server::Sub(unsigned char Command, uint32_t Value, int Width)
{
    QByteArray Out;
    Out.append(char(IAC)).append(char(SB)).append(char(ComPortOption)).append(char(Command));
    // The value goes out highest byte first: 9600 with Width 4 is 00 00 25 80. A Width of 0 sends
    // the command alone, and a value byte of 255 is doubled as in plain data.
    for (int I = Width - 1; I >= 0; --I) {
        const char Byte = char((Value >> (8 * I)) & 0xFF);
        Out.append(Byte);
        if (uint8_t(Byte) == IAC)
            Out.append(Byte);
    }
    Out.append(char(IAC)).append(char(SE));
    Write(Out);
}

void TScriptedRfc2217Server::SendModemState(uint8_t State)
{
    Sub(107, State, 1);
}

void TScriptedRfc2217Server::SendLineState(uint8_t State)
{
    Sub(106, State, 1);
}

void TScriptedRfc2217Server::Suspend(bool On)
{
    // Suspend and resume carry no value, hence the width of 0.
    Sub(On ? 108 : 109, 0, 0);
}

void TScriptedRfc2217Server::Accepted()
{
    {
        std::lock_guard<std::mutex> Guard(FLock);
        // The last client may have left in the middle of a command, so the parser starts afresh.
        // Data and commands recorded earlier are kept.
        FState = Plain;
        FSb.clear();
    }
    if (FMode != Garbage)
        return;
    // Biased toward telnet's own bytes, so that commands, options and subnegotiations, whole,
    // cut short and never ended, come often.
    std::mt19937 Random(FSeed);
    const char Special[] = {char(IAC), char(SB), char(SE), char(WILL), char(DO), char(DONT), char(ComPortOption), 107, 101};
    QByteArray Stream;
    Stream.reserve(FGarbageBytes);
    for (int I = 0; I < FGarbageBytes; ++I) {
        // The standard fixes the output of mt19937, so the same seed gives the same stream on each
        // run.
        const uint32_t Pick = Random();
        // The low two bits send about a quarter of the picks to the table, the next bits choosing
        // the entry: 0x24 gives 9 % 9 = 0, an IAC. Other picks use bits 8 to 15, so 0x4102 gives
        // 0x41.
        Stream.append((Pick & 3) == 0 ? Special[(Pick >> 2) % sizeof Special] : char(Pick >> 8));
    }
    Write(Stream);
}

void TScriptedRfc2217Server::Take(const QByteArray& Payload)
{
    {
        std::lock_guard<std::mutex> Guard(FLock);
        // Recorded before the mode is looked at, so a test can see commands that get no answer.
        FCommands << Payload;
    }
    if (FMode == Silent || FMode == Garbage || Payload.isEmpty())
        return;
    const auto Command = uint8_t(Payload[0]);
    uint32_t Value = 0;
    // Reads the value highest byte first: the payload 01 00 00 25 80 is command 1 with 9600.
    for (qsizetype I = 1; I < Payload.size(); ++I)
        Value = (Value << 8) | uint8_t(Payload[I]);
    // Whatever rate is asked for, the answer is 9600; other commands still get their own value
    // back.
    if (Command == 1 && FMode == RefusingBaud)
        Value = 9600;
    // An answer has the request's code plus 100 and as many value bytes, so command 1 is answered
    // by 101.
    Sub(uint8_t(Command + 100), Value, int(Payload.size() - 1));
}

void TScriptedRfc2217Server::Received(const char* Data, size_t Size)
{
    // Answers are gathered under the lock and sent after it: Take locks FLock itself, which would
    // deadlock here, and a slow send would hold up a test that calls Data or Commands.
    QList<QByteArray> Subs;
    QByteArray Replies;
    {
        std::lock_guard<std::mutex> Guard(FLock);
        for (size_t I = 0; I < Size; ++I) {
            const auto Byte = uint8_t(Data[I]);
            // The state lives in the object, so a command split between two reads goes on where it
            // stopped.
            switch (FState) {
            case Plain:
                if (Byte == IAC)
                    FState = Iac;
                else
                    FData.append(char(Byte));
                break;
            case Iac:
                if (Byte == IAC) {
                    FData.append(char(Byte));
                    FState = Plain;
                } else if (Byte == SB) {
                    FSb.clear();
                    FState = Sb;
                } else if (Byte >= WILL) {
                    // Only 251 to 254 get here, as 255 was handled above; these verbs are followed
                    // by an option byte.
                    FVerb = Byte;
                    FState = Verb;
                } else {
                    // Other commands are two bytes long and are skipped.
                    FState = Plain;
                }
                break;
            case Verb:
                FState = Plain;
                if (FMode == Silent || FMode == Garbage)
                    break;
                // Option 0, binary transmission, is accepted in both directions, and the COM port
                // option when the client offers it, unless the mode is Declining. Other offers and
                // requests are refused. WONT and DONT get no reply, so the two sides cannot answer
                // each other without end.
                if (Byte == ComPortOption && FVerb == WILL)
                    Replies.append(char(IAC)).append(char(FMode == Declining ? DONT : DO)).append(char(Byte));
                else if (Byte == 0 && FVerb == WILL)
                    Replies.append(char(IAC)).append(char(DO)).append(char(Byte));
                else if (Byte == 0 && FVerb == DO)
                    Replies.append(char(IAC)).append(char(WILL)).append(char(Byte));
                else if (FVerb == WILL)
                    Replies.append(char(IAC)).append(char(DONT)).append(char(Byte));
                else if (FVerb == DO)
                    Replies.append(char(IAC)).append(char(WONT)).append(char(Byte));
                break;
            case Sb:
                if (Byte == IAC)
                    FState = SbIac;
                else
                    FSb.append(char(Byte));
                break;
            case SbIac:
                if (Byte == SE) {
                    // The option byte is cut off, so a payload starts with its command;
                    // subnegotiations of other options are dropped.
                    if (!FSb.isEmpty() && uint8_t(FSb[0]) == ComPortOption)
                        Subs << FSb.mid(1);
                    FState = Plain;
                } else {
                    // A doubled 255 inside a subnegotiation counts as one data byte.
                    FSb.append(char(Byte));
                    FState = Sb;
                }
                break;
            }
        }
    }
    // Option replies go out before the answers to commands from the same read.
    if (!Replies.isEmpty())
        Write(Replies);
    for (const QByteArray& Payload : Subs)
        Take(Payload);
}

bool Listening(quint16 Port)
{
    const int Fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Address.sin_port = htons(Port);
    const bool Connected = Fd >= 0 && connect(Fd, reinterpret_cast<sockaddr*>(&Address), sizeof Address) == 0;
    if (Fd >= 0)
        close(Fd);
    return Connected;
}

// The folders are named because /usr/sbin is often not in an ordinary user's PATH; if neither has
// the program, FProgram is empty and Start gives false.
TSer2Net::TSer2Net(const QString& Device)
    : FProgram(QStandardPaths::findExecutable(QStringLiteral("ser2net"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")})),
      FPort(FreeLoopbackPort())
{
    QFile Config(FDir.filePath(QStringLiteral("ser2net.yaml")));
    if (!Config.open(QIODevice::WriteOnly))
        return;
    Config.write(QStringLiteral("%YAML 1.1\n---\nconnection: &lab\n"
                                "    accepter: telnet(rfc2217),tcp,127.0.0.1,%1\n"
                                "    connector: serialdev,%2,9600n81,local\n")
                     .arg(FPort)
                     .arg(Device)
                     .toUtf8());
}

TSer2Net::~TSer2Net()
{
    Stop();
}

QString TSer2Net::Address() const
{
    return LoopbackAddress("rfc2217", FPort);
}

bool TSer2Net::Start()
{
    if (FProgram.isEmpty())
        return false;
    // With -n ser2net does not detach, so FServer's state and Stop concern the server itself.
    FServer.start(FProgram, {QStringLiteral("-n"), QStringLiteral("-d"), QStringLiteral("-c"),
                             FDir.filePath(QStringLiteral("ser2net.yaml"))});
    if (!FServer.waitForStarted())
        return false;
    // Listening once a connection is taken: each probe is one client that ser2net lets go.
    return WaitUntil([&] { return FServer.state() == QProcess::Running && Listening(FPort); }, 10000);
}

void TSer2Net::Stop()
{
    // Lets the destructor follow an explicit Stop, or a Start that failed.
    if (FServer.state() == QProcess::NotRunning)
        return;
    FServer.terminate();
    // The server gets five seconds to end by itself before it is killed.
    if (!FServer.waitForFinished(5000)) {
        FServer.kill();
        FServer.waitForFinished(5000);
    }
}
