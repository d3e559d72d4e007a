// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/net/NetConnect.h"

#include "serial/NetAddress.h"
#include "serial/net/Rfc2217Device.h"
#include "serial/net/TcpDevice.h"

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using TClock = std::chrono::steady_clock;

// What the connecting thread and the main thread share. Done, Delivered and the timer's verdict
// belong to the main thread; the thread reads Cancelled and waits on CancelFd.
struct TShared {
    TShared() : CancelFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~TShared()
    {
        if (CancelFd >= 0)
            close(CancelFd);
    }
    TShared(const TShared&) = delete;
    TShared& operator=(const TShared&) = delete;

    void Cancel()
    {
        Cancelled.store(true);
        const uint64_t One = 1;
        [[maybe_unused]] ssize_t Done = write(CancelFd, &One, sizeof One);
    }

    const int CancelFd;
    std::atomic<bool> Cancelled{false};
    // Set by the thread once the TCP connection stands: from then on its own limits hold.
    std::atomic<bool> Connected{false};
    std::function<void(TConnectOutcome)> Done;
    bool Delivered = false;
    // Main thread: the caller dropped the connection; nothing is delivered any more.
    bool Dropped = false;
};

// Main thread: the outcome, once; a cancelled connection's never.
void Deliver(const std::shared_ptr<TShared>& Shared, TConnectOutcome Outcome)
{
    if (Shared->Delivered || Shared->Dropped)
        return;
    Shared->Delivered = true;
    const auto Done = std::move(Shared->Done);
    Shared->Done = nullptr;
    Done(std::move(Outcome));
}

void Post(const std::shared_ptr<TShared>& Shared, TConnectOutcome Outcome)
{
    QCoreApplication* App = QCoreApplication::instance();
    if (!App)
        return;
    QMetaObject::invokeMethod(
        App, [Shared, Outcome]() { Deliver(Shared, Outcome); }, Qt::QueuedConnection);
}

int MsLeft(TClock::time_point End)
{
    const auto Left = std::chrono::ceil<std::chrono::milliseconds>(End - TClock::now()).count();
    return Left <= 0 ? 0 : int(Left);
}

// Waits for Events on Socket or a cancel; the socket's revents, 0 at the time limit, -1 on
// cancel.
int Wait(const TShared& Shared, int Socket, short Events, TClock::time_point End)
{
    for (;;) {
        pollfd Fds[2] = {{Socket, Events, 0}, {Shared.CancelFd, POLLIN, 0}};
        const int N = poll(Fds, 2, MsLeft(End));
        if (Shared.Cancelled.load())
            return -1;
        if (N < 0 && errno == EINTR)
            continue;
        if (N <= 0)
            return 0;
        return Fds[0].revents;
    }
}

void KeepAlive(int Socket)
{
    const int On = 1;
    // A dead peer is noticed while only reading: first probe after 10 s idle, then every 5 s,
    // given up after 3; unacknowledged sends give up after 30 s.
    const int Idle = 10, Interval = 5, Count = 3;
    const unsigned UserTimeout = 30000;
    setsockopt(Socket, SOL_SOCKET, SO_KEEPALIVE, &On, sizeof On);
    setsockopt(Socket, IPPROTO_TCP, TCP_KEEPIDLE, &Idle, sizeof Idle);
    setsockopt(Socket, IPPROTO_TCP, TCP_KEEPINTVL, &Interval, sizeof Interval);
    setsockopt(Socket, IPPROTO_TCP, TCP_KEEPCNT, &Count, sizeof Count);
    setsockopt(Socket, IPPROTO_TCP, TCP_USER_TIMEOUT, &UserTimeout, sizeof UserTimeout);
    // Typed keys go out as typed.
    setsockopt(Socket, IPPROTO_TCP, TCP_NODELAY, &On, sizeof On);
}

// A connected, non-blocking socket, or the errno of the last address tried.
int ConnectTo(const TShared& Shared, const TNetAddress& Address, TClock::time_point End, int& Error)
{
    addrinfo Hints{};
    Hints.ai_family = AF_UNSPEC;
    Hints.ai_socktype = SOCK_STREAM;
    Hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* Found = nullptr;
    const int Looked = getaddrinfo(Address.Host.toUtf8().constData(), QByteArray::number(Address.Port).constData(),
                                   &Hints, &Found);
    if (Looked != 0) {
        Error = Looked == EAI_SYSTEM ? errno : ENXIO;
        return -1;
    }
    Error = EHOSTUNREACH;
    int Socket = -1;
    for (addrinfo* At = Found; At && Socket < 0 && !Shared.Cancelled.load(); At = At->ai_next) {
        const int Tried = socket(At->ai_family, At->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, At->ai_protocol);
        if (Tried < 0) {
            Error = errno;
            continue;
        }
        if (connect(Tried, At->ai_addr, At->ai_addrlen) == 0) {
            Socket = Tried;
            break;
        }
        if (errno != EINPROGRESS) {
            Error = errno;
            close(Tried);
            continue;
        }
        const int Ready = Wait(Shared, Tried, POLLOUT, End);
        int Failure = 0;
        socklen_t Size = sizeof Failure;
        if (Ready > 0 && getsockopt(Tried, SOL_SOCKET, SO_ERROR, &Failure, &Size) == 0 && Failure == 0) {
            Socket = Tried;
            break;
        }
        Error = Ready == 0 ? ETIMEDOUT : Ready < 0 ? ECANCELED : Failure ? Failure : ECONNREFUSED;
        close(Tried);
        if (Ready <= 0)
            break;
    }
    freeaddrinfo(Found);
    return Socket;
}

// The telnet options and the line settings; the outcome with the device, or the failure.
TConnectOutcome Negotiate(const TShared& Shared, const std::shared_ptr<TRfc2217Device>& Device, int OptionsMs)
{
    const TClock::time_point End = TClock::now() + std::chrono::milliseconds(OptionsMs);
    Device->Start();
    bool LineSent = false;
    for (;;) {
        const TRfc2217Device::TComPortStatus Status = Device->ComPortStatus();
        if (Status == TRfc2217Device::Declined)
            return {nullptr, IsPortBusyText(Device->EarlyData()) ? EBUSY : EPROTONOSUPPORT};
        if (Status == TRfc2217Device::Accepted && !LineSent) {
            Device->SendLine();
            LineSent = true;
        }
        if (LineSent && Device->Answered())
            break;
        const int Ready = Wait(Shared, Device->Fd(), POLLIN, End);
        if (Ready < 0)
            return {nullptr, ECANCELED};
        if (Ready == 0)
            break;
        if (!Device->Pump())
            return {nullptr, IsPortBusyText(Device->EarlyData()) ? EBUSY : ECONNRESET};
    }
    // Used as it is, the status bar saying what was not confirmed.
    Device->NoteSilent();
    return {Device, 0};
}

void Run(std::shared_ptr<TShared> Shared, TNetAddress Address, TTermSettings Wanted, TConnectLimits Limits)
{
    const TClock::time_point End = TClock::now() + std::chrono::milliseconds(Limits.ConnectMs);
    int Error = 0;
    const int Socket = ConnectTo(*Shared, Address, End, Error);
    if (Shared->Cancelled.load()) {
        if (Socket >= 0)
            close(Socket);
        return;
    }
    if (Socket < 0) {
        Post(Shared, {nullptr, Error});
        return;
    }
    Shared->Connected.store(true);
    KeepAlive(Socket);
    if (Address.Kind == TNetAddress::Tcp) {
        Post(Shared, {std::make_shared<TTcpDevice>(Socket, Wanted), 0});
        return;
    }
    const auto Device = std::make_shared<TRfc2217Device>(Socket, Wanted);
    const TConnectOutcome Outcome = Negotiate(*Shared, Device, Limits.OptionsMs);
    if (!Shared->Cancelled.load())
        Post(Shared, Outcome);
}

class TNetConnecting : public TConnecting {
public:
    TNetConnecting(std::shared_ptr<TShared> Shared, int ConnectMs) : FShared(std::move(Shared))
    {
        // The name lookup cannot be interrupted: the limit is kept here, and a thread still
        // looking is left to end on its own, its outcome unheard.
        FTimer.setSingleShot(true);
        QObject::connect(&FTimer, &QTimer::timeout, [Shared = FShared] {
            if (Shared->Connected.load())
                return;
            // Not from inside the timer's signal: the outcome's receiver drops this object.
            Post(Shared, {nullptr, ETIMEDOUT});
            Shared->Cancel();
        });
        FTimer.start(ConnectMs);
    }
    ~TNetConnecting() override
    {
        FShared->Dropped = true;
        FShared->Cancel();
    }

private:
    std::shared_ptr<TShared> FShared;
    QTimer FTimer;
};

} // namespace

bool IsPortBusyText(const QByteArray& Text)
{
    return Text.contains("already in use");
}

TNetConnector MakeNetConnector(TConnectLimits Limits)
{
    return [Limits](const QString& Text, const TTermSettings& Wanted,
                    std::function<void(TConnectOutcome)> Done) -> std::unique_ptr<TConnecting> {
        auto Shared = std::make_shared<TShared>();
        Shared->Done = std::move(Done);
        const std::optional<TNetAddress> Address = ParseNetAddress(Text);
        if (!Address) {
            Post(Shared, {nullptr, EINVAL});
            return std::make_unique<TNetConnecting>(Shared, Limits.ConnectMs);
        }
        auto Connecting = std::make_unique<TNetConnecting>(Shared, Limits.ConnectMs);
        std::thread(Run, Shared, *Address, Wanted, Limits).detach();
        return Connecting;
    };
}
