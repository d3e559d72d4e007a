// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Another program that holds a serial device as a terminal program does: exclusively (TIOCEXCL)
// and under a lock. Says "ready" once it holds it, and lets go when its input ends.
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

int main(int Count, char** Arguments)
{
    if (Count != 2)
        return 2;
    const int Fd = open(Arguments[1], O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (Fd < 0 || ioctl(Fd, TIOCEXCL) != 0 || flock(Fd, LOCK_EX | LOCK_NB) != 0)
        return 1;
    std::puts("ready");
    std::fflush(stdout);
    char Byte;
    while (read(0, &Byte, 1) > 0) {
    }
    return 0;
}
