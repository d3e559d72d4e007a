// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The screen's content: fixed-width rows of bytes, the time each row's first byte came, the caret
// and the selection. No widget: the view (TScreenText) paints it and turns the user's mouse into
// calls here. Positions are character offsets as in a multi-line edit control: each row is
// RowWidth characters followed by one line break.
//
// The caret is where the renderer puts it. The selection is the user's and apart from it: moving
// the caret never drops a selection, so bytes that keep arriving leave a selection to be copied.
#include "screen/AnsiParser.h"
#include "screen/RowChunk.h"
#include "screen/ScreenCopy.h"
#include "screen/ScreenInput.h"
#include "screen/TextOptions.h"
#include "screen/TimeFormat.h"
#include "screen/Utf8Decoder.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <vector>

class TScreen : public QObject {
    Q_OBJECT
public:
    static constexpr int DefaultCapacity = 1000000;

    explicit TScreen(int RowWidth = 70);

    // The renderer's state: where the next byte goes on the last row, shared by both layouts and
    // by the block and single-byte paths (see TRenderer). A cleared screen keeps it.
    int CursorColumn = 1;
    int HexGap = 0;
    // How text is laid out, and the column a text row wraps after (at most RowWidth).
    TTextOptions Text;
    int TextColumns = 64;
    TUtf8Decoder Utf8;
    TAnsiParser Ansi;

    // What the rows were drawn from, kept while they are (see TScreenInput).
    TScreenInput& Input() { return FInput; }
    const TScreenInput& Input() const { return FInput; }

    int RowWidth() const { return FRowWidth; }
    // Clears the screen (rows, caret, selection, what they were drawn from) and gives the rows
    // Width cells from now on.
    void SetRowWidth(int Width);
    int LineCount() const { return FLineCount; }
    // Rows gone from the top since the screen was made, at the limit or by a clear.
    qint64 DroppedRows() const { return FDroppedRows; }
    // The row's RowWidth bytes.
    QByteArray Line(int Index) const;
    const char* Row(int Index) const;
    // Writes a row's cells; shorter text is filled with blanks, longer text is cut at RowWidth.
    // What the row holds beyond them (TRowInfo) stays.
    void SetLine(int Index, const QByteArray& Bytes);
    // A new row whose Bytes were all received: its info says so.
    void Append(const QByteArray& Bytes);
    // The row's cells' own characters (see WideRest), RowWidth of them; null where it has none.
    const quint32* RowChars(int Index) const;
    // Sets them; null for none.
    void SetRowChars(int Index, const quint32* Chars);
    // The row's cells' styles (TCellStyle, packed), RowWidth of them; null where all are plain.
    const quint64* RowStyles(int Index) const;
    // Sets them; null for none.
    void SetRowStyles(int Index, const quint64* Styles);
    const TRowInfo& Info(int Index) const;
    void SetInfo(int Index, const TRowInfo& Info);
    // All of a row at once, as SetLine, SetRowChars, SetRowStyles and SetInfo would write it.
    void SetRow(int Index, const QByteArray& Bytes, const quint32* Chars, const quint64* Styles,
                const TRowInfo& Info);
    void Clear();
    // Lines kept at most; past it the oldest lines go, a chunk (about a sixteenth) at a time.
    int Capacity() const { return FCapacity; }
    void SetCapacity(int Lines);

    // When the row's first byte was read, in milliseconds since the epoch; 0 while it has none.
    qint64 Stamp(int Index) const;
    // Stamps the row unless it has its time already.
    void StampOnce(int Index, qint64 Ms);

    // The received bytes at stream offsets [From, To) were drawn on the row (From not before what
    // was drawn on it already).
    void Place(int Index, qint64 From, qint64 To);
    // The row on which the received byte at a stream offset was drawn; -1 where it is not on the
    // screen: never drawn, cleared, or dropped past the capacity.
    int RowOf(qint64 Position) const;

    // While an update is open (they nest) no change is announced; the last EndUpdate announces
    // what happened meanwhile.
    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return FUpdateCount > 0; }

    // Character offset at which line Line begins, and the offset after the last character.
    qint64 LineIndex(int Line) const;
    qint64 TextLength() const;
    // The offset of a cell, Line and Column (0 to RowWidth) clamped to the text.
    qint64 OffsetAt(int Line, int Column) const;

    qint64 Caret() const { return FCaret; }
    int CaretLine() const;
    int CaretColumn() const;
    // Moves the caret; a selection stays.
    void SetCaret(qint64 Offset);

    // The selection runs from SelStart for SelLength characters; empty when nothing is selected.
    qint64 SelStart() const;
    qint64 SelLength() const;
    // The end that moves with a drag.
    qint64 SelectionEnd() const { return FSelEnd; }
    // Selects from Anchor to To and puts the caret at To; Anchor == To drops the selection.
    void Select(qint64 Anchor, qint64 To);
    // Drops the selection; the caret stays.
    void Deselect();
    // Moves the selection's free end (a drag), the caret with it.
    void ExtendTo(qint64 To);
    void SelectAll();
    // Selects the word in the cell at Line and Column (0-based): the run of visible characters
    // around it within the row's written cells. A blank, a control or padding selects nothing.
    void SelectWord(int Line, int Column);
    // Selects the written cells of the line the row belongs to: with the rows above and below that
    // it runs on from and into.
    void SelectRow(int Line);
    // The selected text as the screen shows it (see TScreenCopy); with Times every line begins
    // with its time of arrival as TimeText gives it and a blank.
    QString SelectedText(bool Times = false) const;
    // The same, to be made into text later or elsewhere.
    TScreenCopy SelectionCopy(bool Times) const;

    // What changed since the last TakeChanges: rows First to Last (none while First > Last) or
    // all of them, the caret, the selection, and rows dropped from the top.
    struct TChanges {
        int First = 0;
        int Last = -1;
        bool All = false;
        bool Caret = false;
        bool Selection = false;
        int Dropped = 0;
    };
    TChanges TakeChanges();
    // Called when something changed and no update is open.
    std::function<void()> OnChanged;

signals:
    // Rows under the selection went past the capacity and the selection lost them; said once
    // for each selection.
    void SelectionShrunk();

private:
    char* MutableRow(int Index);
    qint64 RowFirst(int Index) const;
    qint64 RowEnd(int Index) const;
    qint64 Clamp(qint64 Offset) const;
    void DropOldest();
    void Shift(int Rows);
    void Changed();
    void LinesChanged(int First, int Last);

    int FRowWidth;
    int FCapacity = DefaultCapacity;
    int FChunkRows;
    // Rows in chunks of FChunkRows rows; only the last chunk is partly filled, so dropping the
    // oldest lines is dropping whole chunks.
    std::deque<TRowChunk> FChunks;
    int FLineCount = 0;
    qint64 FDroppedRows = 0;
    TScreenInput FInput;
    qint64 FCaret = 0;
    qint64 FAnchor = 0;
    qint64 FSelEnd = 0;
    // The selection has lost rows already and said so.
    bool FShrunkTold = false;
    int FUpdateCount = 0;
    TChanges FChanges;
    bool FPending = false;
};
