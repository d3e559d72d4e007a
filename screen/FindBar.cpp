// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen/FindBar.h"

#include "screen/ScreenText.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace {
// A count goes through the whole scrollback: at most this often while rows arrive.
constexpr int RecountMs = 300;
} // namespace

// Screen may not be null: its model is taken for FSearch while the members are initialized.
TFindBar::TFindBar(TScreenText* Screen, std::function<bool()> HexMode, QWidget* Parent)
    : QWidget(Parent), FScreen(Screen), FHexMode(std::move(HexMode)), FSearch(Screen->Model())
{
    auto* Row = new QHBoxLayout(this);
    Row->setContentsMargins(4, 2, 4, 2);
    auto* Caption = new QLabel(QStringLiteral("Szukaj:"), this);
    FField = new QLineEdit(this);
    Caption->setBuddy(FField);
    // The filter sees the field's keys before the field does, which is how Enter, F3 and Escape
    // reach eventFilter.
    FField->installEventFilter(this);
    auto* Previous = new QToolButton(this);
    Previous->setArrowType(Qt::UpArrow);
    Previous->setToolTip(QStringLiteral("Poprzedni (Shift+F3)"));
    Previous->setAccessibleName(QStringLiteral("Poprzedni"));
    auto* Next = new QToolButton(this);
    Next->setArrowType(Qt::DownArrow);
    Next->setToolTip(QStringLiteral("Następny (F3)"));
    Next->setAccessibleName(QStringLiteral("Następny"));
    FMatchCase = new QCheckBox(QStringLiteral("Wielkość liter"), this);
    FCount = new QLabel(this);
    FCount->setMinimumWidth(90);
    auto* Shut = new QToolButton(this);
    Shut->setText(QStringLiteral("×"));
    Shut->setToolTip(QStringLiteral("Zamknij (Esc)"));
    Shut->setAccessibleName(QStringLiteral("Zamknij wyszukiwanie"));
    Row->addWidget(Caption);
    Row->addWidget(FField, 1);
    Row->addWidget(Previous);
    Row->addWidget(Next);
    Row->addWidget(FMatchCase);
    Row->addWidget(FCount);
    Row->addWidget(Shut);
    // textEdited comes from the user's typing alone; a text set by code does not start a search.
    connect(FField, &QLineEdit::textEdited, this, &TFindBar::TermChanged);
    connect(FMatchCase, &QCheckBox::toggled, this, &TFindBar::TermChanged);
    connect(Previous, &QToolButton::clicked, this, [this] { FindNext(true); });
    connect(Next, &QToolButton::clicked, this, [this] { FindNext(false); });
    connect(Shut, &QToolButton::clicked, this, &TFindBar::Close);
    FRecount.setSingleShot(true);
    FRecount.setInterval(RecountMs);
    connect(&FRecount, &QTimer::timeout, this, &TFindBar::Recount);
    connect(FScreen, &TScreenText::RowsChanged, this, &TFindBar::RowsChanged);
    hide();
}

void TFindBar::Open()
{
    show();
    FField->setFocus();
    FField->selectAll();
    // Searching again brings back the marks Close took away, and takes in rows and a hex mode that
    // changed while the bar was hidden.
    TermChanged();
}

void TFindBar::Close()
{
    hide();
    // A count still waiting would have no bar to show in. The match stays selected; only its marks
    // go.
    FRecount.stop();
    FScreen->SetHighlight({});
    FScreen->setFocus();
    emit MatchShown(-1);
}

void TFindBar::TermChanged()
{
    // The mode is asked at each search rather than kept; without a HexMode function the term is
    // read as text.
    FSearch.SetTerm(FField->text(), FMatchCase->isChecked(), FHexMode && FHexMode());
    if (FSearch.Empty()) {
        FScreen->SetHighlight({});
        FCount->clear();
        emit MatchShown(-1);
        return;
    }
    // The function reads FSearch when it is called, so a term set later is followed without
    // handing over a new function.
    FScreen->SetHighlight([this](int Line) { return FSearch.InLine(Line); });
    // The search begins where the selection (or else the view) begins, and may stay on it.
    const TScreen& Model = FScreen->Model();
    const qint64 Start = Model.SelLength() > 0 ? Model.SelStart() : Model.LineIndex(FScreen->TopLine());
    // One less than the start, so that a match beginning exactly there is found: while a word is
    // being typed the selection stays on it instead of jumping ahead.
    Show(FSearch.Find(Start - 1, false));
}

void TFindBar::FindNext(bool Backward)
{
    if (FSearch.Empty())
        return;
    // Bytes that came meanwhile are in the count, and a term read as hex follows the mode.
    FSearch.SetTerm(FField->text(), FMatchCase->isChecked(), FHexMode && FHexMode());
    const TScreen& Model = FScreen->Model();
    // The selection's own start is passed, so the search moves on from the selected match. Without
    // a selection it is one less than the top row's start, so a match in that row's first cell can
    // be found.
    const qint64 At = Model.SelLength() > 0 ? Model.SelStart() : Model.LineIndex(FScreen->TopLine()) - 1;
    Show(FSearch.Find(At, Backward));
    // SetTerm may have read the term anew, so the marks in view have to be drawn again even where
    // the rows are the same.
    FScreen->HighlightChanged();
}

void TFindBar::Show(const TSearch::TFound& Found)
{
    FCount->setText(QStringLiteral("%1 z %2").arg(Found.Index).arg(Found.Count));
    if (Found.Count > 0)
        FScreen->Model().Select(Found.Match.From, Found.Match.To);
    else
        FScreen->Model().Deselect();
    // A row takes RowWidth() + 1 offsets, one for its line break: with 70 cells, a match at 142 is
    // on row 2.
    emit MatchShown(Found.Count > 0 ? int(Found.Match.From / (FScreen->RowWidth() + 1)) : -1);
}

void TFindBar::RowsChanged()
{
    // A running timer is left alone. Restarting it for each change would put the count off for as
    // long as rows kept arriving.
    if (isVisible() && !FSearch.Empty() && !FRecount.isActive())
        FRecount.start();
}

// Which match is selected among how many, as rows came and went; the selection stays.
void TFindBar::Recount()
{
    // The term may have been emptied while the timer ran, since TermChanged does not stop it.
    if (!isVisible() || FSearch.Empty())
        return;
    const TScreen& Model = FScreen->Model();
    const qint64 At = Model.SelLength() > 0 ? Model.SelStart() : Model.LineIndex(FScreen->TopLine());
    // One less again, so the count tells the selected match itself and not the one after it.
    const TSearch::TFound Found = FSearch.Find(At - 1, false);
    FCount->setText(QStringLiteral("%1 z %2").arg(Found.Index).arg(Found.Count));
}

bool TFindBar::eventFilter(QObject* Watched, QEvent* Event)
{
    // Other events go to the base class; the keys handled below return true, which keeps them from
    // the field.
    if (Watched != FField || Event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(Watched, Event);
    const auto* Key = static_cast<QKeyEvent*>(Event);
    const bool Shift = Key->modifiers() & Qt::ShiftModifier;
    switch (Key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F3:
        FindNext(Shift);
        return true;
    case Qt::Key_Escape:
        Close();
        return true;
    default:
        return false;
    }
}
