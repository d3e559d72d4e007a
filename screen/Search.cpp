// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen/Search.h"

#include "base/Cp1250.h"

#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <cstring>
#include <functional>

namespace {

// Hex digits at the places of a hex row's 16 bytes: its first digit's column, 0-based.
int HexColumn(int Index)
{
    return Index < 8 ? 3 * Index : 3 * Index + 1;
}


} // namespace

void TSearch::SetTerm(const QString& Term, bool MatchCase, bool Hex)
{
    FMatchCase = MatchCase;
    FHex = false;
    FNeedle.clear();
    FWideNeedle.clear();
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
    for (const QChar Char : Term) {
        const int Byte = AnsiByte(Char);
        if (Byte < 0) {
            // Only cells with characters of their own (UTF-8 text) can hold it.
            FNeedle.clear();
            for (const char32_t Code : Term.toUcs4())
                FWideNeedle.push_back(Fold(Code));
            return;
        }
        FNeedle.append(char(FFold[Byte]));
    }
}

char32_t TSearch::Fold(char32_t Char) const
{
    return FMatchCase ? Char : char32_t(QChar::toLower(uint(Char)));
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
    // A match may begin a few rows higher.
    const int Reach = FHex ? int(FNeedle.size() / 16) + 1 : TextReach(Line);
    Matches(std::max(0, Line - Reach), Line, [&](const TMatch& Match) {
        if (Match.To > Start && Match.From < End)
            Ranges.emplace_back(int(std::max(Match.From, Start) - Start), int(std::min(Match.To, End) - Start));
    });
    return Ranges;
}

void TSearch::Matches(int First, int Last, const std::function<void(const TMatch&)>& Visit) const
{
    if (!FWideNeedle.empty() && First <= Last) {
        WideMatches(First, Last, Visit);
        return;
    }
    if (FNeedle.isEmpty() || First > Last)
        return;
    if (FHex)
        HexMatches(First, Last, Visit);
    else
        TextMatches(First, Last, Visit);
}

namespace {

// The characters a row shows of what it received: a text row's cells up to the last one written;
// a dump row's character column, one cell a byte (the blank after the 8th is not one).
class TRowText {
public:
    TRowText(const TScreen& Screen, int Line)
        : FCells(reinterpret_cast<const unsigned char*>(Screen.Row(Line))), FHex(Screen.Info(Line).Layout == TLayout::Hex)
    {
        const int Used = Screen.Info(Line).Used;
        FCount = !FHex ? Used : std::max(0, Used - HexCharColumn > 8 ? Used - HexCharColumn - 1 : Used - HexCharColumn);
    }
    int Count() const { return FCount; }
    int Column(int Index) const { return FHex ? HexCharColumn + Index + (Index >= 8 ? 1 : 0) : Index; }
    unsigned char operator[](int Index) const { return FCells[Column(Index)]; }

private:
    // Where a dump row's character column begins, 0-based.
    static constexpr int HexCharColumn = 52;
    const unsigned char* FCells;
    bool FHex;
    int FCount;
};

} // namespace

// How many rows above Line a text match that reaches Line may begin: as far up as the line runs
// on from, and no further than the term is long.
int TSearch::TextReach(int Line) const
{
    int Reach = 0;
    int Chars = 0;
    while (Line - Reach > 0 && Chars < FNeedle.size() && FScreen.Info(Line - Reach - 1).Wrapped) {
        ++Reach;
        Chars += FScreen.Info(Line - Reach).Used;
    }
    return Reach;
}

// Whether the term begins at character Index of Line; it may go on into the rows the line runs
// on in.
bool TSearch::TextMatchAt(int Line, int Index, TMatch& Match) const
{
    const auto* Needle = reinterpret_cast<const unsigned char*>(FNeedle.constData());
    const int Size = int(FNeedle.size());
    const int Count = FScreen.LineCount();
    int At = Line;
    TRowText Row(FScreen, At);
    int Char = Index;
    for (int K = 0; K < Size; ++K, ++Char) {
        while (Char >= Row.Count()) {
            if (!FScreen.Info(At).Wrapped || At + 1 >= Count)
                return false;
            ++At;
            Row = TRowText(FScreen, At);
            Char = 0;
        }
        if (FFold[Row[Char]] != Needle[K])
            return false;
    }
    Match = {FScreen.LineIndex(Line) + TRowText(FScreen, Line).Column(Index),
             FScreen.LineIndex(At) + Row.Column(Char - 1) + 1};
    return true;
}

void TSearch::TextMatches(int First, int Last, const std::function<void(const TMatch&)>& Visit) const
{
    // Row by row over the characters each row received: a byte that can begin the term is looked
    // for first, the rest compared folded. A match taken is not searched again, also where it
    // ends in a later row.
    const auto* Needle = reinterpret_cast<const unsigned char*>(FNeedle.constData());
    std::array<bool, 256> Begins{};
    for (int B = 0; B < 256; ++B)
        Begins[size_t(B)] = FFold[B] == Needle[0];
    const int Stride = FScreen.RowWidth() + 1;
    // Where the next row's search begins: after a match that ended in it.
    int Skip = 0;
    for (int Line = First; Line <= Last; ++Line) {
        const TRowText Row(FScreen, Line);
        int Index = Skip;
        Skip = 0;
        while (Index < Row.Count()) {
            TMatch Match;
            if (!Begins[Row[Index]] || !TextMatchAt(Line, Index, Match)) {
                ++Index;
                continue;
            }
            Visit(Match);
            const int EndLine = int((Match.To - 1) / Stride);
            if (EndLine != Line) {
                // Only a text row runs on, and its characters are its cells.
                Skip = int(Match.To - FScreen.LineIndex(EndLine));
                Line = EndLine - 1;
                break;
            }
            Index += int(FNeedle.size());
        }
    }
}

void TSearch::HexMatches(int First, int Last, const std::function<void(const TMatch&)>& Visit) const
{
    // The dump's bytes in order with the offset of each one's first digit; a row ends its bytes
    // at the first place without two digits. The last Size - 1 bytes of a row stay for the next,
    // where a match may end.
    static const auto Digits = [] {
        std::array<signed char, 256> Table;
        Table.fill(-1);
        for (int D = 0; D < 10; ++D)
            Table['0' + D] = static_cast<signed char>(D);
        for (int D = 0; D < 6; ++D)
            Table['A' + D] = static_cast<signed char>(10 + D);
        return Table;
    }();
    const int Size = int(FNeedle.size());
    const auto* Needle = reinterpret_cast<const unsigned char*>(FNeedle.constData());
    std::vector<unsigned char> Bytes;
    std::vector<qint64> At;
    Bytes.reserve(size_t(Size + 16));
    At.reserve(size_t(Size + 16));
    // The first index where a match may begin: not inside one already found.
    int Next = 0;
    for (int Line = First; Line <= Last; ++Line) {
        // Only a row drawn as a dump has bytes; any other ends the run of bytes.
        if (FScreen.Info(Line).Layout != TLayout::Hex) {
            Bytes.clear();
            At.clear();
            Next = 0;
            continue;
        }
        const auto* Row = reinterpret_cast<const unsigned char*>(FScreen.Row(Line));
        const qint64 Start = FScreen.LineIndex(Line);
        for (int Index = 0; Index < 16; ++Index) {
            const int Column = HexColumn(Index);
            const int High = Digits[Row[Column]];
            const int Low = Digits[Row[Column + 1]];
            if (High < 0 || Low < 0)
                break;
            Bytes.push_back(static_cast<unsigned char>(High * 16 + Low));
            At.push_back(Start + Column);
        }
        const int Count = int(Bytes.size());
        for (int I = Next; I + Size <= Count; ++I) {
            if (Bytes[size_t(I)] != Needle[0] || std::memcmp(&Bytes[size_t(I)], Needle, size_t(Size)) != 0)
                continue;
            Visit({At[size_t(I)], At[size_t(I + Size - 1)] + 2});
            Next = I + Size;
            I = Next - 1;
        }
        const int Keep = std::min(Count, Size - 1);
        Next = std::max(0, std::max(Next, Count - Keep) - (Count - Keep));
        Bytes.erase(Bytes.begin(), Bytes.end() - Keep);
        At.erase(At.begin(), At.end() - Keep);
    }
}

void TSearch::WideMatches(int First, int Last, const std::function<void(const TMatch&)>& Visit) const
{
    // Line by line (a line runs on over the rows it filled) as characters: a cell's own or its
    // byte's, with the offset and width of its cell. Rows drawn as a dump hold no such text.
    struct TCell {
        char32_t Char;
        qint64 At;
        int Width;
    };
    const int Count = FScreen.LineCount();
    while (First > 0 && FScreen.Info(First - 1).Wrapped)
        --First;
    std::vector<TCell> Text;
    const size_t Size = FWideNeedle.size();
    for (int Line = First; Line <= Last && Line < Count; ++Line) {
        Text.clear();
        for (;; ++Line) {
            const TRowInfo& Info = FScreen.Info(Line);
            if (Info.Layout == TLayout::Ascii) {
                const char* Cells = FScreen.Row(Line);
                const quint32* Own = FScreen.RowChars(Line);
                const qint64 Start = FScreen.LineIndex(Line);
                for (int Column = 0; Column < Info.Used; ++Column) {
                    if (Own && Own[Column] == WideRest)
                        continue;
                    const bool Wide = Own && Column + 1 < Info.Used && Own[Column + 1] == WideRest;
                    const char32_t Char = Own && Own[Column] ? char32_t(Own[Column])
                                                             : AnsiChar(static_cast<unsigned char>(Cells[Column])).unicode();
                    Text.push_back({Fold(Char), Start + Column, Wide ? 2 : 1});
                }
            }
            if (!Info.Wrapped || Line + 1 >= Count)
                break;
        }
        for (size_t I = 0; I + Size <= Text.size(); ++I) {
            size_t K = 0;
            while (K < Size && Text[I + K].Char == FWideNeedle[K])
                ++K;
            if (K < Size)
                continue;
            const TCell& End = Text[I + Size - 1];
            Visit({Text[I].At, End.At + End.Width});
            I += Size - 1;
        }
    }
}
