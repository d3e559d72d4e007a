// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "macros/MacroCellDelegate.h"

#include <QLineEdit>
#include <limits>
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

QWidget* TMacroCellDelegate::createEditor(QWidget* Parent, const QStyleOptionViewItem& Option,
                                          const QModelIndex& Index) const
{
    QWidget* Editor = QStyledItemDelegate::createEditor(Parent, Option, Index);
    // A line edit keeps 32767 characters unless told otherwise: a longer macro would be cut by
    // merely being shown in the cell.
    if (auto* Line = qobject_cast<QLineEdit*>(Editor))
        Line->setMaxLength(std::numeric_limits<int>::max());
    return Editor;
}

bool TMacroCellDelegate::eventFilter(QObject* Editor, QEvent* Event)
{
    if (FKeys(Editor, Event))
        return true;
    return QStyledItemDelegate::eventFilter(Editor, Event);
}

#include "moc_MacroCellDelegate.cpp"
