// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The console screen's view: paints a TScreen on a grid of fixed cells and turns the user's mouse
// and keys into calls on it. Bytes are decoded through Windows-1250 only when painted.
//
// Every byte has a cell of its own; a character whose glyph would not fit its cell (a control
// character, a glyph of no width, too wide or missing) is drawn as a small box inside it. Caret,
// selection, mouse and copy use the same grid. A frame repaints only what changed since the one
// before: rows that moved are scrolled, not drawn again.
//
// The view follows the caret to the newest row unless the user has scrolled away from it, holds
// the mouse button or holds a selection; scrolling back to the bottom (End, the wheel, the scroll
// bar) or dropping the selection (a click) makes it follow again. The wheel, the page and arrow
// keys move it from the rows in view, however many rows wait for the next frame; a drag held
// past the top or bottom edge scrolls a row at a time at a steady pace.
#include "screen/Screen.h"
#include "screen/ViewPosition.h"

#include <QAbstractScrollArea>
#include <QClipboard>
#include <QElapsedTimer>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

class QMenu;

class TScreenText : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TScreenText(QWidget* Parent = nullptr, int RowWidth = 70);
    ~TScreenText() override;

    TScreen& Model() { return FModel; }
    const TScreen& Model() const { return FModel; }
    int RowWidth() const { return FModel.RowWidth(); }

    // The viewport rectangle of the cell at a line and a 0-based column, at the scroll position.
    QRect CellRect(int Line, int Column) const;
    // The offset of the character in the cell under a point of the viewport; -1 where no cell is.
    qint64 CharacterAt(const QPoint& Pos) const;
    // Scrolls Line into view where it is not.
    void ShowLine(int Line);
    // The first line shown, and whether the newest row is in view.
    int TopLine() const { return FPos.Top(); }
    bool AtBottom() const { return FPos.AtBottom(); }
    // True while changes wait for the next frame.
    bool FramePending() const { return FRefreshTimer.isActive(); }

    // How received text is laid out; a change lays out the whole scrollback again. With the
    // window's width the rows are laid out again also when the window's width changes.
    const TTextOptions& TextOptions() const { return FModel.Text; }
    void SetTextOptions(const TTextOptions& Options);

    // A column of each row's time of arrival to the left of its cells. While the rows' times
    // span more than one day, the column also has the date, written on the first row of each day.
    bool TimesShown() const { return FTimes; }
    void SetTimesShown(bool Shown);
    bool DatesShown() const { return FTimes && FDated; }
    // The text of the times' column of a row, its trailing blank included.
    QByteArray TimeColumnText(int Line) const;

    // Column ranges [first, last) of a line to be marked as found; repainted on the next frame
    // after HighlightChanged.
    using THighlight = std::function<std::vector<std::pair<int, int>>(int Line)>;
    void SetHighlight(THighlight Highlight);
    void HighlightChanged();

    void SelectAll();
    // Copies the selection, with the times of arrival while they are shown. The text is made on a
    // thread of its own from the rows as they stand now, and reaches the clipboard (or, with
    // Selection, the primary selection) when done.
    void CopyToClipboard(QClipboard::Mode Mode = QClipboard::Clipboard);
    // Where a middle click pastes from: the primary selection where the platform has one, else the
    // clipboard.
    static QClipboard::Mode MiddleClickMode();
    // The context menu "Kopiuj" / "Zaznacz wszystko", owned by Parent.
    QMenu* CreateContextMenu(QWidget* Parent);

signals:
    // A typed character as its Windows-1250 byte (with the UTF-8 option, its UTF-8 bytes one by
    // one). The screen never takes typed text itself.
    void KeyPressed(char Key);
    // The user asked for the text of the clipboard (Ctrl+Shift+V, Shift+Insert) or of the primary
    // selection (a middle click) to be sent, as typed.
    void PasteRequested(QClipboard::Mode Mode);
    // A frame showed rows that changed or arrived.
    void RowsChanged();
    // A copy to the clipboard ran out of memory: nothing was copied (the window beeps).
    void CopyFailed();
    // The column of times of arrival was shown or hidden.
    void TimesShownChanged(bool Shown);

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void scrollContentsBy(int Dx, int Dy) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void inputMethodEvent(QInputMethodEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    bool focusNextPrevChild(bool Next) override;

private:
    void Announced();
    void Refresh();
    void RepaintLines(int First, int Last);
    // Moves the rows drawn from where they stood at OldTop to the view's top.
    void ScrollView(int OldTop);
    void ScrollBy(int Rows);
    void ToBottom();
    void DragStep();
    int ColumnAt(int X) const;
    // The line and the cell under a point of the viewport.
    int LineAt(const QPoint& Pos) const;
    int CellAt(int X) const;
    // A selection the mouse made becomes the primary selection.
    void OfferSelection();
    void SyncScrollBar();
    int VisibleRows() const;
    int RowTop(int Line) const;
    // Left of the first text cell, where the view is scrolled sideways.
    int TextLeft() const;
    // Cells the times' column takes, its blank included.
    int TimeCells() const;
    // The scroll bar at the bottom: there while the rows are wider than the viewport.
    void SyncHorizontalBar();
    // Whether the rows' times span more than one day, and taking it when it changes.
    bool SpansDays() const;
    void CheckDays();
    QRect CaretRect(qint64 Offset) const;
    qint64 OffsetAt(const QPoint& Pos) const;
    void SendText(const QString& Text);
    void DrawGlyphs(qreal Scale);
    void ComposeRow(int Line);
    void DrawOwnChars(const quint32* Chars, int First, const std::vector<char>& Variant);
    // The coloured cells, over what the glyph table gave them; selected and found cells keep
    // their own look.
    void DrawStyledCells(int Line, int First, const std::vector<char>& Variant);
    void ResizeRowImages(qreal Scale);
    // The text columns the viewport has room for beside the times.
    int WindowColumns() const;
    // Lays the rows out again where the text columns changed, or always with Force.
    void Relayout(bool Force);

    TScreen FModel;
    QTimer FRefreshTimer;
    // The rows shown. The scroll bar follows them a few times a second only: redrawing the bar
    // costs more than the rows that scroll in.
    TViewPosition FPos{FModel};
    bool FMovingBar = false;
    // Eighths of a degree the wheel turned that have not made a row yet.
    int FWheelRest = 0;
    // While a drag is held above or below the rows: where the mouse is, and the steady step.
    QPoint FDragPos;
    QTimer FDragTimer;
    // The last double click, for telling a triple click: when and where.
    QElapsedTimer FDoubleClicked;
    QPoint FDoubleClickPos;
    // Makes the text of the last copy.
    std::thread FCopier;
    QTimer FScrollBarTimer;
    // A resize lays the rows out again once the window's width has settled.
    QTimer FRelayoutTimer;
    // The rows' width under the plain rules.
    int FBaseWidth;
    int FCharWidth = 8;
    int FLineHeight = 16;
    int FAscent = 12;
    bool FTimes = false;
    bool FDated = false;
    THighlight FHighlight;

    // Caret and selection as the last frame decided to show them; painting always shows these,
    // so the next frame knows which pixels to take back.
    qint64 FShownCaret = 0;
    bool FShownFocus = false;
    qint64 FShownSelFrom = 0;
    qint64 FShownSelTo = 0;
    // Every byte's cell as drawn, at the screen's device pixel ratio: a row of 256 cells on the
    // background, below it the same on the selection's colours, below that on the colours of a
    // match found.
    QImage FGlyphs;
    qreal FGlyphScale = 0;
    int FCellW = 0;
    int FCellH = 0;
    // One row slot of the viewport's width as painted, and a blank one.
    QImage FRowImage;
    QImage FBlankRow;
};
