// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The POSIX serial device: opening it exclusively, its termios settings, and what the event
// thread asks of it. Descriptors are plain ints; nothing here knows the component.
#include "base/SysResult.h"

#include <QString>
#include <cstdint>
#include <sys/types.h>
#include <functional>
#include <memory>

// termios as the kernel's termios2 holds it, with the rate in bits per second for both
// directions. The control characters use the indices of <termios.h>.
struct TTermSettings {
    static constexpr int CcCount = 19;
    uint32_t Iflag = 0;
    uint32_t Oflag = 0;
    uint32_t Cflag = 0;
    uint32_t Lflag = 0;
    uint8_t Cc[CcCount] = {};
    uint32_t Speed = 0;
};

// The driver's requests of a device, as ioctl(2) makes them; empty stands for ioctl(2) itself. A
// test hands one in to answer for a driver that a pty does not have (modem lines, breaks).
using TIoctl = std::function<int(int Fd, unsigned long Request, void* Argument)>;

// Reads and writes the settings through termios2, the rate always as BOTHER.
TSysResult<TTermSettings> ReadTermSettings(int Fd, const TIoctl& Ioctl = {});
TSysResult<void> WriteTermSettings(int Fd, const TTermSettings& Settings, const TIoctl& Ioctl = {});

// Opens Path for reading and writing, non-blocking, as no controlling terminal, and takes it for
// this program before anything touches the line: an advisory flock, which another copy of this
// program and other careful programs hold too, then TIOCEXCL against ordinary openers (root
// passes TIOCEXCL, and a program that takes no lock passes the flock, so a device already marked
// exclusive counts as held as well). A device held so by another program is closed again
// untouched: no termios change, no flush, no modem-line call. Then Proceed, where given, decides
// whether to go on with the device taken but not yet changed in any way; and at once the device
// is made raw (SetRawMode). Returns the descriptor, or the failure with the system's code (EBUSY
// when another program holds it) and, where the caller tells them apart, its step: NotATerminal
// (ENOTTY) for anything but a terminal device, RawRefused when the device would not be made raw,
// Declined (ECANCELED) when Proceed said no. Nothing stays open after a failure, and a device
// given back unused (a refusal, Declined) is neither flushed nor changed.
namespace OpenStep {
inline constexpr char NotATerminal[] = "isatty";
inline constexpr char RawRefused[] = "raw mode";
inline constexpr char Declined[] = "declined";
} // namespace OpenStep
TSysResult<int> OpenSerialDevice(const QString& Path, const std::function<bool(int Fd)>& Proceed = {});
// Discards the input queue, gives up the exclusive hold and closes the descriptor, each step
// whatever became of the one before it, so the descriptor is released in any case; the result is
// the first step that failed. What the driver holds for output is not discarded.
TSysResult<void> CloseSerialDevice(int Fd);
// Discards what the driver holds for output and has not sent yet.
void DropDeviceOutput(int Fd);
// Raw bytes both ways: no echo, no CR/LF translation, no canonical input, no signals, no
// software flow control, no output processing. Bytes that arrived before under the terminal
// layer's translation are dropped; those of a device that was raw already stay. Rate, frame and
// CRTSCTS stay as the device has them.
TSysResult<void> SetRawMode(int Fd);
// Non-blocking reads that return what has arrived, possibly nothing.
TSysResult<void> SetImmediateReads(int Fd);

// The driver's line counters (TIOCGICOUNT).
struct TLineCounters {
    uint32_t Cts = 0, Dsr = 0, Ring = 0, Dcd = 0;
    uint32_t Frame = 0, Overrun = 0, Parity = 0, Break = 0, BufOverrun = 0;
};

// What the component and its event thread need of an open device. Each call is safe from any
// thread; none owns the descriptor.
class TSerialDevice {
public:
    virtual ~TSerialDevice() = default;
    // Watched for arriving bytes and hang-up.
    virtual int Fd() const = 0;
    // Bytes waiting in the input queue and not yet sent from the output queue.
    virtual TSysResult<int> InQueue() const = 0;
    virtual TSysResult<int> OutQueue() const = 0;
    // Fails where the driver keeps no counters (a pty).
    virtual TSysResult<TLineCounters> Counters() const = 0;
    // From now on WakeFd (an eventfd) is signalled at each change of CTS, DSR, RI or DCD, where
    // the driver can wait for one; fails where no watcher could be started.
    virtual TSysResult<void> WatchModemLines(int WakeFd) = 0;
    // Ends the watch; once it returns, the device's descriptor is no longer used by it.
    virtual void StopWatching() = 0;
    // False once a watch found that the driver cannot wait for a change of the lines (it has no
    // TIOCMIWAIT), after it signalled WakeFd; true while it waits, and before any watch.
    virtual bool WatchingModemLines() const { return true; }
    // The modem lines as the driver holds them (TIOCM_ bits); fails where it has none (a pty:
    // NoModemLines tells that failure from others).
    virtual TSysResult<int> ModemLines() const = 0;
    // Raises the lines of Raise and lowers those of Lower (TIOCM_DTR, TIOCM_RTS).
    virtual TSysResult<void> SetModemLines(int Raise, int Lower) = 0;
    // Starts (TIOCSBRK) or ends (TIOCCBRK) a break on the line. A break still on when the
    // device object goes is ended then, so that a closed port never leaves the line held.
    virtual TSysResult<void> SetBreak(bool On) = 0;

    // A device whose descriptor carries a protocol around the line's bytes (a network port)
    // filters them here; a local one reads and writes the descriptor as it is. Both return what
    // read(2) and write(2) would, errno included.
    virtual ssize_t Receive(char* Buffer, size_t Size);
    virtual ssize_t Send(const char* Data, size_t Size);
    // Sends what the device holds back of its own (a protocol's answer, half an escape) as far as
    // the descriptor takes it; true while some still waits. The event thread calls it at every
    // wake, and while it says true it is woken when the descriptor takes more.
    virtual bool Flush() { return false; }
    // The line settings as the device runs them, and their change.
    virtual TSysResult<TTermSettings> ReadSettings() const;
    virtual TSysResult<void> WriteSettings(const TTermSettings& Settings);
    // Discards what waits for output and has not been sent.
    virtual void DropOutput();
    // Gives the device up for good, its descriptor released even where a step fails: the local
    // one ends a break still on, discards its input and closes its descriptor (CloseSerialDevice).
    virtual TSysResult<void> Close();
    // Settings the far end did not take, named for the status bar; empty where all were taken.
    virtual QString Refused() const { return QString(); }
};

// True for the failures of a driver that has no modem lines at all (a pty), as opposed to a
// device that could not be reached.
bool NoModemLines(const TSysError& Error);

// The local device on an open descriptor; its modem-line, break and termios requests go through
// Ioctl where one is given.
std::unique_ptr<TSerialDevice> MakeSerialDevice(int Fd, TIoctl Ioctl = {});

// What makes the device object of a port once its descriptor is open (MakeSerialDevice unless the
// port is handed another: a test's stand-in for a driver).
using TSerialDeviceFactory = std::function<std::unique_ptr<TSerialDevice>(int Fd)>;
