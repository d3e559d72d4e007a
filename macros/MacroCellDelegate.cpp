// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "macros/MacroCellDelegate.h"

#include <utility>

TMacroCellDelegate::TMacroCellDelegate(TKeyHandler Keys, QObject* Parent)
    : QStyledItemDelegate(Parent), FKeys(std::move(Keys))
{
}

void TMacroCellDelegate::Finish(QWidget* Editor, bool Keep)
{
    if (Keep)
        emit commitData(Editor);
    emit closeEditor(Editor, QAbstractItemDelegate::NoHint);
}

bool TMacroCellDelegate::eventFilter(QObject* Editor, QEvent* Event)
{
    if (FKeys(Editor, Event))
        return true;
    return QStyledItemDelegate::eventFilter(Editor, Event);
}

#include "moc_MacroCellDelegate.cpp"
