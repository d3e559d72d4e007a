// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The system calls through which the backend moves the modem lines. They go through this table
// so that the calls themselves can be watched where no driver has the lines (a pty).
struct TSystemCalls {
    int (*Ioctl)(int Fd, unsigned long Request, void* Argument);
};

// The table in use; its entries start as the system's own.
TSystemCalls& SystemCalls();
