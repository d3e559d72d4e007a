// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/main.h"

#include "screen/Renderer.h"
#include "screen/ScreenText.h"

#include <QAction>
#include <QDateTime>

int CursorColumn = 1;
int HexGap = 0;

namespace {

qint64 Now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

void PlaceCaret(TScreenText* Memo, int Line, int Column)
{
    PlaceCaret(Memo->Model(), Line, Column);
}

void TTermForm::DisplayBlock(const QByteArray& Data, qint64 Arrived)
{
    TRenderer Renderer(Memo1->Model(), CursorColumn, HexGap);
    if (mnuAscii->isChecked())
        Renderer.Block(TLayout::Ascii, Data, Arrived ? Arrived : Now());
    else if (mnuHex->isChecked())
        Renderer.Block(TLayout::Hex, Data, Arrived ? Arrived : Now());
}

void TTermForm::DisplayChar(uint8_t Value)
{
    TRenderer Renderer(Memo1->Model(), CursorColumn, HexGap);
    if (mnuAscii->isChecked())
        Renderer.Char(TLayout::Ascii, Value, Now());
    else if (mnuHex->isChecked())
        Renderer.Char(TLayout::Hex, Value, Now());
}

void TTermForm::StartNewLine()
{
    TRenderer(Memo1->Model(), CursorColumn, HexGap).StartNewLine();
}
