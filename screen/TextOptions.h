// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How received text is laid out beside the plain rules (64 columns, LF keeps the column, CR only
// returns): each option is off unless the user turns it on. HEX rows are never affected.
struct TTextOptions {
    // LF also returns to column 1.
    bool LfNewLine = false;
    // CR returns to column 1 of the row it is on (a full row does not run on first); Backspace
    // moves one cell left, Tab to the next multiple of 8.
    bool CrOverwrite = false;
    // Text wraps at the window's width instead of 64 columns.
    bool WindowWidth = false;
    // Received text is UTF-8 (a character beyond Windows-1250 keeps its own cell or two), and
    // what the user types goes out as UTF-8.
    bool Utf8 = false;
    // Escape sequences colour the text (SGR), erase and move the carriage on the current row, and
    // are never drawn; the rest of them are hidden.
    bool AnsiColours = false;

    bool operator==(const TTextOptions& Other) const
    {
        return LfNewLine == Other.LfNewLine && CrOverwrite == Other.CrOverwrite &&
               WindowWidth == Other.WindowWidth && Utf8 == Other.Utf8 &&
               AnsiColours == Other.AnsiColours;
    }
    bool operator!=(const TTextOptions& Other) const { return !(*this == Other); }
};
