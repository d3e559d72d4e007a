// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/SendField.h"

#include "console/Paste.h"
#include "storage/LineHistory.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>

// The history is held by reference, so it must outlive the field. The walk's own setText() does
// not raise textEdited, so only the user's edits reset FShown through the connection below.
TSendField::TSendField(const TLineHistory& History, QWidget* Parent) : QLineEdit(Parent), FHistory(History)
{
    setAccessibleName(QStringLiteral("Pole nadawania"));
    // An edit of the user's own ends a walk through the history.
    connect(this, &QLineEdit::textEdited, this, [this] { FShown = -1; });
}

void TSendField::PasteText(const QString& Text)
{
    const QStringList Lines = PastedLines(Text);
    if (Lines.size() > 1) {
        emit LinesPasted(Lines);
        return;
    }
    // insert() replaces a selection, if there is one; value(0) gives an empty string when the text
    // held no lines.
    insert(Lines.value(0));
    FShown = -1;
}

void TSendField::Walk(bool Older)
{
    if (FShown < 0) {
        // Down before a walk has begun has nothing newer to show, so the text stays.
        if (!Older)
            return;
        FTyped = text();
    }
    // A walk starts one past the newest line: with three lines From is 3, and Older can find index
    // 2 first. FTyped, saved once at the start, stays the filter for every further step. When
    // Older finds nothing, the line shown and FShown both stay.
    const int From = FShown < 0 ? int(FHistory.Lines().size()) : FShown;
    const int Found = Older ? FHistory.Older(From, FTyped) : FHistory.Newer(From, FTyped);
    if (Found >= 0) {
        FShown = Found;
        setText(FHistory.Lines().at(Found));
    } else if (!Older) {
        // Below the newest line the user's own text comes back.
        FShown = -1;
        setText(FTyped);
    }
}

void TSendField::keyPressEvent(QKeyEvent* Event)
{
    // Keys of the numeric pad carry their own modifier; without it here, the pad's Enter would not
    // count as a plain one.
    const Qt::KeyboardModifiers Mods = Event->modifiers() & ~Qt::KeypadModifier;
    const Qt::KeyboardModifiers CtrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    switch (Event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (Mods == Qt::NoModifier || Mods == Qt::ShiftModifier) {
            // The next Up starts again from the newest line, whether or not the receiver clears
            // the field. Enter with other modifiers goes on to QLineEdit.
            FShown = -1;
            emit LineEntered(text(), Mods == Qt::NoModifier);
            return;
        }
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (Mods == Qt::NoModifier) {
            Walk(Event->key() == Qt::Key_Up);
            return;
        }
        break;
    case Qt::Key_Escape:
        emit EscapePressed();
        return;
    case Qt::Key_Insert:
        if (Mods == Qt::ShiftModifier) {
            PasteText(QApplication::clipboard()->text());
            return;
        }
        break;
    case Qt::Key_V:
        if (Mods == CtrlShift) {
            PasteText(QApplication::clipboard()->text());
            return;
        }
        break;
    case Qt::Key_C:
        if (Mods == CtrlShift) {
            copy();
            return;
        }
        break;
    default:
        break;
    }
    // Caught before QLineEdit sees it, since its own paste would put several lines into the field
    // as one.
    if (Event->matches(QKeySequence::Paste)) {
        PasteText(QApplication::clipboard()->text());
        return;
    }
    QLineEdit::keyPressEvent(Event);
}

void TSendField::mouseReleaseEvent(QMouseEvent* Event)
{
    // Only platforms with a selection clipboard, such as X11, paste on the middle button;
    // elsewhere the release goes to QLineEdit.
    if (Event->button() == Qt::MiddleButton && QApplication::clipboard()->supportsSelection()) {
        PasteText(QApplication::clipboard()->text(QClipboard::Selection));
        return;
    }
    QLineEdit::mouseReleaseEvent(Event);
}

void TSendField::contextMenuEvent(QContextMenuEvent* Event)
{
    QMenu* Menu = createStandardContextMenu();
    // popup() returns at once, so the menu has to delete itself when it closes.
    Menu->setAttribute(Qt::WA_DeleteOnClose);
    // The menu's paste goes the way of the keys, so that lines are never run together.
    if (auto* Paste = Menu->findChild<QAction*>(QStringLiteral("edit-paste"))) {
        // Drops the line edit's own paste from the action; with both connected, one click would
        // paste twice.
        Paste->disconnect();
        connect(Paste, &QAction::triggered, this, [this] { PasteText(QApplication::clipboard()->text()); });
    }
    Menu->popup(Event->globalPos());
}

void TSendField::dropEvent(QDropEvent* Event)
{
    // One line, or no text at all, is left to QLineEdit, which drops it at the mouse position.
    if (Event->mimeData()->hasText() && PastedLines(Event->mimeData()->text()).size() > 1) {
        emit LinesPasted(PastedLines(Event->mimeData()->text()));
        Event->acceptProposedAction();
        return;
    }
    QLineEdit::dropEvent(Event);
}
