// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The open files of a process, as /proc/<pid>/fd shows them to this user.
#include <QByteArray>
#include <functional>

// Calls Match with the name of each descriptor of the process whose folder is Process
// ("/proc/<pid>") and the link it reads as, until Match says true; true when it did. The links are
// read, never followed: following one would open whatever the process holds.
bool AnyDescriptor(const QByteArray& Process,
                   const std::function<bool(const QByteArray& Name, const QByteArray& Link)>& Match);
