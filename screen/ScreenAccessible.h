// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The screen as assistive technology sees it: a terminal whose text is the screen's rows, with
// the caret, the selection and the character under a point, and events for the text that arrives.
//
// Offsets are the screen's own (each row its RowWidth cells and one line break), so the caret
// and the selection a screen reader is told match what the view shows and copies.
#include <QAccessibleWidget>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class TScreenText;

class TScreenAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit TScreenAccessible(TScreenText* Screen);

    // Makes every TScreenText answer with this interface; once per process.
    static void Install();

    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text Kind) const override;
    void* interface_cast(QAccessible::InterfaceType Type) override;

    void selection(int SelectionIndex, int* StartOffset, int* EndOffset) const override;
    int selectionCount() const override;
    void addSelection(int StartOffset, int EndOffset) override;
    void removeSelection(int SelectionIndex) override;
    void setSelection(int SelectionIndex, int StartOffset, int EndOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int Position) override;
    QString text(int StartOffset, int EndOffset) const override;
    QString textBeforeOffset(int Offset, QAccessible::TextBoundaryType Boundary, int* StartOffset,
                             int* EndOffset) const override;
    QString textAfterOffset(int Offset, QAccessible::TextBoundaryType Boundary, int* StartOffset,
                            int* EndOffset) const override;
    QString textAtOffset(int Offset, QAccessible::TextBoundaryType Boundary, int* StartOffset,
                         int* EndOffset) const override;
    int characterCount() const override;
    QRect characterRect(int Offset) const override;
    int offsetAtPoint(const QPoint& Point) const override;
    void scrollToSubstring(int StartIndex, int EndIndex) override;
    QString attributes(int Offset, int* StartOffset, int* EndOffset) const override;

private:
    TScreenText* Screen() const;
    // The range [Start, End) of the unit around Offset: a character, a word of the row, or a row.
    void Unit(int Offset, QAccessible::TextBoundaryType Boundary, int* Start, int* End) const;
};

// Tells assistive technology about the text that arrives on a screen, a few times a second at
// most and only while one listens: each time the text written since the last time, as inserted.
class TScreenAnnouncer : public QObject {
    Q_OBJECT
public:
    explicit TScreenAnnouncer(TScreenText* Screen);

signals:
    // The text told, and the offset where it stands.
    void Told(int Position, const QString& Text);

private:
    void Arrived();
    void Announce();

    TScreenText* FScreen;
    QTimer FTimer;
    // Where the text announced so far ends: a row counted from the first row ever received, and
    // the column on it.
    qint64 FRow = 0;
    int FColumn = 0;
};
