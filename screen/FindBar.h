// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The find bar under the screen: not modal, so bytes keep arriving while it is open. What is typed
// is found in the whole scrollback; Enter or F3 finds the next match, Shift with either the one
// before, Escape closes the bar. The match is selected and brought into view, every match in view
// is marked, and "n z m" tells which of how many it is, counted again a few times a second while
// bytes arrive. When nothing is found ("0 z 0") nothing stays selected.
#include "screen/Search.h"

#include <QTimer>
#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class TScreenText;

class TFindBar : public QWidget {
    Q_OBJECT
public:
    // HexMode tells whether the screen shows a hex dump: a term of hex digits is then bytes.
    TFindBar(TScreenText* Screen, std::function<bool()> HexMode, QWidget* Parent = nullptr);

    // Shows the bar with the focus in its field, or takes the focus there when it is shown.
    void Open();
    void Close();
    // Finds the match after (Backward: before) the selection.
    void FindNext(bool Backward);

    QLineEdit* Field() const { return FField; }
    QLabel* CountLabel() const { return FCount; }
    QCheckBox* MatchCase() const { return FMatchCase; }

signals:
    // The match now selected is on this row; -1: none is (nothing found, or the bar closed).
    void MatchShown(int Line);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void TermChanged();
    void Show(const TSearch::TFound& Found);
    void RowsChanged();
    void Recount();

    TScreenText* FScreen;
    std::function<bool()> FHexMode;
    TSearch FSearch;
    QLineEdit* FField;
    QCheckBox* FMatchCase;
    QLabel* FCount;
    // Runs only while rows change under an open bar with a term.
    QTimer FRecount;
};
