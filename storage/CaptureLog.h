// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The capture log: received blocks appended to a file named by the user.
#include "base/SysResult.h"

#include <QByteArray>
#include <QString>

// An append's outcome; a failure's step says where it failed.
using TCaptureOutcome = TSysResult<void>;
namespace CaptureStep {
inline constexpr char Open[] = "open";
inline constexpr char Write[] = "write";
inline constexpr char Close[] = "close";
} // namespace CaptureStep

// A failed append in the program's words, "Nie można zapisać pliku <name>: <reason> (<errno>)";
// empty when it did not fail.
QString CaptureFailure(const TCaptureOutcome& Outcome, const QString& FileName);

// Appends Data to the file FileName, made when it is missing. A block goes in whole or not at
// all: one that a full disk took only in part is cut off again, so what a failing log loses is
// whole blocks and the next one never runs on from a torn one.
TCaptureOutcome AppendToCapture(const QString& FileName, const QByteArray& Data);
