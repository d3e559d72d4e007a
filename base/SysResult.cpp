// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/SysResult.h"

#include <cerrno>

TSysError LastSysError(const char* Step)
{
    return TSysError{errno, Step};
}
