// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen/ScreenAccessible.h"

#include "screen/ScreenCopy.h"
#include "screen/ScreenText.h"

#include <QAccessibleTextInsertEvent>
#include <QMetaMethod>
#include <algorithm>

namespace {

// Text arriving faster than this is told in one piece.
constexpr int AnnounceMs = 300;
// What a flood is told at most each time: a screen reader cannot speak more, and the rest stays
// readable in the text.
constexpr int AnnouncedMax = 4000;

// Qt asks its factories about an object's class and then its base classes by name, so a subclass
// of TScreenText is answered here too. Null leaves the object to other factories.
QAccessibleInterface* Factory(const QString& ClassName, QObject* Object)
{
    if (ClassName == QLatin1String("TScreenText") && Object && Object->isWidgetType())
        return new TScreenAccessible(static_cast<TScreenText*>(Object));
    return nullptr;
}

// A cell's own character as one code unit, so that an offset stays a cell: the right half of a
// wide character is a zero-width space, a character beyond the first plane the replacement mark.
QChar CellChar(quint32 Own)
{
    // The marker is no character of its own, so it is sorted out before the value is treated as a
    // code point.
    if (Own == WideRest)
        return QChar(0x200B);
    return Own > 0xFFFF ? QChar(QChar::ReplacementCharacter) : QChar(char16_t(Own));
}

// The screen's text from offset From to To: each row's cells as they are copied, then a break.
QString TextOf(const TScreen& Model, qint64 From, qint64 To)
{
    // The line break counts as one character. With 70 cells a row takes 71 offsets, so offset 150
    // is row 2, column 8.
    const int Stride = Model.RowWidth() + 1;
    QString Text;
    Text.reserve(qsizetype(To - From));
    // Each turn takes one line break or a run of cells within a single row, so the row pointers
    // are fetched once a row.
    for (qint64 At = From; At < To;) {
        const int Column = int(At % Stride);
        if (Column == Model.RowWidth()) {
            Text += QLatin1Char('\n');
            ++At;
            continue;
        }
        const char* Cells = Model.Row(int(At / Stride));
        const quint32* Own = Model.RowChars(int(At / Stride));
        // The run ends at the row's last cell or at To: from column 8 with 5 characters left it
        // stops before column 13.
        const int Until = int(std::min<qint64>(Model.RowWidth(), Column + (To - At)));
        // An own character of 0 means the cell has none, and its byte is shown instead.
        for (int C = Column; C < Until; ++C)
            Text += Own && Own[C] ? CellChar(Own[C]) : CopiedChar(static_cast<unsigned char>(Cells[C]));
        At += Until - Column;
    }
    return Text;
}

} // namespace

TScreenAccessible::TScreenAccessible(TScreenText* Screen) : QAccessibleWidget(Screen, QAccessible::Terminal)
{
}

void TScreenAccessible::Install()
{
    // The static's initialiser runs on the first call only, so calling Install again adds no
    // second factory.
    static const bool Installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    Q_UNUSED(Installed);
}

TScreenText* TScreenAccessible::Screen() const
{
    return static_cast<TScreenText*>(widget());
}

QAccessible::Role TScreenAccessible::role() const
{
    return QAccessible::Terminal;
}

QAccessible::State TScreenAccessible::state() const
{
    QAccessible::State State = QAccessibleWidget::state();
    State.readOnly = true;
    State.multiLine = true;
    State.selectableText = true;
    return State;
}

QString TScreenAccessible::text(QAccessible::Text Kind) const
{
    if (Kind == QAccessible::Name && widget()->accessibleName().isEmpty())
        return QStringLiteral("Ekran");
    return QAccessibleWidget::text(Kind);
}

void* TScreenAccessible::interface_cast(QAccessible::InterfaceType Type)
{
    // The cast matters: the text interface is a second base class, and its address inside the
    // object differs from that of the first. A void pointer carries no type to correct that later.
    if (Type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(Type);
}

void TScreenAccessible::selection(int SelectionIndex, int* StartOffset, int* EndOffset) const
{
    const TScreen& Model = Screen()->Model();
    if (SelectionIndex != 0 || Model.SelLength() == 0) {
        *StartOffset = *EndOffset = 0;
        return;
    }
    *StartOffset = int(Model.SelStart());
    *EndOffset = int(Model.SelStart() + Model.SelLength());
}

int TScreenAccessible::selectionCount() const
{
    return Screen()->Model().SelLength() > 0 ? 1 : 0;
}

void TScreenAccessible::addSelection(int StartOffset, int EndOffset)
{
    // The screen holds a single selection, so adding one replaces what was selected.
    setSelection(0, StartOffset, EndOffset);
}

void TScreenAccessible::removeSelection(int SelectionIndex)
{
    if (SelectionIndex == 0)
        Screen()->Model().Deselect();
}

void TScreenAccessible::setSelection(int SelectionIndex, int StartOffset, int EndOffset)
{
    // Select also moves the caret to EndOffset, and equal offsets drop the selection.
    if (SelectionIndex == 0)
        Screen()->Model().Select(StartOffset, EndOffset);
}

int TScreenAccessible::cursorPosition() const
{
    return int(Screen()->Model().Caret());
}

void TScreenAccessible::setCursorPosition(int Position)
{
    Screen()->Model().SetCaret(Position);
}

QString TScreenAccessible::text(int StartOffset, int EndOffset) const
{
    const TScreen& Model = Screen()->Model();
    const qint64 From = std::clamp<qint64>(StartOffset, 0, Model.TextLength());
    // A negative end means the end of the text. An end before the start gives an empty range,
    // since From is the lower bound.
    const qint64 To = EndOffset < 0 ? Model.TextLength() : std::clamp<qint64>(EndOffset, From, Model.TextLength());
    return TextOf(Model, From, To);
}

void TScreenAccessible::Unit(int Offset, QAccessible::TextBoundaryType Boundary, int* Start, int* End) const
{
    const TScreen& Model = Screen()->Model();
    const int Length = int(Model.TextLength());
    const int Stride = Model.RowWidth() + 1;
    // The offset after the last character counts as the last one. For an empty text the inner max
    // keeps the upper bound at 0, as clamp needs bounds in order.
    Offset = std::clamp(Offset, 0, std::max(0, Length - 1));
    const int RowStart = Offset / Stride * Stride;
    switch (Boundary) {
    case QAccessible::CharBoundary:
        *Start = Offset;
        *End = std::min(Length, Offset + 1);
        return;
    case QAccessible::WordBoundary: {
        // A word is a run of non-blank cells of the row, with the blanks after it.
        const QString Row = text(RowStart, RowStart + Model.RowWidth());
        int From = Offset - RowStart;
        // Row leaves out the line break, so an offset on the break lies past its end and is a unit
        // of its own.
        if (From >= Row.size()) {
            *Start = Offset;
            *End = std::min(Length, Offset + 1);
            return;
        }
        const auto Blank = [&](int I) { return Row.at(I).isSpace(); };
        // From a blank, go back to the first blank of its run, then over the word before it. In
        // "ab  cd" offset 3 goes to 2 and then to 0, and the unit is [0, 4).
        while (From > 0 && Blank(From) && Blank(From - 1))
            --From;
        while (From > 0 && !Blank(From - 1))
            --From;
        int To = Offset - RowStart;
        while (To < Row.size() && !Blank(To))
            ++To;
        // Taking the blanks along makes one word's end the next word's start, which
        // textAfterOffset relies on to step through a row.
        while (To < Row.size() && Blank(To))
            ++To;
        *Start = RowStart + From;
        *End = RowStart + To;
        return;
    }
    case QAccessible::NoBoundary:
        *Start = 0;
        *End = Length;
        return;
    // The row's line break belongs to its range, so neighbouring rows meet without a gap.
    default:
        // Sentences and paragraphs have no meaning on a terminal's rows: a row stands for them.
        *Start = RowStart;
        *End = std::min(Length, RowStart + Stride);
        return;
    }
}

QString TScreenAccessible::textAtOffset(int Offset, QAccessible::TextBoundaryType Boundary, int* StartOffset,
                                        int* EndOffset) const
{
    if (characterCount() == 0) {
        *StartOffset = *EndOffset = 0;
        return QString();
    }
    Unit(Offset, Boundary, StartOffset, EndOffset);
    return text(*StartOffset, *EndOffset);
}

QString TScreenAccessible::textBeforeOffset(int Offset, QAccessible::TextBoundaryType Boundary, int* StartOffset,
                                            int* EndOffset) const
{
    int Start = 0, End = 0;
    Unit(Offset, Boundary, &Start, &End);
    // Start - 1 is the last character of the unit before, so looking up the unit there finds it.
    // With 70 cells, offset 150 by rows starts at 142, and 141 gives [71, 142). Offsets of -1 say
    // there is none.
    if (Start == 0 || Boundary == QAccessible::NoBoundary) {
        *StartOffset = *EndOffset = -1;
        return QString();
    }
    return textAtOffset(Start - 1, Boundary, StartOffset, EndOffset);
}

QString TScreenAccessible::textAfterOffset(int Offset, QAccessible::TextBoundaryType Boundary, int* StartOffset,
                                           int* EndOffset) const
{
    int Start = 0, End = 0;
    Unit(Offset, Boundary, &Start, &End);
    // End is exclusive and thus already the next unit's first offset.
    if (End >= characterCount() || Boundary == QAccessible::NoBoundary) {
        *StartOffset = *EndOffset = -1;
        return QString();
    }
    return textAtOffset(End, Boundary, StartOffset, EndOffset);
}

int TScreenAccessible::characterCount() const
{
    return int(Screen()->Model().TextLength());
}

QRect TScreenAccessible::characterRect(int Offset) const
{
    const TScreen& Model = Screen()->Model();
    const int Stride = Model.RowWidth() + 1;
    if (Offset < 0 || Offset >= Model.TextLength())
        return QRect();
    const QRect Cell = Screen()->CellRect(Offset / Stride, Offset % Stride);
    // The cell's rectangle is in viewport coordinates, while assistive technology expects screen
    // coordinates.
    return QRect(Screen()->viewport()->mapToGlobal(Cell.topLeft()), Cell.size());
}

int TScreenAccessible::offsetAtPoint(const QPoint& Point) const
{
    const QPoint At = Screen()->viewport()->mapFromGlobal(Point);
    return Screen()->viewport()->rect().contains(At) ? int(Screen()->CharacterAt(At)) : -1;
}

void TScreenAccessible::scrollToSubstring(int StartIndex, int)
{
    const int Stride = Screen()->Model().RowWidth() + 1;
    // Only the row holding the start is brought into view; the end index plays no part.
    Screen()->ShowLine(StartIndex / Stride);
}

QString TScreenAccessible::attributes(int Offset, int* StartOffset, int* EndOffset) const
{
    *StartOffset = *EndOffset = Offset;
    return QString();
}

TScreenAnnouncer::TScreenAnnouncer(TScreenText* Screen) : QObject(Screen), FScreen(Screen)
{
    FTimer.setSingleShot(true);
    FTimer.setInterval(AnnounceMs);
    connect(&FTimer, &QTimer::timeout, this, &TScreenAnnouncer::Announce);
    connect(Screen, &TScreenText::RowsChanged, this, &TScreenAnnouncer::Arrived);
}

void TScreenAnnouncer::Arrived()
{
    // A running timer is not restarted: under a steady stream that would put off the announcement
    // for as long as rows kept coming.
    if (!FTimer.isActive())
        FTimer.start();
}

void TScreenAnnouncer::Announce()
{
    const TScreen& Model = FScreen->Model();
    const qint64 Gone = Model.DroppedRows();
    const int Last = Model.LineCount() - 1;
    const qint64 EndRow = Gone + std::max(Last, 0);
    const int EndColumn = Last >= 0 ? Model.Info(Last).Used : 0;
    // Rows that went from the top before they were told are not told any more.
    if (FRow < Gone) {
        FRow = Gone;
        FColumn = 0;
    }
    // Only an end further on than the mark counts as new text; writing over earlier cells without
    // moving the end is not told.
    const bool Behind = FRow < EndRow || (FRow == EndRow && FColumn < EndColumn);
    const bool Heard = QAccessible::isActive();
    // The text is built only if a screen reader is active or someone is connected to Told.
    if (Behind && (Heard || isSignalConnected(QMetaMethod::fromSignal(&TScreenAnnouncer::Told)))) {
        const qint64 From = Model.OffsetAt(int(FRow - Gone), FColumn);
        const qint64 To = Model.OffsetAt(Last, EndColumn);
        // A flood keeps its newest part: from 1000 to 9000 the text told starts at 5000, and that
        // is the position reported.
        const qint64 Start = std::max(From, To - AnnouncedMax);
        const QString Text = TextOf(Model, Start, To);
        emit Told(int(Start), Text);
        if (Heard) {
            QAccessibleTextInsertEvent Event(FScreen, int(Start), Text);
            QAccessible::updateAccessibility(&Event);
        }
    }
    // The mark moves even when nobody listened, so a screen reader started later is not told the
    // backlog. It also moves back when the end of the text does.
    FRow = EndRow;
    FColumn = EndColumn;
}
