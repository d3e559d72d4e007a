#pragma once
// The console screen: a read-only text control of fixed-width rows of bytes, decoded through
// Windows-1250 only when painted. Positions are character offsets as in a multi-line edit
// control: each row is RowWidth characters followed by one line break.
//
// Every byte has a cell of its own on a fixed grid; a character whose glyph would not fit its
// cell (a control character, a glyph of no width, too wide or missing) is drawn as a small box
// inside it. Caret, selection, mouse and copy use the same grid. A frame repaints only what
// changed since the one before: rows that moved are scrolled, not drawn again.
#include <QAbstractScrollArea>
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QTimer>
#include <deque>

class QMenu;

class TScreenText : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int DefaultCapacity = 1000000;

    explicit TScreenText(QWidget* Parent = nullptr, int RowWidth = 70);

    int RowWidth() const { return FRowWidth; }
    int LineCount() const { return FLineCount; }
    // The row's RowWidth bytes.
    QByteArray Line(int Index) const;
    // Writes a row; shorter text is filled with blanks, longer text is cut at RowWidth.
    void SetLine(int Index, const QByteArray& Bytes);
    void Append(const QByteArray& Bytes);
    void Clear();
    // Lines kept at most; past it the oldest lines go, a chunk (about a sixteenth) at a time.
    int Capacity() const { return FCapacity; }
    void SetCapacity(int Lines);

    // While an update is open (they nest) nothing is repainted; the last EndUpdate lets the
    // screen repaint once, at the next frame.
    void BeginUpdate();
    void EndUpdate();

    // Character offset at which line Line begins.
    qint64 LineIndex(int Line) const;
    qint64 SelStart() const;
    qint64 SelLength() const;
    // Puts the caret at Offset with an empty selection.
    void SetSelStart(qint64 Offset);
    // Selects Length characters from SelStart on; the caret goes to the selection's end.
    void SetSelLength(qint64 Length);
    // Rows keep their width: the selected cells are overwritten by Bytes (cut at the row's
    // end); the caret goes after what was written and the selection becomes empty.
    void ReplaceSel(const QByteArray& Bytes);
    int CaretLine() const;
    int CaretColumn() const;

    // The viewport rectangle of the cell at a line and a 0-based column, at the scroll position.
    QRect CellRect(int Line, int Column) const;
    // True while changes wait for the next frame.
    bool FramePending() const { return FRefreshTimer.isActive(); }

    QString SelectedText() const;
    void SelectAll();
    void CopyToClipboard() const;
    // The context menu "Kopiuj" / "Zaznacz wszystko", owned by Parent.
    QMenu* CreateContextMenu(QWidget* Parent);

signals:
    // A typed character as its Windows-1250 byte. The screen never takes typed text itself.
    void KeyPressed(char Key);

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void scrollContentsBy(int Dx, int Dy) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void inputMethodEvent(QInputMethodEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    bool focusNextPrevChild(bool Next) override;

private:
    char* Row(int Index);
    const char* Row(int Index) const;
    qint64 TextLength() const;
    qint64 Clamp(qint64 Offset) const;
    void DropOldest();
    void Changed();
    void CaretMoved();
    void LinesChanged(int First, int Last);
    void AllChanged();
    void Refresh();
    void RepaintLines(int First, int Last);
    void ShowFrom(int Top);
    void SyncScrollBar();
    int VisibleRows() const;
    int MaxTop() const;
    int RowTop(int Line) const;
    QRect CaretRect(qint64 Offset) const;
    qint64 OffsetAt(const QPoint& Pos) const;
    void SendText(const QString& Text);
    void DrawGlyphs(int Scale);
    void ComposeRow(int Line);
    void ResizeRowImages(int Scale);

    int FRowWidth;
    int FCapacity = DefaultCapacity;
    int FChunkRows;
    // Rows stored back to back in chunks of FChunkRows rows; only the last chunk is partly
    // filled, so dropping the oldest lines is dropping whole chunks.
    std::deque<QByteArray> FChunks;
    int FLineCount = 0;
    qint64 FAnchor = 0;
    qint64 FCaret = 0;
    int FUpdateCount = 0;
    bool FDirty = false;
    bool FFollowCaret = false;
    QTimer FRefreshTimer;
    // The first line shown. The scroll bar follows it a few times a second only: redrawing the
    // bar costs more than the rows that scroll in.
    int FTop = 0;
    bool FMovingBar = false;
    QTimer FScrollBarTimer;
    int FCharWidth = 8;
    int FLineHeight = 16;
    int FAscent = 12;

    // Rows whose bytes changed since the last frame (none while FDirtyFirst > FDirtyLast), or
    // everything.
    int FDirtyFirst = 0;
    int FDirtyLast = -1;
    bool FAllDirty = false;
    // Caret and selection as the last frame decided to show them; painting always shows these,
    // so the next frame knows which pixels to take back.
    qint64 FShownCaret = 0;
    bool FShownFocus = false;
    qint64 FShownSelFrom = 0;
    qint64 FShownSelTo = 0;
    // Every byte's cell as drawn, at the screen's device scale: a row of 256 cells on the
    // background, below it the same on the selection's colours.
    QImage FGlyphs;
    int FGlyphScale = 0;
    // One row slot of the viewport's width as painted: a row of text, and a slot below the text.
    QImage FRowImage;
    QImage FBlankRow;
};
