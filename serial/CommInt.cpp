// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/CommInt.h"

#include "base/Catching.h"
#include "serial/posix/SerialDevice.h"
#include "serial/CommEventThread.h"
#include "serial/NetAddress.h"
#include "serial/ControlBlock.h"
#include "serial/OutputQueue.h"
#include "serial/PortNames.h"
#include "serial/ReceiveQueue.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {
// The output queue holds at least this much, whatever the output buffer size: a few macros
// played while the far end does not read.
constexpr int MinOutputBound = 64 * 1024;

int OutputBound(int WriteBufSize)
{
    return std::max(WriteBufSize, MinOutputBound);
}

// Received bytes that may wait for the main thread: close to a second of a 12 Mbaud line, so a
// window busy for a moment loses nothing on a line without flow control.
constexpr int DefaultReceiveBound = 1024 * 1024;
} // namespace

void RaiseCommError(const QString& Msg, int Code)
{
    throw ECommError(Msg + QStringLiteral(" (Error: %1) ").arg(Code), Code);
}

bool GetCommState(int Handle, TControlBlock& Block)
{
    const TSysResult<TTermSettings> Settings = ReadTermSettings(Handle);
    if (!Settings.ok())
        return false;
    Block = FromTermSettings(Settings.value(), Block);
    return true;
}

// --- TCommEventChars ---

TCommEventChars::TCommEventChars(TCustomComm* AComm) : Comm(AComm) {}

void TCommEventChars::SetEventChar(int Index, uint8_t Value)
{
    switch (Index) {
    case 1: FXonChar = Value; break;
    case 2: FXoffChar = Value; break;
    case 3: FErrorChar = Value; break;
    case 4: FEofChar = Value; break;
    case 5: FEvtChar = Value; break;
    default: break;
    }
    if (Comm)
        Comm->UpdateDataControlBlock();
}

void TCommEventChars::CopyFrom(const TCommEventChars* Source)
{
    if (!Source)
        throw EConvertError(QStringLiteral("Cannot assign a nil to a TCommEventChars"));
    FXonChar = Source->FXonChar;
    FXoffChar = Source->FXoffChar;
    FErrorChar = Source->FErrorChar;
    FEofChar = Source->FEofChar;
    FEvtChar = Source->FEvtChar;
}

// --- TCustomComm ---

TCustomComm::TCustomComm(QObject* AOwner) : QObject(AOwner), FReceiveBound(DefaultReceiveBound)
{
    FBreakTimer.setSingleShot(true);
    connect(&FBreakTimer, &QTimer::timeout, this, &TCustomComm::EndBreak);
    FModemPoll.setInterval(ModemPollMs);
    connect(&FModemPoll, &QTimer::timeout, this, &TCustomComm::PollModemLines);
    FOutput = std::make_shared<TOutputQueue>(OutputBound(FWriteBufSize));
    FReceived = std::make_shared<TReceiveQueue>(FReceiveBound, std::max(FReadBufSize, 1));
    FOutput->SetOnProgress([this] {
        if (!FOutputReportPosted.exchange(true))
            QMetaObject::invokeMethod(this, &TCustomComm::ReportOutput, Qt::QueuedConnection);
    });
}

void TCustomComm::ReportOutput()
{
    FOutputReportPosted.store(false);
    const qint64 Count = FOutput->TakeHandedOver();
    if (Count > 0)
        emit HandedOver(Count);
    if (FOutput->Size() == 0)
        emit OutputDrained();
}

TCustomComm::~TCustomComm()
{
    Close();
}

template <typename F>
void TCustomComm::RunHandler(F&& Handler)
{
    Catching(std::forward<F>(Handler), [this](const std::exception& E) {
        if (OnHandlerError)
            OnHandlerError(E);
    });
}

bool TCustomComm::IsOpen() const
{
    return FHandle >= 0;
}

void TCustomComm::CheckNotOpen()
{
    if (IsOpen())
        RaiseCommError(QStringLiteral("Port already assigned (open)"), -1);
}

void TCustomComm::OpenDevice()
{
    FDevicePath = DeviceLookup ? DeviceLookup(FDeviceName) : DevicePathFor(FDeviceName, nullptr, TDeviceRoots());
    FNetwork = IsNetAddress(FDevicePath);
    if (FNetwork) {
        StartConnect();
        return;
    }
    // Looking through /proc takes milliseconds, and until the device is raw a fresh terminal
    // echoes what the far end sends: so the look comes before open(), where it costs the line
    // nothing, and is repeated on the held device only where it found somebody.
    std::function<bool(int)> Proceed;
    if (OnSharedDevice && !OtherHolders(FDevicePath).isEmpty())
        Proceed = [this](int) {
            const QList<THolder> Others = OtherHolders(FDevicePath);
            return Others.isEmpty() || OnSharedDevice(Others);
        };
    const TSysResult<int> Fd = OpenSerialDevice(FDevicePath, Proceed);
    if (Fd.ok()) {
        FHandle = Fd.value();
        return;
    }
    const TSysError& Error = Fd.error();
    // The user chose to leave the device to the program that has it: the port stays closed.
    if (Error.Is(OpenStep::Declined))
        return;
    if (Error.Is(OpenStep::RawRefused))
        RaiseCommError(QStringLiteral("Error updating DataControlBlock"), Error.Code);
    if (Error.Is(OpenStep::NotATerminal))
        RaiseCommError(QStringLiteral("Invalid device handle, access denied"), -1);
    RaiseCommError(QStringLiteral("Error accessing specified device"), Error.Code);
}

void TCustomComm::CloseDevice()
{
    // A failing close is not raised: the descriptor is released whatever the system says, the
    // port is closed either way and nothing is left for the user to do; an exception here would
    // reach the callers that close from a timer or a destructor.
    if (FDevice)
        static_cast<void>(FDevice->Close());
    else if (FHandle >= 0)
        static_cast<void>(CloseSerialDevice(FHandle));
    FDevice.reset();
    FHandle = -1;
}

void TCustomComm::StartConnect()
{
    if (!NetConnector)
        RaiseCommError(QStringLiteral("Error accessing specified device"), EPROTONOSUPPORT);
    // The line as it is to run, sent with the connection so that the port opens with it in force.
    const TTermSettings Wanted = ToTermSettings(BuildControlBlock(TControlBlock(), LineProperties()), TTermSettings());
    FConnecting = NetConnector(FDevicePath, Wanted, [this](TConnectOutcome Outcome) { ConnectDone(std::move(Outcome)); });
}

void TCustomComm::ConnectDone(TConnectOutcome Outcome)
{
    FConnecting.reset();
    if (!Outcome.Device) {
        emit ConnectFailed(Outcome.Code);
        return;
    }
    FDevice = std::move(Outcome.Device);
    FHandle = FDevice->Fd();
    int Failed = 0;
    try {
        StartOn();
    } catch (const ECommError& Error) {
        Failed = Error.ErrorCode;
    }
    if (Failed != 0) {
        Close();
        emit ConnectFailed(Failed);
        return;
    }
    emit Connected();
}

void TCustomComm::Open()
{
    CheckNotOpen();
    if (Connecting())
        return;
    OpenDevice();
    if (!IsOpen())
        return;
    StartOn();
}

void TCustomComm::StartOn()
{
    if (!FDevice)
        FDevice = DeviceFactory ? DeviceFactory(FHandle) : MakeSerialDevice(FHandle);
    FControlBlock = TControlBlock();

    ++FOpens;
    FReceived->Clear();
    // DSR is followed whatever the handlers want: the Dtr/Dsr flow control may be chosen later.
    TCommEventTypes ThreadEvents = FMonitorEvents;
    ThreadEvents.Include(evDsr);
    FEventThread = new TCommEventThread(FHandle, ThreadEvents, FOutput, FReceived, Clock, FDevice);
    FEventThread->OnCommEvent = [this](QObject* Sender) { HandleCommEvent(Sender); };
    FEventThread->SetPrompt(FPrompt);
    FEventThread->OnDeviceLost = [this](QObject*) {
        if (OnDeviceLost)
            RunHandler([this] { OnDeviceLost(this); });
    };

    UpdateCommTimeouts();
    FApplyLines = true;
    UpdateDataControlBlock();
    // The driver's queues have fixed sizes; ReadBufSize still sets the XON/XOFF thresholds.
    FollowDsr();
    UpdateModemPoll();
}

void TCustomComm::Close()
{
    FConnecting.reset();
    if (!IsOpen())
        return;
    if (FEventThread) {
        FEventThread->Stop();
        FEventThread = nullptr;
    }
    // A close that drops bytes of the queue drops the driver's too: they would only reach the far
    // end cut short, and on a line that flow control holds the system's close would wait for them.
    const bool Dropping = FOutput->Size() > 0 || DriverQueued() > 0;
    FOutput->Clear();
    FReceived->Clear();
    if (Dropping)
        FDevice->DropOutput();
    FModemPoll.stop();
    CloseDevice();
    SetOutputStopped(false);
}

void TCustomComm::UpdateCommTimeouts()
{
    // A socket is non-blocking from its start.
    if (FNetwork)
        return;
    const TSysResult<void> Done = SetImmediateReads(FHandle);
    if (!Done.ok())
        RaiseCommError(QStringLiteral("Error updating CommTimeouts"), Done.error().Code);
}

bool TCustomComm::CommState(TControlBlock& Block) const
{
    if (!IsOpen() || !FDevice)
        return false;
    const TSysResult<TTermSettings> Settings = FDevice->ReadSettings();
    if (!Settings.ok())
        return false;
    Block = FromTermSettings(Settings.value(), Block);
    return true;
}

QString TCustomComm::RefusedSettings() const
{
    return IsOpen() && FDevice ? FDevice->Refused() : QString();
}

TLineProperties TCustomComm::LineProperties() const
{
    TLineProperties Line;
    Line.BaudRate = FBaudRate;
    Line.Parity = FParity;
    Line.Stopbits = FStopbits;
    Line.Databits = FDatabits;
    Line.XonChar = FEventChars.XonChar();
    Line.XoffChar = FEventChars.XoffChar();
    Line.ErrorChar = FEventChars.ErrorChar();
    Line.EofChar = FEventChars.EofChar();
    Line.EvtChar = FEventChars.EvtChar();
    Line.ReadBufSize = FReadBufSize;
    Line.FlowControl = FFlowControl;
    Line.Options = FOptions;
    return Line;
}

void TCustomComm::UpdateDataControlBlock()
{
    if (!IsOpen())
        return;
    CommState(FControlBlock);
    // Linux raises both lines at open; a driver without modem lines (a pty) keeps them so.
    const int Lines = FDevice->ModemLines().value_or(TIOCM_DTR | TIOCM_RTS);
    FControlBlock = WithModemLines(FControlBlock, Lines & TIOCM_DTR, Lines & TIOCM_RTS);
    const TControlBlock Reported = FControlBlock;

    TControlBlock Block = BuildControlBlock(FControlBlock, LineProperties());

    int Error = CheckControlBlock(Block);
    if (Error == 0) {
        const TSysResult<TTermSettings> Current = FDevice->ReadSettings();
        const TSysResult<void> Written =
            Current.ok() ? FDevice->WriteSettings(ToTermSettings(Block, Current.value())) : Current.error();
        if (!Written.ok())
            Error = Written.error().Code;
    }
    if (Error != 0)
        RaiseCommError(QStringLiteral("Error updating DataControlBlock"), Error);

    if (FApplyLines) {
        // The flow control's rule sets the lines once, at open and when the flow control
        // changes; only a control field that it changed moves its line.
        int Raise = 0;
        int Lower = 0;
        auto Move = [&](uint32_t Mask, int State, int Line) {
            if ((Block.Flags & Mask) == (Reported.Flags & Mask))
                return;
            if (State > 0)
                Raise |= Line;
            else if (State == 0)
                Lower |= Line;
        };
        // A line chosen raised or lowered goes so, unless the flow control drives it; the block
        // then says where it stands, as it would for a line moved by hand.
        auto Choose = [&](TLineAtOpen Choice, uint32_t Mask, uint32_t Enable, int State, int Line) {
            if (Choice == loFlow || State < 0)
                return false;
            const bool Raised = Choice == loRaised;
            Block.Flags = (Block.Flags & ~Mask) | (Raised ? Enable : 0);
            if (Raised != bool(Lines & Line))
                (Raised ? Raise : Lower) |= Line;
            return true;
        };
        if (!Choose(FDtrAtOpen, DcbFlag::DtrControlMask, DcbFlag::DtrControlEnable, DtrLineState(Block), TIOCM_DTR))
            Move(DcbFlag::DtrControlMask, DtrLineState(Block), TIOCM_DTR);
        if (!Choose(FRtsAtOpen, DcbFlag::RtsControlMask, DcbFlag::RtsControlEnable, RtsLineState(Block), TIOCM_RTS))
            Move(DcbFlag::RtsControlMask, RtsLineState(Block), TIOCM_RTS);
        if (Raise || Lower) {
            const TSysResult<void> Moved = FDevice->SetModemLines(Raise, Lower);
            if (!Moved.ok() && !NoModemLines(Moved.error()))
                RaiseCommError(QStringLiteral("Error updating DataControlBlock"), Moved.error().Code);
        }
        FApplyLines = false;
    } else {
        // Any other setting leaves the lines where they stand, and the block says where.
        Block = WithModemLines(Block, Lines & TIOCM_DTR, Lines & TIOCM_RTS);
    }
    // Drivers drop what they cannot do without a word (a pty keeps 8 data bits and no parity):
    // the block is what the device took.
    FControlBlock = Block;
    CommState(FControlBlock);
}

void TCustomComm::SetDtr(bool Raised)
{
    MoveModemLine(TIOCM_DTR, Raised, QStringLiteral("Error setting DTR"));
}

void TCustomComm::SetRts(bool Raised)
{
    MoveModemLine(TIOCM_RTS, Raised, QStringLiteral("Error setting RTS"));
}

void TCustomComm::MoveModemLine(int Line, bool Raised, const QString& Failure)
{
    if (!IsOpen())
        RaiseCommError(Failure, EBADF);
    const TSysResult<void> Moved = FDevice->SetModemLines(Raised ? Line : 0, Raised ? 0 : Line);
    if (!Moved.ok())
        RaiseCommError(Failure, Moved.error().Code);
    const int Lines = FDevice->ModemLines().value_or(0);
    FControlBlock = WithModemLines(FControlBlock, Lines & TIOCM_DTR, Lines & TIOCM_RTS);
}

// TIOCSBRK now and TIOCCBRK from a timer: tcsendbreak would hold the calling thread for the whole
// break, and the main thread must not stand still for a quarter of a second.
void TCustomComm::SetBreak(int Ms)
{
    if (!IsOpen())
        RaiseCommError(QStringLiteral("Error setting BREAK"), EBADF);
    if (Ms <= 0)
        return;
    const TSysResult<void> Started = FDevice->SetBreak(true);
    if (!Started.ok())
        RaiseCommError(QStringLiteral("Error setting BREAK"), Started.error().Code);
    FBreakOpen = FOpens;
    FBreakTimer.start(Ms);
}

void TCustomComm::EndBreak()
{
    // A close in between has ended the break with the device; a later open is another line.
    if (!IsOpen() || !FDevice || FBreakOpen != FOpens)
        return;
    const TSysResult<void> Ended = FDevice->SetBreak(false);
    if (!Ended.ok())
        RunHandler([&] { RaiseCommError(QStringLiteral("Error clearing BREAK"), Ended.error().Code); });
}

bool TCustomComm::OutputStopped() const
{
    return FOutput->Stopped();
}

void TCustomComm::FollowDsr()
{
    bool Stop = false;
    if (IsOpen() && FDevice && FFlowControl == fcDTR) {
        // A driver without modem lines has no DSR to wait for: holding would never end.
        const TSysResult<int> Lines = FDevice->ModemLines();
        Stop = Lines.ok() && !(Lines.value() & TIOCM_DSR);
    }
    SetOutputStopped(Stop);
}

void TCustomComm::SetOutputStopped(bool Stopped)
{
    if (!FOutput->SetStopped(Stopped))
        return;
    // Woken, the event thread drains what waited.
    if (!Stopped && FEventThread)
        FEventThread->NoteWrite();
    emit OutputStoppedChanged();
}

void TCustomComm::UpdateModemPoll()
{
    bool Poll = false;
    FLinesWatched = IsOpen() && FEventThread && FEventThread->WatchesModemLines();
    if (IsOpen() && FDevice && FEventThread && !FLinesWatched) {
        const TSysResult<int> Lines = FDevice->ModemLines();
        Poll = Lines.ok();
        if (Poll && !FModemPoll.isActive())
            FPolledLines = Lines.value();
    }
    if (!Poll)
        FModemPoll.stop();
    else if (!FModemPoll.isActive())
        FModemPoll.start();
}

void TCustomComm::PollModemLines()
{
    if (!IsOpen() || !FDevice)
        return;
    const TSysResult<int> Lines = FDevice->ModemLines();
    if (!Lines.ok())
        return;
    const int Changed = Lines.value() ^ FPolledLines;
    FPolledLines = Lines.value();
    if (Changed & TIOCM_DSR)
        FollowDsr();
    // In the order a dispatch calls them; a handler may close the port.
    const struct {
        int Line;
        TCommEventType Event;
        const TNotifyEvent& Handler;
    } Watched[] = {{TIOCM_CTS, evCts, OnCts}, {TIOCM_DSR, evDsr, OnDsr}, {TIOCM_RNG, evRing, OnRing},
                   {TIOCM_CAR, evRlsd, OnRlsd}};
    const quint64 Open = FOpens;
    for (const auto& W : Watched) {
        if ((Changed & W.Line) && FMonitorEvents.Contains(W.Event) && W.Handler && IsOpen() && FOpens == Open)
            RunHandler([&] { W.Handler(this); });
    }
}

std::optional<int> TCustomComm::ModemLines() const
{
    if (!IsOpen())
        RaiseCommError(QStringLiteral("Error reading modem lines"), EBADF);
    const TSysResult<int> Lines = FDevice->ModemLines();
    if (Lines.ok())
        return Lines.value();
    if (NoModemLines(Lines.error()))
        return std::nullopt;
    RaiseCommError(QStringLiteral("Error reading modem lines"), Lines.error().Code);
}

int TCustomComm::Read(void* Buffer, int Count)
{
    if (!IsOpen())
        RaiseCommError(QStringLiteral("Read error"), EBADF);
    bool Resume = false;
    const int Done = FReceived->Read(static_cast<char*>(Buffer), std::max(Count, 0), Resume);
    if (Resume && FEventThread)
        FEventThread->NoteTaken();
    return Done;
}

bool TCustomComm::TakeReceived(TReceivedBlock& Block)
{
    if (!IsOpen())
        RaiseCommError(QStringLiteral("Read error"), EBADF);
    bool Resume = false;
    const bool Took = FReceived->Take(Block, Resume);
    if (Resume && FEventThread)
        FEventThread->NoteTaken();
    return Took;
}

int TCustomComm::ReceivedWaiting() const
{
    return FReceived->Waiting();
}

void TCustomComm::SetReceiveBound(int Value)
{
    FReceiveBound = std::max(Value, 1);
    FReceived->SetBound(FReceiveBound);
}

int TCustomComm::Write(const void* Buffer, int Count)
{
    Lock();
    int Error = EBADF;
    const TOutputQueue::TPut Put =
        FDevice ? FOutput->Put(*FDevice, static_cast<const char*>(Buffer), std::max(Count, 0), FWriteTimeout, Error)
                : TOutputQueue::Failed;
    if (Put != TOutputQueue::Failed && FEventThread)
        FEventThread->NoteWrite();
    Unlock();
    if (Put == TOutputQueue::Failed)
        RaiseCommError(QStringLiteral("Write error"), Error);
    return Put == TOutputQueue::Taken ? Count : -1;
}

int TCustomComm::OutputQueued() const
{
    return FOutput->Size();
}

int TCustomComm::DriverQueued() const
{
    if (!IsOpen() || !FDevice)
        return 0;
    return std::max(FDevice->OutQueue().value_or(0), 0);
}

void TCustomComm::DropOutput()
{
    FOutput->Clear();
    if (IsOpen() && FDevice)
        FDevice->DropOutput();
}

void TCustomComm::SetPromptDelivery(bool Value)
{
    FPrompt = Value;
    if (FEventThread)
        FEventThread->SetPrompt(Value);
}

int TCustomComm::OutputRoom() const
{
    return FOutput->Room();
}

// Bytes that the event thread reads while OnRxChar runs are handed to it again within the same
// dispatch, as further received-data events, for as long as it takes bytes and for a few
// milliseconds at most: the main thread gets back to its window between bursts, or at once while
// input waits for it, and a dispatch is asked for again for what is left. Every round takes the
// gathered events afresh, so a line error always comes before the bytes it was counted with.
void TCustomComm::HandleCommEvent(QObject* Sender)
{
    constexpr auto Burst = std::chrono::milliseconds(10);
    const auto Deadline = std::chrono::steady_clock::now() + Burst;
    // A handler may close the port: what is left of the word then goes nowhere.
    auto Still = [this, Sender] { return FEventThread && Sender == FEventThread; };
    uint32_t EventMask = 0;
    auto Notify = [this, &Still, &EventMask](uint32_t Bit, const TNotifyEvent& Handler) {
        if ((EventMask & Bit) && Handler && Still())
            RunHandler([&] { Handler(this); });
    };
    // The event thread's watch of the modem lines may have found that the driver cannot wait.
    if (FLinesWatched && FEventThread && !FEventThread->WatchesModemLines())
        UpdateModemPoll();
    while (Still()) {
        uint32_t Errors = 0;
        EventMask |= FEventThread->TakeEvents(Errors);
        if (EventMask & EventMasks[evDsr]) {
            FollowDsr();
            if (!FMonitorEvents.Contains(evDsr))
                EventMask &= ~EventMasks[evDsr];
        }
        // Bytes whose event an earlier round of another dispatch took, and left for later.
        if (FMonitorEvents.Contains(evRxChar) && FReceived->Waiting() > 0)
            EventMask |= EventMasks[evRxChar];

        Notify(EventMasks[evBreak], OnBreak);
        Notify(EventMasks[evCts], OnCts);
        Notify(EventMasks[evDsr], OnDsr);
        if ((EventMask & EventMasks[evError]) && OnError && Still())
            RunHandler([&] { OnError(this, int(Errors)); });
        Notify(EventMasks[evRing], OnRing);
        Notify(EventMasks[evRlsd], OnRlsd);
        bool Took = false;
        if ((EventMask & EventMasks[evRxChar]) && OnRxChar && Still())
            Took = DispatchReceived();
        Notify(EventMasks[evRxFlag], OnRxFlag);
        Notify(EventMasks[evTxEmpty], OnTxEmpty);

        if (!Took)
            return;
        if (std::chrono::steady_clock::now() >= Deadline || (InputWaiting && InputWaiting())) {
            if (Still() && FReceived->Waiting() > 0)
                FEventThread->Post();
            return;
        }
        EventMask = EventMasks[evRxChar];
    }
}

// True when the handler took some of the bytes of the first waiting block.
bool TCustomComm::DispatchReceived()
{
    const int Count = FReceived->FrontSize();
    if (Count <= 0)
        return false;
    const qint64 Before = FReceived->Taken();
    RunHandler([&] { OnRxChar(this, Count); });
    return FReceived->Taken() != Before;
}

// --- property writes ---

void TCustomComm::SetDeviceName(const QString& Value)
{
    if (Value == FDeviceName)
        return;
    CheckNotOpen();
    FDeviceName = Value;
}

void TCustomComm::SetReadBufSize(int Value)
{
    if (Value == FReadBufSize)
        return;
    CheckNotOpen();
    FReadBufSize = Value;
    FReceived->SetBlockLimit(std::max(Value, 1));
}

void TCustomComm::SetWriteBufSize(int Value)
{
    if (Value == FWriteBufSize)
        return;
    CheckNotOpen();
    FWriteBufSize = Value;
    FOutput->SetBound(OutputBound(Value));
}

void TCustomComm::SetMonitorEvents(TCommEventTypes Value)
{
    if (Value == FMonitorEvents)
        return;
    CheckNotOpen();
    FMonitorEvents = Value;
}

void TCustomComm::SetBaudRate(TBaudrate Value)
{
    if (Value == FBaudRate)
        return;
    FBaudRate = Value;
    UpdateDataControlBlock();
}

void TCustomComm::SetParity(TParity Value)
{
    if (Value == FParity)
        return;
    FParity = Value;
    UpdateDataControlBlock();
}

void TCustomComm::SetStopbits(TStopbits Value)
{
    if (Value == FStopbits)
        return;
    FStopbits = Value;
    UpdateDataControlBlock();
}

void TCustomComm::SetDatabits(TDatabits Value)
{
    if (Value == FDatabits)
        return;
    FDatabits = Value;
    UpdateDataControlBlock();
}

void TCustomComm::SetOptions(TCommOptions Value)
{
    if (Value == FOptions)
        return;
    FOptions = Value;
    UpdateDataControlBlock();
}

void TCustomComm::SetFlowControl(TFlowControl Value)
{
    if (Value == FFlowControl)
        return;
    FFlowControl = Value;
    FApplyLines = true;
    UpdateDataControlBlock();
    FollowDsr();
}

void TCustomComm::SetDtrAtOpen(TLineAtOpen Value)
{
    if (Value == FDtrAtOpen)
        return;
    FDtrAtOpen = Value;
    FApplyLines = true;
    UpdateDataControlBlock();
}

void TCustomComm::SetRtsAtOpen(TLineAtOpen Value)
{
    if (Value == FRtsAtOpen)
        return;
    FRtsAtOpen = Value;
    FApplyLines = true;
    UpdateDataControlBlock();
}
