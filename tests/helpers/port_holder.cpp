// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Another program that holds a serial device, in one of the ways programs do:
//   lock   exclusively (TIOCEXCL) and under a lock, as terminal programs do;
//   flock  under the lock only;
//   excl   marked exclusive only;
//   plain  open with neither, as a script or cat has it;
//   comm   through the serial component under XON/XOFF, as another copy of this program.
// Says "ready" once it holds it; for each "?" on its input it says how many received bytes wait
// unread: in the device's input queue and, for the component, whose event thread reads as bytes
// come, in the component's own queue (nothing takes them from there, as there is no event loop);
// it lets go when its input ends.
#include "serial/CommInt.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// The held descriptor, or -1.
int Hold(const char* Mode, const char* Path, std::unique_ptr<TComm>& Comm)
{
    if (std::strcmp(Mode, "comm") == 0) {
        Comm = std::make_unique<TComm>();
        Comm->SetDeviceName(QString::fromLocal8Bit(Path));
        Comm->SetMonitorEvents({});
        Comm->SetFlowControl(fcSoftware);
        try {
            Comm->Open();
        } catch (const ECommError&) {
            return -1;
        }
        return Comm->Handle();
    }
    const int Fd = open(Path, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (Fd < 0)
        return -1;
    const bool Lock = std::strcmp(Mode, "lock") == 0 || std::strcmp(Mode, "flock") == 0;
    const bool Exclusive = std::strcmp(Mode, "lock") == 0 || std::strcmp(Mode, "excl") == 0;
    if (!Lock && !Exclusive && std::strcmp(Mode, "plain") != 0)
        return -1;
    if ((Exclusive && ioctl(Fd, TIOCEXCL) != 0) || (Lock && flock(Fd, LOCK_EX | LOCK_NB) != 0))
        return -1;
    return Fd;
}

} // namespace

int main(int Count, char** Arguments)
{
    if (Count != 3)
        return 2;
    std::unique_ptr<TComm> Comm;
    const int Fd = Hold(Arguments[1], Arguments[2], Comm);
    if (Fd < 0)
        return 1;
    std::puts("ready");
    std::fflush(stdout);
    char Byte;
    while (read(0, &Byte, 1) > 0) {
        if (Byte != '?')
            continue;
        int Unread = -1;
        ioctl(Fd, FIONREAD, &Unread);
        if (Comm)
            Unread += Comm->ReceivedWaiting();
        std::printf("%d\n", Unread);
        std::fflush(stdout);
    }
    return 0;
}
