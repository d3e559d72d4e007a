// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The serial port component: line settings, open and close, reads and writes with time-outs,
// and the event thread that hands line events to the main thread.
#include "base/Exception.h"
#include "serial/CommObjs.h"
#include "system/DeviceHolders.h"
#include "serial/LineTypes.h"
#include "serial/NetConnector.h"
#include "serial/ReceivedBlock.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class ECommError : public Exception {
public:
    ECommError(const QString& Message, int Code) : Exception(Message), ErrorCode(Code) {}
    int ErrorCode;
};

// Raises ECommError with "<Msg> (Error: <Code>) ".
[[noreturn]] void RaiseCommError(const QString& Msg, int Code);

// The settings the open device runs with, read back from it; false when they cannot be read.
bool GetCommState(int Handle, TControlBlock& Block);

using TNotifyEvent = std::function<void(QObject* Sender)>;
using TCommErrorEvent = std::function<void(QObject* Sender, int Errors)>;
using TCommRxCharEvent = std::function<void(QObject* Sender, int Count)>;

class TCustomComm;
class TCommEventThread;
class TOutputQueue;
class TReceiveQueue;
class TSerialDevice;
struct TLineProperties;

class TCommEventChars {
public:
    explicit TCommEventChars(TCustomComm* Comm);

    uint8_t XonChar() const { return FXonChar; }
    uint8_t XoffChar() const { return FXoffChar; }
    uint8_t ErrorChar() const { return FErrorChar; }
    uint8_t EofChar() const { return FEofChar; }
    uint8_t EvtChar() const { return FEvtChar; }
    void SetXonChar(uint8_t Value) { SetEventChar(1, Value); }
    void SetXoffChar(uint8_t Value) { SetEventChar(2, Value); }
    void SetErrorChar(uint8_t Value) { SetEventChar(3, Value); }
    void SetEofChar(uint8_t Value) { SetEventChar(4, Value); }
    void SetEvtChar(uint8_t Value) { SetEventChar(5, Value); }

    // Index 1..5: XonChar, XoffChar, ErrorChar, EofChar, EvtChar; then the block is applied.
    void SetEventChar(int Index, uint8_t Value);
    // Copies the five characters of another TCommEventChars; nothing is applied. A source of
    // another kind, or none, is refused with EConvertError.
    void CopyFrom(const TCommEventChars* Source);

    TCustomComm* Comm;

private:
    uint8_t FXonChar = 17;
    uint8_t FXoffChar = 19;
    uint8_t FErrorChar = 0;
    uint8_t FEofChar = 0;
    uint8_t FEvtChar = 0;
};

class EConvertError : public Exception {
public:
    using Exception::Exception;
};

class TCustomComm : public QObject {
    Q_OBJECT
public:
    explicit TCustomComm(QObject* AOwner = nullptr);
    ~TCustomComm() override;

    // A network address as the device starts a connection and returns at once, the port not yet
    // open: Connected or ConnectFailed tells the outcome. A Close meanwhile cancels it.
    void Open();
    void Close();
    bool IsOpen() const;
    // A connection to a network port is under way.
    bool Connecting() const { return FConnecting != nullptr; }
    // The settings the open device runs with, read back from it; false where they cannot be read.
    bool CommState(TControlBlock& Block) const;
    // Settings that a network port's server did not take, named; empty otherwise.
    QString RefusedSettings() const;
    // Bytes read (0..Count). The contract allows -1 for a read that did not complete within
    // ReadTimeout, but here a read never waits: it takes what the event thread has read from the
    // device and not yet handed on, so it never returns -1, and ReadTimeout stays only as the
    // published property.
    int Read(void* Buffer, int Count);
    // Takes the next received block whole, with the time of each of its reads; false when none
    // waits. A block holds at most ReadBufSize bytes.
    bool TakeReceived(TReceivedBlock& Block);
    // Bytes read from the device that wait to be taken.
    int ReceivedWaiting() const;
    // The most received bytes that wait to be taken: past it the event thread stops reading, and
    // the device's own buffers and flow control hold the sender, until some are taken.
    int ReceiveBound() const { return FReceiveBound; }
    void SetReceiveBound(int Value);
    // Count once the bytes are on their way: what the device does not take at once waits in the
    // port's output queue and goes out, in order, as the line allows. Only when the queue has no
    // room for them does the call wait, up to WriteTimeout, for the line to drain; -1 when it
    // did not, and the bytes go out later all the same. Closing the port drops what still waits
    // in the queue, and then what the driver holds too; a close after the queue and the driver
    // have drained (TCloseDrain) drops nothing.
    int Write(const void* Buffer, int Count);
    // Bytes waiting in the output queue, and how many more it takes without a wait.
    int OutputQueued() const;
    // Bytes the driver has taken and not yet sent (0 while closed or where it cannot tell).
    int DriverQueued() const;
    // Drops what waits in the output queue and what the driver holds for output.
    void DropOutput();
    int OutputRoom() const;
    // Received bytes handed on as soon as they are read, not gathered for a few milliseconds
    // first: for a protocol that answers each packet. Kept across opens.
    void SetPromptDelivery(bool Value);
    // Successful opens so far: tells a reopened port from the one a caller started with.
    quint64 Opens() const { return FOpens; }

    int Handle() const { return FHandle; }
    const TControlBlock& ControlBlock() const { return FControlBlock; }

    const QString& DeviceName() const { return FDeviceName; }
    // The path that the last open of DeviceName went to.
    const QString& DevicePath() const { return FDevicePath; }
    void SetDeviceName(const QString& Value);
    int ReadTimeout() const { return FReadTimeout; }
    void SetReadTimeout(int Value) { FReadTimeout = Value; }
    int WriteTimeout() const { return FWriteTimeout; }
    void SetWriteTimeout(int Value) { FWriteTimeout = Value; }
    int ReadBufSize() const { return FReadBufSize; }
    void SetReadBufSize(int Value);
    int WriteBufSize() const { return FWriteBufSize; }
    void SetWriteBufSize(int Value);
    TCommEventTypes MonitorEvents() const { return FMonitorEvents; }
    void SetMonitorEvents(TCommEventTypes Value);
    TBaudrate BaudRate() const { return FBaudRate; }
    void SetBaudRate(TBaudrate Value);
    TParity Parity() const { return FParity; }
    void SetParity(TParity Value);
    TStopbits Stopbits() const { return FStopbits; }
    void SetStopbits(TStopbits Value);
    TDatabits Databits() const { return FDatabits; }
    void SetDatabits(TDatabits Value);
    TCommEventChars* EventChars() { return &FEventChars; }
    const TCommEventChars* EventChars() const { return &FEventChars; }
    TCommOptions Options() const { return FOptions; }
    void SetOptions(TCommOptions Value);
    TFlowControl FlowControl() const { return FFlowControl; }
    void SetFlowControl(TFlowControl Value);
    // Where DTR and RTS stand after an open and after a change of flow control; a change while
    // open moves the line at once. A line that the flow control drives keeps to the flow control.
    TLineAtOpen DtrAtOpen() const { return FDtrAtOpen; }
    void SetDtrAtOpen(TLineAtOpen Value);
    TLineAtOpen RtsAtOpen() const { return FRtsAtOpen; }
    void SetRtsAtOpen(TLineAtOpen Value);

    // Pushes the line settings to the port; nothing while closed. DTR and RTS move only where
    // the flow control's rule says so, at open and when the flow control changes; otherwise
    // they stay as the lines stand.
    void UpdateDataControlBlock();

    // The modem lines in hand, on the open port; none of these touches the line settings. A
    // failure, or a closed port, raises ECommError with the system's code: a driver without
    // modem lines (a pty) cannot move DTR or RTS.
    void SetDtr(bool Raised);
    void SetRts(bool Raised);
    // A break of Ms milliseconds: the line goes to space now, and back when the time is up,
    // without holding the caller; a close ends it at once. Ms of 0 or less sends none.
    void SetBreak(int Ms);
    // The TIOCM_ bits of the lines as the driver holds them; none where it has no modem lines.
    std::optional<int> ModemLines() const;
    // Under Dtr/Dsr, output waits in the output queue while DSR is low: Linux has no DSR flow
    // in its drivers, so the port keeps it itself. What the driver has taken still goes out.
    bool OutputStopped() const;
    // The driver tells of no change of CTS, DSR, RI or DCD (it has no TIOCMIWAIT), so the lines
    // are read every ModemPollMs while the port is open and their handlers called on a change.
    bool ModemLinesPolled() const { return FModemPoll.isActive(); }
    static constexpr int ModemPollMs = 250;

signals:
    // Count more bytes of Write's went to the device (the driver has them): reported from the
    // main thread's event loop, also for what the event thread hands on later, so that a progress
    // figure counts what was handed over, not what was asked for.
    void HandedOver(qint64 Count);
    // Nothing waits in the output queue any more: all went to the device, or a close dropped it.
    void OutputDrained();
    // A connection that Open started has opened the port.
    void Connected();
    // A connection that Open started failed, with the errno of TConnectOutcome; the port is closed.
    void ConnectFailed(int Code);
    // The output queue stopped or went on (OutputStopped).
    void OutputStoppedChanged();

public:

    TNotifyEvent OnBreak;
    TNotifyEvent OnCts;
    TNotifyEvent OnDsr;
    TCommErrorEvent OnError;
    TNotifyEvent OnRing;
    TNotifyEvent OnRlsd;
    TCommRxCharEvent OnRxChar;
    TNotifyEvent OnRxFlag;
    TNotifyEvent OnTxEmpty;
    // The device went away under an open port (adapter unplugged, hang-up); called once on the
    // main thread after the event thread has left its loop.
    TNotifyEvent OnDeviceLost;
    // Gets what a handler threw, after the handler and on the main thread, in the middle of a
    // dispatch: it must not wait itself (the window queues its box).
    std::function<void(const std::exception& E)> OnHandlerError;
    // Turns DeviceName into the device's path at every open ("Com1" through the settings file);
    // without it the name is looked up among the devices present under /dev.
    std::function<QString(const QString& DeviceName)> DeviceLookup;
    // Asked at every open, once the device is held for this program and before anything on it
    // changes, where other programs of this user have it open too (they took no lock); true goes
    // on, false leaves the port closed and the device as it was. Without it the open goes on.
    // The programs are looked for just before the device is opened, and again once it is held
    // where any were found: one that opens the device in between is not seen.
    std::function<bool(const QList<THolder>& Holders)> OnSharedDevice;
    // The time of each read, in ms since the epoch; the wall clock when empty. Set while closed;
    // called on the event thread.
    std::function<qint64()> Clock;
    // Reaches the devices named by a network address; without it such a name fails to open.
    TNetConnector NetConnector;
    // Makes the device object over a local device once it is open (MakeSerialDevice when empty):
    // a test hands in its stand-in for a driver here. Set while closed.
    TSerialDeviceFactory DeviceFactory;
    // True while input waits for the main thread (the user types): a dispatch then carries one
    // round of received bytes, not several, so that the input is taken at once.
    std::function<bool()> InputWaiting;

protected:
    virtual void OpenDevice();
    void CloseDevice();
    void CheckNotOpen();
    void UpdateCommTimeouts();
    void Lock() { FIoLock.Enter(); }
    void Unlock() { FIoLock.Leave(); }
    void HandleCommEvent(QObject* Sender);
    // Runs Handler and passes on whatever it throws to OnHandlerError.
    template <typename F>
    void RunHandler(F&& Handler);
    bool DispatchReceived();

    int FHandle = -1;
    TControlBlock FControlBlock;

private:
    QString FDeviceName = QStringLiteral("Com2");
    QString FDevicePath;
    TCriticalSection FIoLock;
    int FReadTimeout = 1000;
    int FWriteTimeout = 1000;
    int FReadBufSize = 4096;
    int FWriteBufSize = 2048;
    TCommEventTypes FMonitorEvents = TCommEventTypes::FromBits(0x01FF);
    TBaudrate FBaudRate = br9600;
    TParity FParity = paNone;
    TStopbits FStopbits = sb10;
    TDatabits FDatabits = da8;
    TCommEventThread* FEventThread = nullptr;
    // Shared with the event thread, which drains it.
    std::shared_ptr<TOutputQueue> FOutput;
    // Filled by the event thread, taken by Read and TakeReceived.
    std::shared_ptr<TReceiveQueue> FReceived;
    int FReceiveBound;
    // A report of the output queue waits in the main thread's event queue: one is enough.
    std::atomic<bool> FOutputReportPosted{false};
    void ReportOutput();
    // The rest of an open, once the device is held: the event thread and the settings.
    void StartOn();
    void StartConnect();
    void ConnectDone(TConnectOutcome Outcome);
    TLineProperties LineProperties() const;
    void MoveModemLine(int Line, bool Raised, const QString& Failure);
    // Stops the output queue under Dtr/Dsr while DSR is low, and lets it go on otherwise.
    void FollowDsr();
    void SetOutputStopped(bool Stopped);
    // Starts the modem lines' poll where the event thread cannot wait for them, ends it otherwise.
    void UpdateModemPoll();
    void PollModemLines();
    void EndBreak();
    quint64 FOpens = 0;
    bool FPrompt = false;
    // Set at open and by a change of flow control: the next update moves DTR and RTS by its rule.
    bool FApplyLines = false;
    QTimer FBreakTimer;
    QTimer FModemPoll;
    // The lines at the last poll.
    int FPolledLines = 0;
    // The event thread waited for the lines when last looked at: a watch that ends later starts
    // the poll.
    bool FLinesWatched = false;
    // The open that the running break belongs to.
    quint64 FBreakOpen = 0;
    // The open device; shared with the event thread where it is a network port.
    std::shared_ptr<TSerialDevice> FDevice;
    // The open device is a network port.
    bool FNetwork = false;
    std::unique_ptr<TConnecting> FConnecting;
    TCommEventChars FEventChars{this};
    TCommOptions FOptions;
    TFlowControl FFlowControl = fcDefault;
    TLineAtOpen FDtrAtOpen = loFlow;
    TLineAtOpen FRtsAtOpen = loFlow;
};

class TComm : public TCustomComm {
    Q_OBJECT
public:
    using TCustomComm::TCustomComm;
};
