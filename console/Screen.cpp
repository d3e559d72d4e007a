// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/main.h"

#include "screen/Renderer.h"
#include "screen/ScreenText.h"

#include <QDateTime>
#include <QScopeGuard>

namespace {

// Wall-clock milliseconds since the epoch, the arrival time given to single characters and to
// blocks that come with a time of 0.
qint64 Now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

void PlaceCaret(TScreenText* Memo, int Line, int Column)
{
    PlaceCaret(Memo->Model(), Line, Column);
}

// Draws one read in the layout of the session's mode; in Fast mode neither branch runs and nothing
// is drawn. The renderer is made anew for each call from the model's cursor column and hex gap, so
// the form keeps no layout state of its own.
void TTermForm::DisplayBlock(const QByteArray& Data, qint64 Arrived, qint64 Position)
{
    TScreen& Model = Memo1->Model();
    TRenderer Renderer(Model, Model.CursorColumn, Model.HexGap);
    if (Session->Mode() == TDisplayMode::Ascii)
        Renderer.Block(TLayout::Ascii, Data, Arrived ? Arrived : Now(), Position);
    else if (Session->Mode() == TDisplayMode::Hex)
        Renderer.Block(TLayout::Hex, Data, Arrived ? Arrived : Now(), Position);
}

void TTermForm::Received(const TReceivedBlock& Block)
{
    if (Session->Mode() == TDisplayMode::Fast)
        return;
    // One update for the whole block, however many reads it was gathered from.
    Memo1->Model().BeginUpdate();
    // Ends the update on every way out, also when drawing a read throws.
    const auto Done = qScopeGuard([this] { Memo1->Model().EndUpdate(); });
    // Each read keeps its own time and place: with the block at 100 and a read at offset 16, that
    // read is drawn as position 116.
    for (int N = 0; N < Block.ReadCount(); ++N)
        DisplayBlock(Block.ReadBytes(N), Block.Reads[N].Time, Block.Position + Block.Reads[N].Offset);
}

void TTermForm::DisplayChar(uint8_t Value)
{
    TScreen& Model = Memo1->Model();
    TRenderer Renderer(Model, Model.CursorColumn, Model.HexGap);
    if (Session->Mode() == TDisplayMode::Ascii)
        Renderer.Char(TLayout::Ascii, Value, Now());
    else if (Session->Mode() == TDisplayMode::Hex)
        Renderer.Char(TLayout::Hex, Value, Now());
}

void TTermForm::StartNewLine()
{
    TScreen& Model = Memo1->Model();
    TRenderer(Model, Model.CursorColumn, Model.HexGap).StartNewLine();
}
