// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// termios2 for any rate: the kernel's header clashes with <termios.h>, so it lives alone here.
#include "serial/posix/SerialDevice.h"

#include <asm/termbits.h>
#include <cerrno>
#include <cstring>
#include <sys/ioctl.h>

// Translates between the kernel's termios2 and TTermSettings, each request going through the
// caller's Ioctl or, where that is empty, ioctl(2). A write reads the device first and then
// overwrites what TTermSettings carries. The equal array sizes keep both memcpy calls in bounds.
static_assert(TTermSettings::CcCount == NCCS, "control characters as the kernel holds them");

namespace {

int Request(const TIoctl& Ioctl, int Fd, unsigned long Call, termios2* T)
{
    return Ioctl ? Ioctl(Fd, Call, T) : ioctl(Fd, Call, T);
}

} // namespace

TSysResult<TTermSettings> ReadTermSettings(int Fd, const TIoctl& Ioctl)
{
    termios2 T{};
    if (Request(Ioctl, Fd, TCGETS2, &T) != 0)
        return LastSysError("TCGETS2");
    TTermSettings Settings;
    Settings.Iflag = T.c_iflag;
    Settings.Oflag = T.c_oflag;
    // The rate bits of both directions go, so the rate stands in Speed alone.
    Settings.Cflag = T.c_cflag & ~(CBAUD | (CBAUD << IBSHIFT));
    Settings.Lflag = T.c_lflag;
    std::memcpy(Settings.Cc, T.c_cc, sizeof Settings.Cc);
    // A differing input rate is not kept: writing these settings back gives both directions the
    // output rate.
    Settings.Speed = T.c_ospeed;
    return Settings;
}

TSysResult<void> WriteTermSettings(int Fd, const TTermSettings& Settings, const TIoctl& Ioctl)
{
    termios2 T{};
    // Fields that TTermSettings lacks, such as c_line, keep the device's values.
    if (Request(Ioctl, Fd, TCGETS2, &T) != 0)
        return LastSysError("TCGETS2");
    T.c_iflag = Settings.Iflag;
    T.c_oflag = Settings.Oflag;
    // BOTHER makes the kernel take the rate from c_ispeed and c_ospeed as plain numbers, so
    // 250000, which has no B constant, works too.
    T.c_cflag = (Settings.Cflag & ~(CBAUD | (CBAUD << IBSHIFT))) | BOTHER | (BOTHER << IBSHIFT);
    T.c_lflag = Settings.Lflag;
    std::memcpy(T.c_cc, Settings.Cc, sizeof Settings.Cc);
    T.c_ispeed = Settings.Speed;
    T.c_ospeed = Settings.Speed;
    if (Request(Ioctl, Fd, TCSETS2, &T) != 0)
        return LastSysError("TCSETS2");
    return {};
}
