// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the screen model's tests read back: the rows as written and the text as copied.
#include "screen/Screen.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The rows as written, without the padding after them.
inline QList<QByteArray> Rows(const TScreen& Screen)
{
    QList<QByteArray> All;
    for (int I = 0; I < Screen.LineCount(); ++I)
        All.append(Screen.Line(I).left(Screen.Info(I).Used));
    return All;
}

// Everything on the screen as a copy of the whole gives it.
inline QString AllText(TScreen& Screen)
{
    Screen.SelectAll();
    const QString Text = Screen.SelectedText();
    Screen.Deselect();
    return Text;
}
