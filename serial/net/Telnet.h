// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The telnet layer of a connection, by libtelnet: IAC escapes both ways, option negotiation by
// RFC 1143, subnegotiations bounded by the library (16 KiB; longer ones are dropped). Not thread
// safe: its owner serialises calls.
#include <QByteArray>
#include <functional>

struct telnet_t;
union telnet_event_t;

class TTelnet {
public:
    // Data: line bytes received. Send: bytes to put on the socket, in order. Option: a
    // negotiation's outcome (TELNET_WILL, WONT, DO or DONT, and the option). Sub: a complete
    // subnegotiation of an option.
    struct THandlers {
        std::function<void(const char* Data, size_t Size)> Data;
        std::function<void(const char* Data, size_t Size)> Send;
        std::function<void(unsigned char Verb, unsigned char Option)> Option;
        std::function<void(unsigned char Option, const char* Data, size_t Size)> Sub;
        // The stream cannot be read on (the library's non-recoverable error).
        std::function<void()> Broken;
    };

    // We offer BINARY both ways and COM-PORT-OPTION (RFC 2217) from our side, and refuse any
    // other option the server asks of us.
    explicit TTelnet(THandlers Handlers);
    ~TTelnet();
    TTelnet(const TTelnet&) = delete;
    TTelnet& operator=(const TTelnet&) = delete;

    // Asks for BINARY both ways and offers COM-PORT-OPTION.
    void Start();
    void Receive(const char* Data, size_t Size);
    // Line bytes, IAC doubled.
    void SendData(const char* Data, size_t Size);
    void SendSub(unsigned char Option, const QByteArray& Payload);

private:
    static void Event(telnet_t* Telnet, telnet_event_t* Event, void* User);
    THandlers FHandlers;
    telnet_t* FTelnet = nullptr;
};
