// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The scrollback as a tool: finding text in it, the times of arrival beside it, and keys that go
// before received bytes.
#include "console/main.h"

#include "screen/FindBar.h"
#include "screen/ScreenText.h"

#include <QAction>
#include <QDateTime>

namespace {
// Keys closer together than this are typing: the user waits for each to go out.
constexpr qint64 TypingMs = 1000;
} // namespace

void TTermForm::mnuFindClick(QObject*)
{
    FindBar->Open();
}

void TTermForm::mnuTimesClick(QObject*)
{
    Memo1->SetTimesShown(!Memo1->TimesShown());
    SaveOptions();
}

void TTermForm::NoteTyping()
{
    FTypedAt = QDateTime::currentMSecsSinceEpoch();
}

bool TTermForm::Typing() const
{
    return FTypedAt != 0 && QDateTime::currentMSecsSinceEpoch() - FTypedAt < TypingMs;
}
