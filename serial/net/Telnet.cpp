// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/net/Telnet.h"

#include "serial/net/ComPortOption.h"

#include <libtelnet.h>
#include <new>

namespace {

// Runs one libtelnet state machine and turns its events into calls of the owner's handlers. Socket
// bytes enter through Receive; the other methods queue nothing and write to no socket, but have
// libtelnet encode their bytes and pass them to the Send handler before they return. In this table
// the first verb is what this side agrees to do and the second what it lets the peer do, so
// COM-PORT-OPTION is accepted in one direction only.
const telnet_telopt_t Options[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {ComPort::Option, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

} // namespace

TTelnet::TTelnet(THandlers Handlers) : FHandlers(std::move(Handlers))
{
    // libtelnet keeps both the table's address and this pointer, so the table must be static and
    // the object must stay where it is.
    FTelnet = telnet_init(Options, &TTelnet::Event, 0, this);
    if (!FTelnet)
        throw std::bad_alloc();
}

TTelnet::~TTelnet()
{
    telnet_free(FTelnet);
}

void TTelnet::Start()
{
    telnet_negotiate(FTelnet, TELNET_WILL, TELNET_TELOPT_BINARY);
    telnet_negotiate(FTelnet, TELNET_DO, TELNET_TELOPT_BINARY);
    telnet_negotiate(FTelnet, TELNET_WILL, ComPort::Option);
}

void TTelnet::Receive(const char* Data, size_t Size)
{
    // One call may reach the Data handler several times, as an escaped IAC splits the run, so a
    // handler has to append.
    telnet_recv(FTelnet, Data, Size);
}

void TTelnet::SendData(const char* Data, size_t Size)
{
    telnet_send(FTelnet, Data, Size);
}

void TTelnet::SendSub(unsigned char Option, const QByteArray& Payload)
{
    // Payload goes in unescaped: libtelnet adds the frame and doubles each 0xFF, so 05 FF travels
    // as 05 FF FF.
    telnet_subnegotiation(FTelnet, Option, Payload.constData(), size_t(Payload.size()));
}

void TTelnet::Event(telnet_t*, telnet_event_t* Event, void* User)
{
    auto* Self = static_cast<TTelnet*>(User);
    switch (Event->type) {
    case TELNET_EV_DATA:
        if (Self->FHandlers.Data)
            Self->FHandlers.Data(Event->data.buffer, Event->data.size);
        break;
    case TELNET_EV_SEND:
        if (Self->FHandlers.Send)
            Self->FHandlers.Send(Event->data.buffer, Event->data.size);
        break;
    case TELNET_EV_WILL:
    case TELNET_EV_WONT:
    case TELNET_EV_DO:
    case TELNET_EV_DONT:
        if (Self->FHandlers.Option) {
            const unsigned char Verb = Event->type == TELNET_EV_WILL   ? TELNET_WILL
                                       : Event->type == TELNET_EV_WONT ? TELNET_WONT
                                       : Event->type == TELNET_EV_DO   ? TELNET_DO
                                                                       : TELNET_DONT;
            // A DO means the peer accepts or requests that this side perform the option.
            Self->FHandlers.Option(Verb, Event->neg.telopt);
        }
        break;
    case TELNET_EV_SUBNEGOTIATION:
        if (Self->FHandlers.Sub)
            Self->FHandlers.Sub(Event->sub.telopt, Event->sub.buffer, Event->sub.size);
        break;
    case TELNET_EV_ERROR:
        // Runs inside telnet_recv or a send, so the handler must not destroy this object.
        if (Self->FHandlers.Broken)
            Self->FHandlers.Broken();
        break;
    default:
        // Warnings (a malformed sequence, an oversized subnegotiation) leave the stream usable.
        break;
    }
}
