// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which rows the screen shows: the first row in view, and whether the view follows the newest
// row. No widget: the view tells it what the user did and asks it where to stand at each frame.
//
// The view follows the caret to the newest row unless the user has scrolled away from it, holds
// the mouse button or holds a selection. What the user does moves the view from the rows shown
// when it was done; rows that arrive before the next frame do not move it further.
#include "screen/Screen.h"

class TViewPosition {
public:
    explicit TViewPosition(const TScreen& Screen) : FScreen(Screen) {}

    int Top() const { return FTop; }
    int Rows() const { return FRows; }
    int MaxTop() const;
    bool AtBottom() const { return FTop >= MaxTop(); }
    bool Away() const { return FAway; }

    // Rows shown whole; the newest row stays at the bottom when it was in view.
    void SetRows(int Rows);
    // While the mouse button is down the view does not follow the newest row.
    void SetHeld(bool Held) { FHeld = Held; }
    bool Held() const { return FHeld; }
    // The wheel or a page key: Rows up (negative) or down from the rows in view. Reaching the
    // bottom makes the view follow again.
    void ScrollBy(int Rows);
    // The scroll bar: Top, or the newest rows when the bar is at its end.
    void ScrollTo(int Top, bool Bottom);
    void ToBottom();
    // A frame: rows dropped from the top take the view with them, the view goes along where the
    // selection's moving end went, and follows the caret unless held.
    void Frame(const TScreen::TChanges& Changes);

private:
    void Reveal(int Line);

    const TScreen& FScreen;
    int FTop = 0;
    int FRows = 1;
    bool FAway = false;
    bool FHeld = false;
};
