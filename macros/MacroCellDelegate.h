// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The cell editor of the macro grid. Its keys go to the editor window's own handling first:
// the delegate's filter would otherwise take Enter and Esc for itself and only end the edit.
// The editor takes a text of any length, so a macro passes through it uncut.
#include <QStyledItemDelegate>
#include <functional>

class TMacroCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // Keys returns true for an event it has taken.
    using TKeyHandler = std::function<bool(QObject* Editor, QEvent* Event)>;
    TMacroCellDelegate(TKeyHandler Keys, QObject* Parent);

    // Ends the edit in Editor: its text goes into the cell when Keep is true and is dropped
    // otherwise.
    void Finish(QWidget* Editor, bool Keep);

    QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option,
                          const QModelIndex& Index) const override;

protected:
    bool eventFilter(QObject* Editor, QEvent* Event) override;

private:
    TKeyHandler FKeys;
};
