// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The capture log: received blocks appended to a file named by the user.
#include <QByteArray>
#include <QString>

struct TCaptureOutcome {
    enum TStep { Done, Open, Write, Close };
    // Where the append failed; Done when it did not.
    TStep Step = Done;
    int Error = 0; // errno
    bool Failed() const { return Step != Done; }
    // The failure in the program's words, "Nie można zapisać pliku <name>: <reason> (<errno>)";
    // empty when done.
    QString Message(const QString& FileName) const;
};

// Appends Data to the file FileName, made when it is missing. A block goes in whole or not at
// all: one that a full disk took only in part is cut off again, so what a failing log loses is
// whole blocks and the next one never runs on from a torn one.
TCaptureOutcome AppendToCapture(const QString& FileName, const QByteArray& Data);
