// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/posix/SystemCalls.h"

#include <sys/ioctl.h>

namespace {

int SystemIoctl(int Fd, unsigned long Request, void* Argument)
{
    return ioctl(Fd, Request, Argument);
}

} // namespace

TSystemCalls& SystemCalls()
{
    static TSystemCalls Calls{SystemIoctl};
    return Calls;
}
