// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Servers on 127.0.0.1 for the network port's tests, each on a port of its own that the system
// picks: a plain TCP echo, and an RFC 2217 server written for the tests that answers, refuses,
// keeps silent or talks garbage as told, and notes every command and line byte it received.
// Its telnet parsing is its own, apart from the program's.
#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

class TLoopbackServer {
public:
    TLoopbackServer();
    virtual ~TLoopbackServer();
    TLoopbackServer(const TLoopbackServer&) = delete;
    TLoopbackServer& operator=(const TLoopbackServer&) = delete;

    quint16 Port() const { return FPort; }
    bool HasClient() const { return FClient.load() >= 0; }
    int Clients() const { return FAccepted.load(); }
    // Closes the client's connection: the far end went away.
    void Drop();

protected:
    // Starts the thread; called by the most derived constructor.
    void Start();
    // Stops the thread; called by the most derived destructor.
    void Stop();
    virtual void Accepted() {}
    virtual void Received(const char* Data, size_t Size) = 0;
    // Writes all of Data to the client, whichever thread calls.
    void Write(const QByteArray& Data);

private:
    void Run();
    int FListen = -1;
    int FWake = -1;
    quint16 FPort = 0;
    std::atomic<int> FClient{-1};
    std::atomic<int> FAccepted{0};
    std::atomic<bool> FStop{false};
    std::mutex FWriteLock;
    std::thread FThread;
};

class TTcpEchoServer : public TLoopbackServer {
public:
    TTcpEchoServer() { Start(); }
    ~TTcpEchoServer() override { Stop(); }

protected:
    void Received(const char* Data, size_t Size) override { Write(QByteArray(Data, qsizetype(Size))); }
};

class TScriptedRfc2217Server : public TLoopbackServer {
public:
    enum TMode {
        Answering,    // takes every setting and answers with it
        RefusingBaud, // answers every SET-BAUDRATE with 9600
        Silent,       // answers no negotiation and no command
        Declining,    // DONT COM-PORT-OPTION
        Garbage,      // answers nothing and sends a seeded random stream at once
    };
    explicit TScriptedRfc2217Server(TMode Mode, uint32_t Seed = 1, int GarbageBytes = 1 << 20);
    ~TScriptedRfc2217Server() override;

    QString Address() const;
    // The COM-PORT-OPTION payloads received (command byte, value), in order.
    QList<QByteArray> Commands() const;
    bool Got(const QByteArray& Command) const;
    // The line bytes received, IAC undoubled.
    QByteArray Data() const;
    // Line bytes to the client, IAC doubled.
    void SendData(const QByteArray& Data);
    void SendModemState(uint8_t State);
    void SendLineState(uint8_t State);
    // FLOWCONTROL-SUSPEND and FLOWCONTROL-RESUME: the client is to stop sending, and go on.
    void Suspend(bool On);

protected:
    void Accepted() override;
    void Received(const char* Data, size_t Size) override;

private:
    void Sub(unsigned char Command, uint32_t Value, int Width);
    void Take(const QByteArray& Payload);
    const TMode FMode;
    const uint32_t FSeed;
    const int FGarbageBytes;
    mutable std::mutex FLock;
    QList<QByteArray> FCommands;
    QByteArray FData;
    // The parser's state between reads.
    enum { Plain, Iac, Verb, Sb, SbIac } FState = Plain;
    unsigned char FVerb = 0;
    QByteArray FSb;
};

// ser2net as a lab runs it: a telnet(rfc2217) accepter on a loopback port, Device (a pty) as its
// serial device, started with -n -d and a YAML configuration of its own.
class TSer2Net {
public:
    explicit TSer2Net(const QString& Device);
    ~TSer2Net();
    TSer2Net(const TSer2Net&) = delete;
    TSer2Net& operator=(const TSer2Net&) = delete;

    // False where ser2net is not installed.
    bool Installed() const { return !FProgram.isEmpty(); }
    // Starts it and waits until it listens; false where it did not.
    bool Start();
    void Stop();
    quint16 Port() const { return FPort; }
    QString Address() const;

private:
    QString FProgram;
    QTemporaryDir FDir;
    quint16 FPort = 0;
    QProcess FServer;
};

// Something listens on the loopback port: a connection made and dropped at once.
bool Listening(quint16 Port);

// An RFC 2217 address of a loopback port.
QString LoopbackAddress(const char* Scheme, quint16 Port);
// A loopback port with nobody listening on it (bound for a moment, then let go).
quint16 FreeLoopbackPort();
