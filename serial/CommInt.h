// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The serial port component: line settings, open and close, reads and writes with time-outs,
// and the event thread that hands line events to the main thread.
#include "base/Exception.h"
#include "serial/CommObjs.h"
#include "system/DeviceHolders.h"
#include "serial/ReceivedBlock.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>

enum TBaudrate : uint8_t {
    br50, br100, br110, br150, br200, br300, br600, br1200, br2400, br4800,
    br9600, br14400, br19200, br38400, br56000, br57600, br115200, br128000, br256000
};
enum TParity : uint8_t { paNone, paOdd, paEven, paMark, paSpace };
enum TStopbits : uint8_t { sb10, sb15, sb20 };
enum TDatabits : uint8_t { da4, da5, da6, da7, da8 };
enum TFlowControl : uint8_t { fcNone, fcCTS, fcDTR, fcSoftware, fcDefault };
enum TCommOption : uint8_t { coParityCheck, coDsrSensitivity, coIgnoreXOff, coErrorChar, coNullStrip };
enum TCommEventType : uint8_t {
    evBreak, evCts, evDsr, evError, evRing, evRlsd, evRxChar, evRxFlag, evTxEmpty
};

constexpr int BaudRateCount = 19;
constexpr int DataBitsCount = 5;
constexpr int ParityCount = 5;
constexpr int StopBitsCount = 3;
constexpr int FlowControlCount = 5;
constexpr int CommOptionCount = 5;
constexpr int CommEventTypeCount = 9;

extern const uint32_t BaudRateValues[BaudRateCount];
extern const uint8_t DataBitValues[DataBitsCount];
extern const uint8_t ParityCodes[ParityCount];
extern const uint8_t StopBitCodes[StopBitsCount];
extern const uint32_t OptionMasks[CommOptionCount];
// The port's event-mask bit of each TCommEventType; the event thread's bits are these.
inline constexpr uint32_t EventMasks[CommEventTypeCount] = {0x0040, 0x0008, 0x0010, 0x0080, 0x0100,
                                                            0x0020, 0x0001, 0x0002, 0x0004};
// Shown in the status bar and stored in the settings file.
extern const char* const ParityLetters[ParityCount];   // "n", "o", "e", "m", "s"
extern const char* const StopBitTexts[StopBitsCount];  // "1", "1,5", "2"

// A set of an enumeration, bit n standing for the member of ordinal n.
template <typename E, typename Bits>
class TSet {
public:
    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> Members)
    {
        for (E M : Members)
            FBits = static_cast<Bits>(FBits | Bit(M));
    }
    static constexpr TSet FromBits(Bits Value)
    {
        TSet S;
        S.FBits = Value;
        return S;
    }
    constexpr Bits ToBits() const { return FBits; }
    constexpr bool Contains(E M) const { return (FBits & Bit(M)) != 0; }
    constexpr bool Empty() const { return FBits == 0; }
    void Include(E M) { FBits = static_cast<Bits>(FBits | Bit(M)); }
    void Exclude(E M) { FBits = static_cast<Bits>(FBits & ~Bit(M)); }
    constexpr bool operator==(const TSet& Other) const { return FBits == Other.FBits; }
    constexpr bool operator!=(const TSet& Other) const { return FBits != Other.FBits; }

private:
    static constexpr Bits Bit(E M) { return static_cast<Bits>(Bits(1) << static_cast<int>(M)); }
    Bits FBits = 0;
};

using TCommEventTypes = TSet<TCommEventType, uint16_t>;
using TCommOptions = TSet<TCommOption, uint8_t>;

class ECommError : public Exception {
public:
    ECommError(const QString& Message, int Code) : Exception(Message), ErrorCode(Code) {}
    int ErrorCode;
};

// Raises ECommError with "<Msg> (Error: <Code>) ".
[[noreturn]] void RaiseCommError(const QString& Msg, int Code);

// The device control block: the line settings as one record, with the flag word's bits below.
struct TControlBlock {
    uint32_t BaudRate = 0;
    uint32_t Flags = 0;
    uint16_t XonLim = 0;
    uint16_t XoffLim = 0;
    uint8_t ByteSize = 8;
    uint8_t Parity = 0;
    uint8_t StopBits = 0;
    uint8_t XonChar = 0;
    uint8_t XoffChar = 0;
    uint8_t ErrorChar = 0;
    uint8_t EofChar = 0;
    uint8_t EvtChar = 0;
};

namespace DcbFlag {
constexpr uint32_t Binary = 0x0001;
constexpr uint32_t Parity = 0x0002;
constexpr uint32_t OutxCtsFlow = 0x0004;
constexpr uint32_t OutxDsrFlow = 0x0008;
constexpr uint32_t DtrControlMask = 0x0030;
constexpr uint32_t DtrControlEnable = 0x0010;
constexpr uint32_t DtrControlHandshake = 0x0020;
constexpr uint32_t DsrSensitivity = 0x0040;
constexpr uint32_t TXContinueOnXoff = 0x0080;
constexpr uint32_t OutX = 0x0100;
constexpr uint32_t InX = 0x0200;
constexpr uint32_t ErrorChar = 0x0400;
constexpr uint32_t Null = 0x0800;
constexpr uint32_t RtsControlMask = 0x3000;
constexpr uint32_t RtsControlEnable = 0x1000;
constexpr uint32_t RtsControlHandshake = 0x2000;
} // namespace DcbFlag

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

    void Open();
    void Close();
    bool IsOpen() const;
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

    // Pushes the line settings to the port; nothing while closed.
    void UpdateDataControlBlock();

signals:
    // Count more bytes of Write's went to the device (the driver has them): reported from the
    // main thread's event loop, also for what the event thread hands on later, so that a progress
    // figure counts what was handed over, not what was asked for.
    void HandedOver(qint64 Count);
    // Nothing waits in the output queue any more: all went to the device, or a close dropped it.
    void OutputDrained();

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
    // without it the name is looked up among the devices present.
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
    quint64 FOpens = 0;
    // The open device's modem lines.
    std::unique_ptr<TSerialDevice> FDevice;
    TCommEventChars FEventChars{this};
    TCommOptions FOptions;
    TFlowControl FFlowControl = fcDefault;
};

class TComm : public TCustomComm {
    Q_OBJECT
public:
    using TCustomComm::TCustomComm;
};
