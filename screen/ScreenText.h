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
// The view follows the caret to the newest row unless the user has scrolled away from it or holds
// a selection; scrolling back to the bottom (End, the wheel, the scroll bar) or dropping the
// selection (a click) makes it follow again.
#include "screen/Screen.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QString>
#include <QTimer>
#include <functional>
#include <utility>
#include <vector>

class QMenu;

class TScreenText : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TScreenText(QWidget* Parent = nullptr, int RowWidth = 70);

    TScreen& Model() { return FModel; }
    const TScreen& Model() const { return FModel; }
    int RowWidth() const { return FModel.RowWidth(); }

    // The viewport rectangle of the cell at a line and a 0-based column, at the scroll position.
    QRect CellRect(int Line, int Column) const;
    // The first line shown, and whether the newest row is in view.
    int TopLine() const { return FTop; }
    bool AtBottom() const { return FTop >= MaxTop(); }
    // True while changes wait for the next frame.
    bool FramePending() const { return FRefreshTimer.isActive(); }

    // A column of each row's time of arrival to the left of its cells.
    bool TimesShown() const { return FTimes; }
    void SetTimesShown(bool Shown);

    // Column ranges [first, last) of a line to be marked as found; repainted on the next frame
    // after HighlightChanged.
    using THighlight = std::function<std::vector<std::pair<int, int>>(int Line)>;
    void SetHighlight(THighlight Highlight);
    void HighlightChanged();

    void SelectAll();
    // Copies the selection, with the times of arrival while they are shown.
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
    void Announced();
    void Refresh();
    void RepaintLines(int First, int Last);
    void ShowFrom(int Top);
    void ToBottom();
    void SyncScrollBar();
    int VisibleRows() const;
    int MaxTop() const;
    int RowTop(int Line) const;
    int TextLeft() const;
    QRect CaretRect(qint64 Offset) const;
    qint64 OffsetAt(const QPoint& Pos) const;
    void SendText(const QString& Text);
    void DrawGlyphs(qreal Scale);
    void ComposeRow(int Line);
    void ResizeRowImages(qreal Scale);

    TScreen FModel;
    QTimer FRefreshTimer;
    // The first line shown. The scroll bar follows it a few times a second only: redrawing the
    // bar costs more than the rows that scroll in.
    int FTop = 0;
    // Rows shown whole at the last resize: whether the newest row was in view is judged by it.
    int FShownRows = 1;
    // The user scrolled away from the newest row.
    bool FAway = false;
    bool FMovingBar = false;
    QTimer FScrollBarTimer;
    int FCharWidth = 8;
    int FLineHeight = 16;
    int FAscent = 12;
    bool FTimes = false;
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
