// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/posix/SerialDevice.h"

#include <QFile>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <linux/serial.h>
#include <mutex>
#include <pthread.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// True when a holder has marked the device for its exclusive use; a kernel without TIOCGEXCL
// tells nothing, and then only the flock and open()'s own EBUSY stand guard.
bool MarkedExclusive(int Fd)
{
    int Exclusive = 0;
    return ioctl(Fd, TIOCGEXCL, &Exclusive) == 0 && Exclusive != 0;
}

// Closes a device that this program marked exclusive but will not use: no flush, no settings.
void GiveBack(int Fd)
{
    ioctl(Fd, TIOCNXCL);
    close(Fd);
}

} // namespace

TSysResult<int> OpenSerialDevice(const QString& Path, const std::function<bool(int Fd)>& Proceed)
{
    const int Fd = open(QFile::encodeName(Path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (Fd < 0)
        return LastSysError("open");
    if (!isatty(Fd)) {
        close(Fd);
        return TSysError{ENOTTY, OpenStep::NotATerminal};
    }
    // The hold comes first: a failed open must leave another program's line as that program set
    // it. Closing a descriptor that is not the device's last changes nothing on the line.
    if (flock(Fd, LOCK_EX | LOCK_NB) != 0) {
        const TSysError Error{errno == EWOULDBLOCK ? EBUSY : errno, "flock"};
        close(Fd);
        return Error;
    }
    if (MarkedExclusive(Fd)) {
        close(Fd);
        return TSysError{EBUSY, "TIOCGEXCL"};
    }
    if (ioctl(Fd, TIOCEXCL) != 0) {
        const TSysError Error = LastSysError("TIOCEXCL");
        close(Fd);
        return Error;
    }
    if (Proceed && !Proceed(Fd)) {
        GiveBack(Fd);
        return TSysError{ECANCELED, OpenStep::Declined};
    }
    // At once: until the device is raw, the terminal layer echoes what a steady sender sends back
    // down the line.
    const TSysResult<void> Raw = SetRawMode(Fd);
    if (!Raw.ok()) {
        GiveBack(Fd);
        return TSysError{Raw.error().Code, OpenStep::RawRefused};
    }
    return Fd;
}

TSysResult<void> CloseSerialDevice(int Fd)
{
    TSysResult<void> Result;
    const auto Note = [&Result](bool Failed, const char* Step) {
        if (Failed && Result.ok())
            Result = LastSysError(Step);
    };
    // Only input: output the driver has taken still goes out (on a pty an output flush would
    // empty what the far end has not read yet).
    Note(tcflush(Fd, TCIFLUSH) != 0, "tcflush");
    Note(ioctl(Fd, TIOCNXCL) != 0, "TIOCNXCL");
    // Linux frees the descriptor even where close fails: it is never closed twice.
    Note(close(Fd) != 0, "close");
    return Result;
}

void DropDeviceOutput(int Fd)
{
    tcflush(Fd, TCOFLUSH);
}

TSysResult<void> SetRawMode(int Fd)
{
    const TSysResult<TTermSettings> Read = ReadTermSettings(Fd);
    if (!Read.ok())
        return Read.error();
    const TTermSettings& Found = Read.value();
    TTermSettings Settings = Found;
    Settings.Iflag &= ~uint32_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON
                                | IXANY | IXOFF | IMAXBEL | IUCLC);
    Settings.Oflag &= ~uint32_t(OPOST);
    Settings.Lflag &= ~uint32_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    Settings.Cflag |= CREAD | CLOCAL;
    const TSysResult<void> Written = WriteTermSettings(Fd, Settings);
    if (!Written.ok())
        return Written;
    const bool Translated = Settings.Iflag != Found.Iflag || Settings.Lflag != Found.Lflag;
    if (Translated && tcflush(Fd, TCIFLUSH) != 0)
        return LastSysError("tcflush");
    return {};
}

TSysResult<void> SetImmediateReads(int Fd)
{
    const TSysResult<TTermSettings> Read = ReadTermSettings(Fd);
    if (!Read.ok())
        return Read.error();
    TTermSettings Settings = Read.value();
    Settings.Cc[VMIN] = 0;
    Settings.Cc[VTIME] = 0;
    return WriteTermSettings(Fd, Settings);
}

bool NoModemLines(const TSysError& Error)
{
    return Error.Code == ENOTTY || Error.Code == EINVAL;
}

namespace {

// Interrupts a watcher blocked in TIOCMIWAIT; the handler does nothing, the EINTR is the point.
int WakeSignal()
{
    static const int Signal = [] {
        struct sigaction Action {};
        Action.sa_handler = [](int) {};
        sigemptyset(&Action.sa_mask);
        sigaction(SIGRTMIN + 3, &Action, nullptr);
        return SIGRTMIN + 3;
    }();
    return Signal;
}

class TPosixSerialDevice final : public TSerialDevice {
public:
    TPosixSerialDevice(int Fd, TIoctl Ioctl) : FFd(Fd), FIoctl(std::move(Ioctl)) {}
    ~TPosixSerialDevice() override
    {
        StopWatching();
        if (FBreakOn)
            static_cast<void>(SetBreak(false));
    }

    int Fd() const override { return FFd; }

    TSysResult<int> InQueue() const override
    {
        int Count = 0;
        if (ioctl(FFd, FIONREAD, &Count) != 0)
            return LastSysError("FIONREAD");
        return Count;
    }

    TSysResult<int> OutQueue() const override
    {
        int Count = 0;
        if (ioctl(FFd, TIOCOUTQ, &Count) != 0)
            return LastSysError("TIOCOUTQ");
        return Count;
    }

    TSysResult<TLineCounters> Counters() const override
    {
        serial_icounter_struct C{};
        if (ioctl(FFd, TIOCGICOUNT, &C) != 0)
            return LastSysError("TIOCGICOUNT");
        TLineCounters Counters;
        Counters.Cts = C.cts;
        Counters.Dsr = C.dsr;
        Counters.Ring = C.rng;
        Counters.Dcd = C.dcd;
        Counters.Frame = C.frame;
        Counters.Overrun = C.overrun;
        Counters.Parity = C.parity;
        Counters.Break = C.brk;
        Counters.BufOverrun = C.buf_overrun;
        return Counters;
    }

    // TIOCMIWAIT blocks and cannot join a poll(), so a watcher of its own waits in it, on a
    // descriptor of its own so that a closed and reused number never reaches it.
    TSysResult<void> WatchModemLines(int WakeFd) override
    {
        if (FWatcher.joinable())
            return {};
        const int Own = fcntl(FFd, F_DUPFD_CLOEXEC, 0);
        if (Own < 0)
            return LastSysError("F_DUPFD_CLOEXEC");
        WakeSignal();
        FWatcher = std::thread([this, Own, WakeFd] {
            while (!FStop.load()) {
                if (ioctl(Own, TIOCMIWAIT, TIOCM_CTS | TIOCM_DSR | TIOCM_RNG | TIOCM_CD) == 0) {
                    const uint64_t One = 1;
                    [[maybe_unused]] ssize_t Done = write(WakeFd, &One, sizeof One);
                } else if (errno != EINTR) {
                    // Without TIOCMIWAIT the lines must be read to be followed: the thread that
                    // looks is told.
                    if (NoModemLines(TSysError{errno, "TIOCMIWAIT"})) {
                        FCannotWait.store(true);
                        const uint64_t One = 1;
                        [[maybe_unused]] ssize_t Done = write(WakeFd, &One, sizeof One);
                    }
                    break;
                }
            }
            close(Own);
            FDone.store(true);
        });
        return {};
    }

    void StopWatching() override
    {
        if (!FWatcher.joinable())
            return;
        FStop.store(true);
        // A signal that lands just before the watcher enters the ioctl is lost, so repeat it
        // until the watcher has gone; it leaves within microseconds of one that lands.
        while (!FDone.load()) {
            pthread_kill(FWatcher.native_handle(), WakeSignal());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        FWatcher.join();
    }

    bool WatchingModemLines() const override { return !FCannotWait.load(); }

    TSysResult<int> ModemLines() const override
    {
        int Lines = 0;
        if (Request(TIOCMGET, &Lines) != 0)
            return LastSysError("TIOCMGET");
        return Lines;
    }

    TSysResult<void> SetModemLines(int Raise, int Lower) override
    {
        if (Raise && Request(TIOCMBIS, &Raise) != 0)
            return LastSysError("TIOCMBIS");
        if (Lower && Request(TIOCMBIC, &Lower) != 0)
            return LastSysError("TIOCMBIC");
        return {};
    }

    TSysResult<void> SetBreak(bool On) override
    {
        if (Request(On ? TIOCSBRK : TIOCCBRK, nullptr) != 0)
            return LastSysError(On ? "TIOCSBRK" : "TIOCCBRK");
        FBreakOn = On;
        return {};
    }

    // A break still on ends while the descriptor is this device's: afterwards its number may be
    // another's.
    TSysResult<void> Close() override
    {
        TSysResult<void> Ended;
        if (FBreakOn)
            Ended = SetBreak(false);
        FBreakOn = false;
        const TSysResult<void> Closed = CloseSerialDevice(FFd);
        return Ended.ok() ? Closed : Ended;
    }

    TSysResult<TTermSettings> ReadSettings() const override { return ReadTermSettings(FFd, FIoctl); }
    TSysResult<void> WriteSettings(const TTermSettings& Settings) override
    {
        return WriteTermSettings(FFd, Settings, FIoctl);
    }

private:
    int Request(unsigned long Call, void* Argument) const
    {
        return FIoctl ? FIoctl(FFd, Call, Argument) : ioctl(FFd, Call, Argument);
    }

    int FFd;
    const TIoctl FIoctl;
    std::thread FWatcher;
    std::atomic<bool> FStop{false};
    std::atomic<bool> FDone{false};
    std::atomic<bool> FCannotWait{false};
    // Only the main thread starts and ends breaks.
    bool FBreakOn = false;
};

} // namespace

std::unique_ptr<TSerialDevice> MakeSerialDevice(int Fd, TIoctl Ioctl)
{
    return std::make_unique<TPosixSerialDevice>(Fd, std::move(Ioctl));
}

ssize_t TSerialDevice::Receive(char* Buffer, size_t Size)
{
    return read(Fd(), Buffer, Size);
}

ssize_t TSerialDevice::Send(const char* Data, size_t Size)
{
    return write(Fd(), Data, Size);
}

TSysResult<TTermSettings> TSerialDevice::ReadSettings() const
{
    return ReadTermSettings(Fd());
}

TSysResult<void> TSerialDevice::WriteSettings(const TTermSettings& Settings)
{
    return WriteTermSettings(Fd(), Settings);
}

void TSerialDevice::DropOutput()
{
    DropDeviceOutput(Fd());
}

TSysResult<void> TSerialDevice::Close()
{
    return CloseSerialDevice(Fd());
}
