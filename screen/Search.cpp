// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen/Search.h"

#include "base/Cp1250.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

// Hex digits at the places of a hex row's 16 bytes: its first digit's column, 0-based.
int HexColumn(int Index)
{
    return Index < 8 ? 3 * Index : 3 * Index + 1;
}

int HexDigit(char C)
{
    if (C >= '0' && C <= '9')
        return C - '0';
    if (C >= 'A' && C <= 'F')
        return C - 'A' + 10;
    return -1;
}

} // namespace

void TSearch::SetTerm(const QString& Term, bool MatchCase, bool Hex)
{
    FMatchCase = MatchCase;
    FHex = false;
    FNeedle.clear();
    if (Hex) {
        QString Digits = Term;
        Digits.remove(QRegularExpression(QStringLiteral("\\s")));
        static const QRegularExpression HexBytes(QStringLiteral("^([0-9A-Fa-f]{2})+$"));
        if (HexBytes.match(Digits).hasMatch()) {
            FHex = true;
            FNeedle = QByteArray::fromHex(Digits.toLatin1());
            return;
        }
    }
    for (int B = 0; B < 256; ++B) {
        const int Folded = MatchCase ? B : AnsiByte(AnsiChar(static_cast<unsigned char>(B)).toLower());
        FFold[B] = static_cast<unsigned char>(Folded < 0 ? B : Folded);
    }
    for (const char C : ToAnsi(Term))
        FNeedle.append(char(FFold[static_cast<unsigned char>(C)]));
}

TSearch::TFound TSearch::Find(qint64 Offset, bool Backward) const
{
    // One pass over everything: the count, and the match on either side of Offset.
    TFound Found;
    TMatch After;
    TMatch Before;
    TMatch First;
    TMatch Last;
    int AfterIndex = 0;
    int BeforeIndex = 0;
    Matches(0, FScreen.LineCount() - 1, [&](const TMatch& Match) {
        ++Found.Count;
        if (Found.Count == 1)
            First = Match;
        Last = Match;
        if (Match.From > Offset && AfterIndex == 0) {
            After = Match;
            AfterIndex = Found.Count;
        }
        if (Match.From < Offset) {
            Before = Match;
            BeforeIndex = Found.Count;
        }
    });
    if (Found.Count == 0)
        return Found;
    if (Backward) {
        Found.Match = BeforeIndex ? Before : Last;
        Found.Index = BeforeIndex ? BeforeIndex : Found.Count;
    } else {
        Found.Match = AfterIndex ? After : First;
        Found.Index = AfterIndex ? AfterIndex : 1;
    }
    return Found;
}

std::vector<std::pair<int, int>> TSearch::InLine(int Line) const
{
    std::vector<std::pair<int, int>> Ranges;
    if (Empty() || Line < 0 || Line >= FScreen.LineCount())
        return Ranges;
    const qint64 Start = FScreen.LineIndex(Line);
    const qint64 End = Start + FScreen.RowWidth();
    // A hex match may begin a few rows higher.
    const int Reach = FHex ? int(FNeedle.size() / 16) + 1 : 0;
    Matches(std::max(0, Line - Reach), Line, [&](const TMatch& Match) {
        if (Match.To > Start && Match.From < End)
            Ranges.emplace_back(int(std::max(Match.From, Start) - Start), int(std::min(Match.To, End) - Start));
    });
    return Ranges;
}

void TSearch::Matches(int First, int Last, const std::function<void(const TMatch&)>& Visit) const
{
    if (Empty() || First > Last)
        return;
    if (FHex)
        HexMatches(First, Last, Visit);
    else
        TextMatches(First, Last, Visit);
}

void TSearch::TextMatches(int First, int Last, const std::function<void(const TMatch&)>& Visit) const
{
    const int Width = FScreen.RowWidth();
    const int Size = int(FNeedle.size());
    const auto* Needle = reinterpret_cast<const unsigned char*>(FNeedle.constData());
    for (int Line = First; Line <= Last; ++Line) {
        const auto* Row = reinterpret_cast<const unsigned char*>(FScreen.Row(Line));
        for (int Column = 0; Column + Size <= Width; ++Column) {
            if (FFold[Row[Column]] != Needle[0])
                continue;
            int K = 1;
            while (K < Size && FFold[Row[Column + K]] == Needle[K])
                ++K;
            if (K < Size)
                continue;
            const qint64 From = FScreen.LineIndex(Line) + Column;
            Visit({From, From + Size});
            Column += Size - 1;
        }
    }
}

void TSearch::HexMatches(int First, int Last, const std::function<void(const TMatch&)>& Visit) const
{
    // The dump's bytes in order with the offset of each one's first digit; a row ends its bytes
    // at the first place without two digits.
    std::vector<std::pair<unsigned char, qint64>> Tail;
    const size_t Size = size_t(FNeedle.size());
    for (int Line = First; Line <= Last; ++Line) {
        const char* Row = FScreen.Row(Line);
        for (int Index = 0; Index < 16; ++Index) {
            const int Column = HexColumn(Index);
            const int High = HexDigit(Row[Column]);
            const int Low = HexDigit(Row[Column + 1]);
            if (High < 0 || Low < 0)
                break;
            Tail.emplace_back(static_cast<unsigned char>(High * 16 + Low), FScreen.LineIndex(Line) + Column);
            if (Tail.size() < Size)
                continue;
            const size_t Begin = Tail.size() - Size;
            bool Same = true;
            for (size_t K = 0; K < Size && Same; ++K)
                Same = Tail[Begin + K].first == static_cast<unsigned char>(FNeedle[qsizetype(K)]);
            if (Same) {
                Visit({Tail[Begin].second, Tail.back().second + 2});
                Tail.clear();
            } else if (Tail.size() > 4 * Size) {
                Tail.erase(Tail.begin(), Tail.end() - qsizetype(Size));
            }
        }
    }
}
