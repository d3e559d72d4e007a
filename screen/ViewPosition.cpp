// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen/ViewPosition.h"

#include <algorithm>

// Keeps FTop, the first row in view, within 0 to MaxTop as the height, the user's scrolling and
// new rows change; scrolling sets FAway, which Frame reads before following the caret.
int TViewPosition::MaxTop() const
{
    return std::max(0, FScreen.LineCount() - FRows);
}

void TViewPosition::SetRows(int Rows)
{
    // Read before FRows changes, because the old height tells whether the newest row was in view.
    const bool Bottom = FTop + FRows >= FScreen.LineCount();
    FRows = std::max(1, Rows);
    FTop = Bottom ? MaxTop() : std::min(FTop, MaxTop());
}

void TViewPosition::ScrollBy(int Rows)
{
    const int Top = FTop + Rows;
    // Tested unclamped: with MaxTop 80, FTop 78 and Rows 3, Top is 81, so following resumes.
    FAway = Top < MaxTop();
    FTop = std::clamp(Top, 0, MaxTop());
}

void TViewPosition::ScrollTo(int Top, bool Bottom)
{
    FAway = !Bottom;
    FTop = Bottom ? MaxTop() : std::clamp(Top, 0, MaxTop());
}

void TViewPosition::ToBottom()
{
    ScrollTo(0, true);
}

void TViewPosition::Reveal(int Line)
{
    if (Line < FTop)
        FTop = Line;
    else if (Line >= FTop + FRows)
        FTop = Line - FRows + 1;
}

void TViewPosition::Frame(const TScreen::TChanges& Changes)
{
    FTop = std::max(0, FTop - Changes.Dropped);
    FTop = std::min(FTop, MaxTop());
    if (Changes.Selection && FScreen.SelLength() > 0)
        Reveal(int(FScreen.SelectionEnd() / (FScreen.RowWidth() + 1)));
    if (Changes.Caret && !FAway && !FHeld && FScreen.SelLength() == 0)
        Reveal(FScreen.CaretLine());
    FTop = std::clamp(FTop, 0, MaxTop());
}
