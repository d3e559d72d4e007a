// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The send field under the screen: a line edited here goes out whole on Enter. Keys edit the
// line and send nothing; Up and Down walk the history (only the lines that start with what was
// typed before the first Up); Escape hands the focus back. Text pasted with more than one line is
// handed on, not put in the field.
#include <QLineEdit>
#include <QString>
#include <QStringList>

class TLineHistory;

class TSendField : public QLineEdit {
    Q_OBJECT
public:
    TSendField(const TLineHistory& History, QWidget* Parent = nullptr);

    // Text pasted: a single line goes into the field at the cursor, more lines go to LinesPasted.
    void PasteText(const QString& Text);

signals:
    // Enter (WithEnding) or Shift+Enter. The field keeps the line; the receiver clears it once sent.
    void LineEntered(const QString& Line, bool WithEnding);
    void LinesPasted(const QStringList& Lines);
    void EscapePressed();

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    void Walk(bool Older);

    const TLineHistory& FHistory;
    // The history line shown, or -1 while the text is the user's own.
    int FShown = -1;
    // What the user typed before the walk began: the start the lines shown must have.
    QString FTyped;
};
