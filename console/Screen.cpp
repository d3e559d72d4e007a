#include "console/main.h"

#include "screen/ScreenText.h"

#include <QAction>

int CursorColumn = 1;
int HexGap = 0;

namespace {

constexpr int HexBytesPerLine = 16;
const QByteArray BlankLine(LineWidth, ' ');

// Holds the screen's repaints; the bracket may be let go and taken again on the way, and is
// always let go at the end, also when an exception leaves.
class TUpdateBracket {
public:
    explicit TUpdateBracket(TScreenText* Memo) : FMemo(Memo) { FMemo->BeginUpdate(); }
    ~TUpdateBracket()
    {
        if (FOpen)
            FMemo->EndUpdate();
    }
    TUpdateBracket(const TUpdateBracket&) = delete;
    TUpdateBracket& operator=(const TUpdateBracket&) = delete;
    void Close()
    {
        FMemo->EndUpdate();
        FOpen = false;
    }
    void Open()
    {
        FMemo->BeginUpdate();
        FOpen = true;
    }

private:
    TScreenText* FMemo;
    bool FOpen = true;
};

void NewLine(TScreenText* Memo)
{
    Memo->Append(BlankLine);
    CursorColumn = 1;
    HexGap = 0;
}

char AsciiCell(uint8_t Value)
{
    return Value >= 32 ? char(Value) : '.';
}

// The hex digits and the character of Value at the places of byte CursorColumn of a hex line.
void PutHex(char* Line, uint8_t Value)
{
    static const char Digits[] = "0123456789ABCDEF";
    const int C = CursorColumn;
    const int G = HexGap;
    Line[3 * C - 3 + G] = Digits[Value >> 4];
    Line[3 * C - 2 + G] = Digits[Value & 15];
    Line[C + 51 + G] = AsciiCell(Value);
}

void NextHexColumn()
{
    ++CursorColumn;
    if (CursorColumn > 8)
        HexGap = 1;
}

void PlaceHexCaret(TScreenText* Memo)
{
    Memo->SetSelStart(Memo->LineIndex(Memo->LineCount() - 1) + CursorColumn + 52 + HexGap);
}

} // namespace

void PlaceCaret(TScreenText* Memo, int Line, int Column)
{
    Memo->SetSelStart(Memo->LineIndex(Line) + Column - 1);
}

void TTermForm::DisplayBlock(const QByteArray& Data)
{
    if (mnuAscii->isChecked()) {
        TUpdateBracket Bracket(Memo1);
        bool HaveLine = Memo1->LineCount() > 0;
        QByteArray Work = HaveLine ? Memo1->Line(Memo1->LineCount() - 1) : BlankLine;
        char* Cells = Work.data();
        const auto AppendLine = [&] {
            if (HaveLine)
                Memo1->SetLine(Memo1->LineCount() - 1, Work);
            Work = BlankLine;
            Cells = Work.data();
            Bracket.Close();
            Memo1->Append(Work);
            Bracket.Open();
            HaveLine = true;
        };
        for (const char Byte : Data) {
            const auto Value = static_cast<uint8_t>(Byte);
            if (!HaveLine || CursorColumn > MaxAsciiColumn) {
                AppendLine();
                CursorColumn = 1;
                HexGap = 0;
            }
            if (Value == 13) {
                CursorColumn = 1;
            } else if (Value == 10) {
                AppendLine();
            } else {
                Cells[CursorColumn - 1] = AsciiCell(Value);
                ++CursorColumn;
            }
        }
        if (HaveLine)
            Memo1->SetLine(Memo1->LineCount() - 1, Work);
        PlaceCaret(Memo1, Memo1->LineCount() - 1, CursorColumn);
    } else if (mnuHex->isChecked()) {
        TUpdateBracket Bracket(Memo1);
        bool HaveLine = Memo1->LineCount() > 0;
        QByteArray Work = HaveLine ? Memo1->Line(Memo1->LineCount() - 1) : BlankLine;
        char* Cells = Work.data();
        for (const char Byte : Data) {
            if (!HaveLine || CursorColumn > HexBytesPerLine) {
                if (HaveLine)
                    Memo1->SetLine(Memo1->LineCount() - 1, Work);
                Bracket.Close();
                NewLine(Memo1);
                Bracket.Open();
                HaveLine = true;
                Work = BlankLine;
                Cells = Work.data();
            }
            PutHex(Cells, static_cast<uint8_t>(Byte));
            NextHexColumn();
        }
        if (HaveLine)
            Memo1->SetLine(Memo1->LineCount() - 1, Work);
        PlaceHexCaret(Memo1);
    }
}

void TTermForm::DisplayChar(uint8_t Value)
{
    if (mnuAscii->isChecked()) {
        if (Memo1->LineCount() == 0 || CursorColumn > MaxAsciiColumn)
            NewLine(Memo1);
        const int Line = Memo1->LineCount() - 1;
        {
            TUpdateBracket Bracket(Memo1);
            PlaceCaret(Memo1, Line, CursorColumn);
            if (Value != 10 && Value != 13) {
                Memo1->SetSelLength(1);
                Memo1->ReplaceSel(QByteArray(1, AsciiCell(Value)));
                ++CursorColumn;
            }
            PlaceCaret(Memo1, Line, CursorColumn);
        }
        if (Value == 10)
            Memo1->Append(BlankLine);
        else if (Value == 13)
            CursorColumn = 1;
        PlaceCaret(Memo1, Memo1->LineCount() - 1, CursorColumn);
    } else if (mnuHex->isChecked()) {
        if (Memo1->LineCount() == 0 || CursorColumn > HexBytesPerLine)
            NewLine(Memo1);
        TUpdateBracket Bracket(Memo1);
        const int Line = Memo1->LineCount() - 1;
        QByteArray Work = Memo1->Line(Line);
        PutHex(Work.data(), Value);
        Memo1->SetLine(Line, Work);
        PlaceHexCaret(Memo1);
        NextHexColumn();
    }
}

void TTermForm::StartNewLine()
{
    CursorColumn = 1;
    HexGap = 0;
    Memo1->Append(BlankLine);
    PlaceCaret(Memo1, Memo1->LineCount() - 1, 1);
}
