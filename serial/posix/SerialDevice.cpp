// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/posix/SerialDevice.h"

#include "serial/posix/SystemCalls.h"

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

int OpenSerialDevice(const QString& Path, int& Error, const std::function<bool(int Fd)>& Proceed)
{
    const int Fd = open(QFile::encodeName(Path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (Fd < 0) {
        Error = errno;
        return -1;
    }
    if (!isatty(Fd)) {
        close(Fd);
        Error = NotATerminal;
        return -1;
    }
    // The hold comes first: a failed open must leave another program's line as that program set
    // it. Closing a descriptor that is not the device's last changes nothing on the line.
    if (flock(Fd, LOCK_EX | LOCK_NB) != 0) {
        Error = errno == EWOULDBLOCK ? EBUSY : errno;
        close(Fd);
        return -1;
    }
    if (MarkedExclusive(Fd)) {
        Error = EBUSY;
        close(Fd);
        return -1;
    }
    if (ioctl(Fd, TIOCEXCL) != 0) {
        Error = errno;
        close(Fd);
        return -1;
    }
    if (Proceed && !Proceed(Fd)) {
        Error = Declined;
        GiveBack(Fd);
        return Declined;
    }
    // At once: until the device is raw, the terminal layer echoes what a steady sender sends back
    // down the line.
    if (!SetRawMode(Fd)) {
        Error = errno;
        GiveBack(Fd);
        return RawRefused;
    }
    return Fd;
}

void CloseSerialDevice(int Fd)
{
    // Only input: output the driver has taken still goes out (on a pty an output flush would
    // empty what the far end has not read yet).
    tcflush(Fd, TCIFLUSH);
    ioctl(Fd, TIOCNXCL);
    close(Fd);
}

void DropDeviceOutput(int Fd)
{
    tcflush(Fd, TCOFLUSH);
}

bool SetRawMode(int Fd)
{
    TTermSettings Settings;
    if (!ReadTermSettings(Fd, Settings))
        return false;
    const TTermSettings Found = Settings;
    Settings.Iflag &= ~uint32_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON
                                | IXANY | IXOFF | IMAXBEL | IUCLC);
    Settings.Oflag &= ~uint32_t(OPOST);
    Settings.Lflag &= ~uint32_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    Settings.Cflag |= CREAD | CLOCAL;
    if (!WriteTermSettings(Fd, Settings))
        return false;
    const bool Translated = Settings.Iflag != Found.Iflag || Settings.Lflag != Found.Lflag;
    return !Translated || tcflush(Fd, TCIFLUSH) == 0;
}

bool SetImmediateReads(int Fd)
{
    TTermSettings Settings;
    if (!ReadTermSettings(Fd, Settings))
        return false;
    Settings.Cc[VMIN] = 0;
    Settings.Cc[VTIME] = 0;
    return WriteTermSettings(Fd, Settings);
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
    explicit TPosixSerialDevice(int Fd) : FFd(Fd) {}
    ~TPosixSerialDevice() override { StopWatching(); }

    int Fd() const override { return FFd; }

    int InQueue() const override
    {
        int Count = 0;
        return ioctl(FFd, FIONREAD, &Count) == 0 ? Count : -1;
    }

    int OutQueue() const override
    {
        int Count = 0;
        return ioctl(FFd, TIOCOUTQ, &Count) == 0 ? Count : -1;
    }

    bool Counters(TLineCounters& Counters) const override
    {
        serial_icounter_struct C{};
        if (ioctl(FFd, TIOCGICOUNT, &C) != 0)
            return false;
        Counters.Cts = C.cts;
        Counters.Dsr = C.dsr;
        Counters.Ring = C.rng;
        Counters.Dcd = C.dcd;
        Counters.Frame = C.frame;
        Counters.Overrun = C.overrun;
        Counters.Parity = C.parity;
        Counters.Break = C.brk;
        Counters.BufOverrun = C.buf_overrun;
        return true;
    }

    // TIOCMIWAIT blocks and cannot join a poll(), so a watcher of its own waits in it, on a
    // descriptor of its own so that a closed and reused number never reaches it.
    void WatchModemLines(int WakeFd) override
    {
        if (FWatcher.joinable())
            return;
        const int Own = fcntl(FFd, F_DUPFD_CLOEXEC, 0);
        if (Own < 0)
            return;
        WakeSignal();
        FWatcher = std::thread([this, Own, WakeFd] {
            while (!FStop.load()) {
                if (ioctl(Own, TIOCMIWAIT, TIOCM_CTS | TIOCM_DSR | TIOCM_RNG | TIOCM_CD) == 0) {
                    const uint64_t One = 1;
                    [[maybe_unused]] ssize_t Done = write(WakeFd, &One, sizeof One);
                } else if (errno != EINTR) {
                    break;
                }
            }
            close(Own);
            FDone.store(true);
        });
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

    bool ModemLines(int& Lines) const override { return SystemCalls().Ioctl(FFd, TIOCMGET, &Lines) == 0; }

    void SetModemLines(int Raise, int Lower) override
    {
        if (Raise)
            SystemCalls().Ioctl(FFd, TIOCMBIS, &Raise);
        if (Lower)
            SystemCalls().Ioctl(FFd, TIOCMBIC, &Lower);
    }

private:
    int FFd;
    std::thread FWatcher;
    std::atomic<bool> FStop{false};
    std::atomic<bool> FDone{false};
};

std::mutex FactoryLock;
TSerialDeviceFactory Factory;

} // namespace

std::unique_ptr<TSerialDevice> MakeSerialDevice(int Fd)
{
    {
        std::lock_guard<std::mutex> Guard(FactoryLock);
        if (Factory)
            return Factory(Fd);
    }
    return std::make_unique<TPosixSerialDevice>(Fd);
}

void SetSerialDeviceFactory(TSerialDeviceFactory NewFactory)
{
    std::lock_guard<std::mutex> Guard(FactoryLock);
    Factory = std::move(NewFactory);
}
