// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Finding a term in the whole scrollback of a TScreen, in the text the screen shows. A text term is
// found as its Windows-1250 bytes, with or without regard to letter case, within a line: a line
// that filled its row and runs on in the next is one line, and the padding after what a row
// received is not text. A term with a character Windows-1250 cannot hold is found only where the
// cells hold characters of their own (text received as UTF-8). A hex term
// ("0D 0A") is found among the bytes of the rows drawn as a hex dump, also where they run on into
// the next row.
#include "screen/Screen.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

class TSearch {
public:
    // A match from one offset to the offset after it.
    struct TMatch {
        qint64 From = 0;
        qint64 To = 0;
    };
    // The match next after (or before) an offset, its place among all matches (1-based) and
    // how many there are; Index 0 when there is none.
    struct TFound {
        TMatch Match;
        int Index = 0;
        int Count = 0;
    };

    explicit TSearch(const TScreen& Screen) : FScreen(Screen) {}

    // Hex: the term is read as hex bytes where it is one ("0d0a", "0D 0A"); otherwise as text.
    void SetTerm(const QString& Term, bool MatchCase, bool Hex);
    bool Empty() const { return FNeedle.isEmpty() && FWideNeedle.empty(); }

    // The first match that begins after Offset (Backward: the last that begins before it),
    // going round the end.
    TFound Find(qint64 Offset, bool Backward) const;
    // The column ranges of matches on a line, for marking them.
    std::vector<std::pair<int, int>> InLine(int Line) const;

private:
    void Matches(int First, int Last, const std::function<void(const TMatch&)>& Visit) const;
    void TextMatches(int First, int Last, const std::function<void(const TMatch&)>& Visit) const;
    void HexMatches(int First, int Last, const std::function<void(const TMatch&)>& Visit) const;
    bool TextMatchAt(int Line, int Column, TMatch& Match) const;
    int TextReach(int Line) const;
    void WideMatches(int First, int Last, const std::function<void(const TMatch&)>& Visit) const;
    char32_t Fold(char32_t Char) const;

    const TScreen& FScreen;
    QByteArray FNeedle;
    bool FMatchCase = false;
    bool FHex = false;
    // The term has a character that no byte of the screen can be: it is looked for among the
    // cells' own characters (UTF-8 text), folded.
    std::vector<char32_t> FWideNeedle;
    unsigned char FFold[256] = {};
};
