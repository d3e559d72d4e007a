// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Who made a pty: the process that holds its master side. Such a process may hold the slave side
// too (socat does, so that the line stays up between its users) without using the line.
#include <QString>

// The number of the pty whose slave side Path is (links resolved), or -1 where it is none.
int PtyNumber(const QString& Path);
// True when process Pid holds the master side of pty Number, as far as this user may see
// (/proc/<pid>/fdinfo tells a master's pty number).
bool HoldsPtyMaster(int Pid, int Number);
