// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How a line of the send field goes out: the ending it gets, whether the macro codes in it are
// read, whether it is kept in the history, and the pause between pasted lines. A value read from
// a hand-edited file that is none of the known ones becomes the default.
#include "session/SendJob.h"

#include <QObject>
#include <vector>

class TSendOptions : public QObject {
    Q_OBJECT
public:
    // The endings by number, as kept in the settings: nothing, CR, LF, CR LF.
    static constexpr int LineEndCount = 4;
    static constexpr int DefaultLineEnd = 1;
    // The longest pause between pasted lines the command takes: an hour. A longer one, as a
    // negative one, is taken for a slip of the hand.
    static constexpr int MaxLinePauseMs = 3600 * 1000;

    using QObject::QObject;

    int LineEnd() const { return FLineEnd; }
    void SetLineEnd(int Value);
    bool Codes() const { return FCodes; }
    void SetCodes(bool Value);
    bool NoHistory() const { return FNoHistory; }
    void SetNoHistory(bool Value);
    int LinePauseMs() const { return FLinePauseMs; }
    void SetLinePauseMs(int Value);

    // Adds the ending to a line's steps, in its last write where the line ends in one.
    void AddEnding(std::vector<TSendStep>& Steps) const;
    // The pause between pasted lines in the transmitter's ticks, a part of a tick counted whole.
    int LinePauseTicks() const;

signals:
    void Changed();

private:
    int FLineEnd = DefaultLineEnd;
    bool FCodes = false;
    bool FNoHistory = false;
    int FLinePauseMs = 0;
};
