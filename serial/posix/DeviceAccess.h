// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

// The line that says what gives access to a device the system refused to open (ErrorCode EACCES
// or EPERM): the device's path and, where that group may read and write it, the group that owns
// it. Empty for every other failure.
QString AccessDeniedLine(const QString& Path, int ErrorCode);
