// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen/Renderer.h"

#include "base/Cp1250.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int HexBytesPerLine = 16;

// Holds the screen's repaints; the bracket may be let go and taken again on the way, and is
// always let go at the end, also when an exception leaves.
class TUpdateBracket {
public:
    explicit TUpdateBracket(TScreen& Screen) : FScreen(Screen) { FScreen.BeginUpdate(); }
    ~TUpdateBracket()
    {
        if (FOpen)
            FScreen.EndUpdate();
    }
    TUpdateBracket(const TUpdateBracket&) = delete;
    TUpdateBracket& operator=(const TUpdateBracket&) = delete;
    void Close()
    {
        FScreen.EndUpdate();
        FOpen = false;
    }
    void Open()
    {
        FScreen.BeginUpdate();
        FOpen = true;
    }

private:
    TScreen& FScreen;
    bool FOpen = true;
};

// The stream offset of a block's byte; -1 for bytes that were not received.
qint64 StreamAt(qint64 Position, qsizetype Index)
{
    return Position < 0 ? -1 : Position + Index;
}

char AsciiCell(uint8_t Value)
{
    return Value >= 32 ? char(Value) : '.';
}

// The hex digits and the character of Value at the places of byte Column of a hex row, Gap past
// its 8th byte; the row's cells are used up to that character.
int PutHexAt(char* Row, int Column, int Gap, uint8_t Value)
{
    static const char Digits[] = "0123456789ABCDEF";
    Row[3 * Column - 3 + Gap] = Digits[Value >> 4];
    Row[3 * Column - 2 + Gap] = Digits[Value & 15];
    Row[Column + 51 + Gap] = AsciiCell(Value);
    return Column + 52 + Gap;
}

} // namespace

void PlaceCaret(TScreen& Screen, int Line, int Column)
{
    Screen.SetCaret(Screen.LineIndex(Line) + Column - 1);
}

void TRenderer::NewLine()
{
    FScreen.Append(QByteArray());
    FColumn = 1;
    FGap = 0;
}

void TRenderer::Store(int Line, const QByteArray& Cells, int Used, TLayout Layout, bool Wrapped,
                      const quint32* Chars, const quint64* Styles)
{
    TRowInfo Info;
    Info.Used = quint16(Used);
    Info.Layout = Layout;
    Info.Wrapped = Wrapped;
    FScreen.SetRow(Line, Cells, Chars, Styles, Info);
}

int TRenderer::UsedOfLast() const
{
    return FScreen.LineCount() > 0 ? FScreen.Info(FScreen.LineCount() - 1).Used : 0;
}

int TRenderer::PutHex(char* Row, uint8_t Value) const
{
    return PutHexAt(Row, FColumn, FGap, Value);
}

void TRenderer::NextHexColumn()
{
    ++FColumn;
    if (FColumn > 8)
        FGap = 1;
}

void TRenderer::PlaceHexCaret()
{
    FScreen.SetCaret(FScreen.LineIndex(FScreen.LineCount() - 1) + FColumn + 52 + FGap);
}

void TRenderer::Block(TLayout Layout, const QByteArray& Data, qint64 Time, qint64 Position)
{
    Draw(TScreenInput::TKind::Block, Layout, Data, Time, Position);
}

void TRenderer::Draw(TScreenInput::TKind Kind, TLayout Layout, const QByteArray& Data, qint64 Time,
                     qint64 Position)
{
    if (Kind != TScreenInput::TKind::Block || !Data.isEmpty())
        FScreen.Input().Add(Kind, Layout, Time, Position, Data);
    switch (Kind) {
    case TScreenInput::TKind::Block:
        if (Layout == TLayout::Ascii)
            AsciiBlock(Data, Time, Position);
        else
            HexBlock(Data, Time, Position);
        break;
    case TScreenInput::TKind::Char:
        if (Layout == TLayout::Ascii)
            AsciiBlock(Data, Time, -1);
        else
            HexChar(static_cast<uint8_t>(Data.at(0)), Time);
        break;
    case TScreenInput::TKind::NewLine:
        FColumn = 1;
        FGap = 0;
        FScreen.Append(QByteArray());
        PlaceCaret(FScreen, FScreen.LineCount() - 1, 1);
        break;
    }
}

void TRenderer::PlaceOnLast(qint64 From, qint64 To)
{
    if (From >= 0 && FScreen.LineCount() > 0)
        FScreen.Place(FScreen.LineCount() - 1, From, To);
}

void TRenderer::AsciiBlock(const QByteArray& Data, qint64 Time, qint64 Position)
{
    TUpdateBracket Bracket(FScreen);
    const TTextOptions& Options = FScreen.Text;
    const int Columns = std::clamp(FScreen.TextColumns, 1, std::min(FScreen.RowWidth(), MaxTextColumns));
    bool HaveLine = FScreen.LineCount() > 0;
    QByteArray Work = HaveLine ? FScreen.Line(FScreen.LineCount() - 1) : QByteArray(FScreen.RowWidth(), ' ');
    int Used = UsedOfLast();
    char* Cells = Work.data();
    // The cells' own characters, looked after only while the row has some.
    std::vector<quint32> Chars;
    const quint32* Had = HaveLine ? FScreen.RowChars(FScreen.LineCount() - 1) : nullptr;
    if (Had)
        Chars.assign(Had, Had + FScreen.RowWidth());
    // The same for the cells' styles.
    std::vector<quint64> Styles;
    const quint64* HadStyles = HaveLine ? FScreen.RowStyles(FScreen.LineCount() - 1) : nullptr;
    if (HadStyles)
        Styles.assign(HadStyles, HadStyles + FScreen.RowWidth());
    // The row that has its time: a row gets the time of the first byte that lands on it.
    int Stamped = -1;
    const auto StoreLast = [&](bool Full) {
        Store(FScreen.LineCount() - 1, Work, Used, TLayout::Ascii, Full, Chars.empty() ? nullptr : Chars.data(),
              Styles.empty() ? nullptr : Styles.data());
    };
    // Full: the line goes on in the new row (it was filled); else an LF ended it.
    // The stream offset of the first byte of this block on the last row, and the byte at hand.
    qint64 Run = Position;
    qsizetype At = 0;
    const auto AppendLine = [&](bool Full) {
        if (HaveLine)
            StoreLast(Full);
        Work.fill(' ', FScreen.RowWidth());
        Cells = Work.data();
        Chars.clear();
        Styles.clear();
        Used = 0;
        Bracket.Close();
        FScreen.Append(QByteArray());
        Bracket.Open();
        HaveLine = true;
    };
    // Makes sure there is a row for what comes next, Width cells of text (0 for what only moves
    // the carriage, which does not begin the next row of a full one: the row waits for text, as a
    // terminal's does), and gives the row its time.
    const auto Reach = [&](int Width) {
        if (!HaveLine || (Width > 0 && FColumn + Width - 1 > Columns && FColumn > 1)) {
            PlaceOnLast(Run, StreamAt(Position, At));
            Run = StreamAt(Position, At);
            AppendLine(HaveLine);
            FColumn = 1;
            FGap = 0;
        }
        if (Stamped != FScreen.LineCount() - 1) {
            Stamped = FScreen.LineCount() - 1;
            FScreen.StampOnce(Stamped, Time);
        }
    };
    // The pen of a cell written now.
    const auto Paint = [&](int Column) {
        const quint64 Pen = Options.AnsiColours ? FScreen.Ansi.Pen() : 0;
        if (Pen != 0 && Styles.empty())
            Styles.assign(size_t(FScreen.RowWidth()), 0);
        if (!Styles.empty())
            Styles[size_t(Column - 1)] = Pen;
    };
    // One unit of text: a byte (Own 0) or a character of its own Width cells.
    const auto Put = [&](uint8_t Value, quint32 Own, int Width) {
        const bool Moves = Own == 0 && ((Options.CrOverwrite && (Value == 13 || Value == 8 || Value == 9)) ||
                                        (Options.LfNewLine && Value == 10));
        Reach(Moves ? 0 : Width);
        if (Own != 0) {
            if (Chars.empty())
                Chars.assign(size_t(FScreen.RowWidth()), 0);
            for (int Cell = 0; Cell < Width && FColumn <= Columns; ++Cell) {
                Cells[FColumn - 1] = OwnCharByte;
                Chars[size_t(FColumn - 1)] = Cell == 0 ? Own : WideRest;
                Paint(FColumn);
                Used = std::max(Used, FColumn);
                ++FColumn;
            }
        } else if (Value == 13) {
            FColumn = 1;
        } else if (Value == 10) {
            PlaceOnLast(Run, StreamAt(Position, At + 1));
            Run = StreamAt(Position, At + 1);
            AppendLine(false);
            if (Options.LfNewLine)
                FColumn = 1;
        } else if (Options.CrOverwrite && Value == 8) {
            FColumn = std::max(1, FColumn - 1);
        } else if (Options.CrOverwrite && Value == 9) {
            // To the next multiple of 8, no further than the last column.
            FColumn = std::max(FColumn, std::min(Columns, (FColumn - 1) / 8 * 8 + 9));
        } else {
            Cells[FColumn - 1] = AsciiCell(Value);
            if (!Chars.empty())
                Chars[size_t(FColumn - 1)] = 0;
            Paint(FColumn);
            Used = std::max(Used, FColumn);
            ++FColumn;
        }
    };
    // A sequence's step on the current row: the carriage moves within it and never wraps.
    const auto Act = [&](const TAnsiParser::TStep& Step) {
        if (Step.Action == TAnsiParser::TAction::Erase) {
            if (!HaveLine)
                return;
            const int From = Step.Count == 0 ? FColumn - 1 : 0;
            const int To = Step.Count == 1 ? std::min(FColumn, Columns) : FScreen.RowWidth();
            for (int Cell = From; Cell < To; ++Cell) {
                Cells[Cell] = ' ';
                if (!Chars.empty())
                    Chars[size_t(Cell)] = 0;
                if (!Styles.empty())
                    Styles[size_t(Cell)] = 0;
            }
            if (Step.Count != 1)
                Used = std::min(Used, From);
            return;
        }
        Reach(0);
        // A full row's carriage stands on its last column, as a terminal's does.
        const int Here = std::min(FColumn, Columns);
        if (Step.Action == TAnsiParser::TAction::Column)
            FColumn = std::min(Step.Count, Columns);
        else if (Step.Action == TAnsiParser::TAction::Right)
            FColumn = std::min(Columns, Here + Step.Count);
        else
            FColumn = std::max(1, Here - Step.Count);
    };
    if (!Options.Utf8 && !Options.AnsiColours) {
        // Every byte is a cell of its own: the bytes between two that move the carriage go on the
        // row at once, as many as it has room for.
        const unsigned Moving = (1u << 10) | (1u << 13) | (Options.CrOverwrite ? (1u << 8) | (1u << 9) : 0u);
        const auto MovesCarriage = [Moving](uint8_t Value) { return Value < 14 && (Moving >> Value & 1u); };
        while (At < Data.size()) {
            if (MovesCarriage(static_cast<uint8_t>(Data[At]))) {
                Put(static_cast<uint8_t>(Data[At]), 0, 1);
                ++At;
                continue;
            }
            Reach(1);
            const qsizetype Room = std::min<qsizetype>(Columns - FColumn + 1, Data.size() - At);
            const auto* From = reinterpret_cast<const uint8_t*>(Data.constData()) + At;
            char* To = Cells + FColumn - 1;
            qsizetype Count = 0;
            while (Count < Room && !MovesCarriage(From[Count])) {
                To[Count] = AsciiCell(From[Count]);
                ++Count;
            }
            if (!Chars.empty())
                std::fill_n(Chars.begin() + (FColumn - 1), Count, 0);
            if (!Styles.empty())
                std::fill_n(Styles.begin() + (FColumn - 1), Count, 0);
            FColumn += int(Count);
            Used = std::max(Used, FColumn - 1);
            At += Count;
        }
    }
    TUtf8Decoder::TUnit Units[4];
    for (; At < Data.size(); ++At) {
        const auto Value = static_cast<uint8_t>(Data[At]);
        bool Escaped = false;
        if (Options.AnsiColours) {
            const TAnsiParser::TStep Step = FScreen.Ansi.Feed(Value);
            if (Step.Action != TAnsiParser::TAction::Text) {
                if (Step.Action != TAnsiParser::TAction::Hidden)
                    Act(Step);
                // Only an ESC that begins a sequence reaches the decoder: it ends a character
                // left unfinished, whose bytes are drawn as they would be before any other byte.
                if (Value != 0x1B || !Options.Utf8)
                    continue;
                Escaped = true;
            }
        }
        if (!Options.Utf8) {
            Put(Value, 0, 1);
            continue;
        }
        const int Count = FScreen.Utf8.Feed(Value, Units);
        for (int U = 0; U < Count; ++U) {
            const TUtf8Decoder::TUnit& Unit = Units[U];
            if (Escaped && !Unit.Invalid && Unit.Char == 0x1B)
                continue;
            if (Unit.Invalid) {
                // A byte that is no UTF-8 where it stands is shown as a box.
                Put(uint8_t(OwnCharByte), 0, 1);
                continue;
            }
            const int Ansi = Unit.Char <= 0xFFFF ? AnsiByte(QChar(char16_t(Unit.Char))) : -1;
            // Characters Windows-1250 has are kept as its bytes, as without the option.
            if (Unit.Char < 0x80 || (Unit.Char >= 0xA0 && Ansi >= 0))
                Put(uint8_t(Unit.Char < 0x80 ? Unit.Char : char32_t(Ansi)), 0, 1);
            else
                Put(0, Unit.Char, WideChar(Unit.Char) ? 2 : 1);
        }
    }
    if (HaveLine)
        StoreLast(false);
    PlaceOnLast(Run, StreamAt(Position, Data.size()));
    PlaceCaret(FScreen, FScreen.LineCount() - 1, FColumn);
}

void TRenderer::HexBlock(const QByteArray& Data, qint64 Time, qint64 Position)
{
    TUpdateBracket Bracket(FScreen);
    bool HaveLine = FScreen.LineCount() > 0;
    QByteArray Work = HaveLine ? FScreen.Line(FScreen.LineCount() - 1) : QByteArray(FScreen.RowWidth(), ' ');
    int Used = UsedOfLast();
    char* Cells = Work.data();
    int Stamped = -1;
    qint64 Run = Position;
    const auto* Bytes = reinterpret_cast<const uint8_t*>(Data.constData());
    for (qsizetype I = 0; I < Data.size();) {
        if (!HaveLine || FColumn > HexBytesPerLine) {
            PlaceOnLast(Run, StreamAt(Position, I));
            Run = StreamAt(Position, I);
            if (HaveLine)
                Store(FScreen.LineCount() - 1, Work, Used, TLayout::Hex, false);
            Bracket.Close();
            NewLine();
            Bracket.Open();
            HaveLine = true;
            Work.fill(' ', FScreen.RowWidth());
            Cells = Work.data();
            Used = 0;
        }
        if (Stamped != FScreen.LineCount() - 1) {
            Stamped = FScreen.LineCount() - 1;
            FScreen.StampOnce(Stamped, Time);
        }
        // The rest of the row at once, as PutHex and NextHexColumn would place it byte by byte.
        const qsizetype End = std::min<qsizetype>(Data.size(), I + HexBytesPerLine + 1 - FColumn);
        int C = FColumn;
        int G = FGap;
        for (; I < End; ++I) {
            Used = PutHexAt(Cells, C, G, Bytes[I]);
            if (++C > 8)
                G = 1;
        }
        FColumn = C;
        FGap = G;
    }
    if (HaveLine)
        Store(FScreen.LineCount() - 1, Work, Used, TLayout::Hex, false);
    PlaceOnLast(Run, StreamAt(Position, Data.size()));
    PlaceHexCaret();
}

void TRenderer::Char(TLayout Layout, uint8_t Value, qint64 Time)
{
    Draw(TScreenInput::TKind::Char, Layout, QByteArray(1, char(Value)), Time, -1);
}

void TRenderer::HexChar(uint8_t Value, qint64 Time)
{
    if (FScreen.LineCount() == 0 || FColumn > HexBytesPerLine)
        NewLine();
    TUpdateBracket Bracket(FScreen);
    const int Line = FScreen.LineCount() - 1;
    FScreen.StampOnce(Line, Time);
    QByteArray Work = FScreen.Line(Line);
    const int Used = PutHex(Work.data(), Value);
    Store(Line, Work, Used, TLayout::Hex, false);
    PlaceHexCaret();
    NextHexColumn();
}

void TRenderer::StartNewLine()
{
    Draw(TScreenInput::TKind::NewLine, TLayout::Ascii, QByteArray(), 0, -1);
}

void TRenderer::Redraw(int RowWidth)
{
    TScreenInput Input = std::move(FScreen.Input());
    TUpdateBracket Bracket(FScreen);
    FScreen.SetRowWidth(RowWidth);
    FScreen.Utf8.Reset();
    FScreen.Ansi.Reset();
    FColumn = 1;
    FGap = 0;
    Input.Replay([this](const TScreenInput::TRecord& Record, const QByteArray& Bytes) {
        Draw(Record.Kind, Record.Layout, Bytes, Record.Time, Record.Position);
    });
}
