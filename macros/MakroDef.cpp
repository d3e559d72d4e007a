// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "macros/MakroDef.h"

#include "base/Cp1250.h"
#include "macros/MacroCellDelegate.h"
#include "ui/ErrorBox.h"
#include "ui/MessageBoxes.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

TDefMakro* DefMakro = nullptr;

namespace {

const QString HelpText = QStringLiteral("~x  gdzie x = 1..9 pausa 100 do 900 ms\r"
                                        "&&xx gdzie x = 0..F szesnastkowy kod znaku\r");

// A caption as the label shows it: "&&" is one "&", a single "&" only marks an accelerator,
// and each CR ends a line (the last one starts no new line).
QString ShownCaption(const QString& Caption)
{
    QString Shown;
    for (int I = 0; I < Caption.size(); ++I) {
        const QChar C = Caption[I];
        if (C == QLatin1Char('&')) {
            if (I + 1 < Caption.size() && Caption[I + 1] == QLatin1Char('&'))
                Shown += Caption[++I];
        } else if (C == QLatin1Char('\r')) {
            if (I + 1 < Caption.size())
                Shown += QLatin1Char('\n');
        } else {
            Shown += C;
        }
    }
    return Shown;
}

// The grid row that an Alt+digit of the main keyboard selects, or -1 for any other key or a
// shift state other than Alt alone.
int RowForKey(int Key, Qt::KeyboardModifiers Shift)
{
    if (Shift != Qt::AltModifier || QGuiApplication::mouseButtons() != Qt::NoButton)
        return -1;
    if (Key < Qt::Key_0 || Key > Qt::Key_9)
        return -1;
    return Key - Qt::Key_0 + 1;
}

// The character a key press types, as a Windows-1250 byte; 0 when it types none.
char TypedChar(const QKeyEvent& Event)
{
    switch (Event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Escape:
        return 27;
    default:
        break;
    }
    if (Event.text().size() != 1)
        return 0;
    const int Byte = AnsiByte(Event.text()[0]);
    return Byte < 0 ? '?' : static_cast<char>(Byte);
}

} // namespace

TDefMakro::TDefMakro(QWidget* MainForm, const QString& SettingsFile, const TBoxes& Boxes)
    : QDialog(MainForm), Macros(SettingsFile), FMainForm(MainForm), FBoxes(Boxes)
{
    setObjectName(QStringLiteral("DefMakro"));
    setWindowTitle(QStringLiteral("Definiowanie makroinstrukcji"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(455, 317);
    QFont Font = font();
    Font.setFamily(QStringLiteral("MS Sans Serif"));
    Font.setStyleHint(QFont::SansSerif);
    Font.setPointSize(8);
    setFont(Font);

    Panel2 = new QFrame(this);
    Panel2->setFrameShape(QFrame::NoFrame);
    Panel2->setGeometry(0, 0, 455, 317 - 38);
    Panel1 = new QFrame(this);
    Panel1->setFrameShape(QFrame::NoFrame);
    Panel1->setGeometry(0, 317 - 38, 455, 38);

    // Made before the grid, which then lies over them: they are there for their accelerators.
    for (int N = 0; N < TMacroSet::Count; ++N) {
        DigitLabels[N] = new QLabel(QStringLiteral("&%1").arg(N), Panel2);
        DigitLabels[N]->setGeometry(4 + 14 * N, 4, 14, 16);
    }
    sgMakra = new QTableWidget(11, 2, Panel2);
    sgMakra->setGeometry(Panel2->rect());
    sgMakra->setAccessibleName(QStringLiteral("Makroinstrukcje"));
    for (QLabel* Label : DigitLabels)
        Label->setBuddy(sgMakra);

    sgMakra->horizontalHeader()->hide();
    sgMakra->verticalHeader()->hide();
    sgMakra->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    sgMakra->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    sgMakra->verticalHeader()->setMinimumSectionSize(1);
    sgMakra->verticalHeader()->setDefaultSectionSize(24);
    sgMakra->setColumnWidth(0, 64);
    sgMakra->setColumnWidth(1, 386);
    sgMakra->setShowGrid(true);
    sgMakra->setWordWrap(false);
    sgMakra->setSelectionMode(QAbstractItemView::SingleSelection);
    sgMakra->setSelectionBehavior(QAbstractItemView::SelectItems);
    sgMakra->setTabKeyNavigation(true);
    // Editing starts whenever a cell becomes current, so the current cell's editor is open.
    sgMakra->setEditTriggers(QAbstractItemView::AllEditTriggers);
    FDelegate = new TMacroCellDelegate(
        [this](QObject* Editor, QEvent* Event) { return HandleKey(Editor, Event, true); }, sgMakra);
    sgMakra->setItemDelegate(FDelegate);
    // Header cells are disabled, which keeps the cursor and the editor off them; their colours
    // are set so that they look like a header rather than greyed out.
    for (int Row = 0; Row < sgMakra->rowCount(); ++Row) {
        for (int Col = 0; Col < sgMakra->columnCount(); ++Col) {
            auto* Item = new QTableWidgetItem;
            if (Row == 0 || Col == 0) {
                Item->setFlags(Qt::NoItemFlags);
                Item->setBackground(palette().button());
                Item->setForeground(palette().buttonText());
            }
            sgMakra->setItem(Row, Col, Item);
        }
    }
    connect(sgMakra, &QTableWidget::itemChanged, this,
            [this](QTableWidgetItem* Item) { Guarded(FBoxes, [&] { KeepSingleLine(Item); }); });
    sgMakra->installEventFilter(this);
    sgMakra->setFocus();

    Label1 = new QLabel(Panel1);
    Label1->setGeometry(4, 2, 316, 35);
    Label1->setTextFormat(Qt::PlainText);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("O&K"),
                              Panel1);
    BitBtn1->setGeometry(326, 7, 61, 25);
    BitBtn2 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton),
                              QStringLiteral("Anuluj"), Panel1);
    BitBtn2->setGeometry(391, 7, 61, 25);
    for (QPushButton* Button : {BitBtn1, BitBtn2}) {
        // Out of the Tab order: Tab belongs to the grid's cells.
        Button->setFocusPolicy(Qt::ClickFocus);
        Button->installEventFilter(this);
    }
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

    FormCreate(this);
}

TDefMakro::~TDefMakro()
{
    if (DefMakro == this)
        DefMakro = nullptr;
}

QString TDefMakro::MacroText(int Index) const
{
    return Macros.Text(Index - 1);
}

void TDefMakro::LoadMacros()
{
    const auto Update = qScopeGuard([this] { emit MacrosChanged(); });
    const auto Show = qScopeGuard([this] {
        for (int N = 0; N < TMacroSet::Count; ++N)
            sgMakra->item(N + 1, 1)->setText(Macros.Text(N));
    });
    for (const TMacroSet::TReadNote& Note : Macros.Load(MacroFileName))
        ReadErrorBox(FBoxes, Note.File, Note.Error);
}

// Each file is replaced once for all its keys, so a crash leaves its old macros or its new ones.
void TDefMakro::SaveMacros()
{
    for (int N = 0; N < TMacroSet::Count; ++N)
        Macros.SetText(N, sgMakra->item(N + 1, 1)->text());
    Macros.Save(MacroFileName);
    emit MacrosChanged();
}

void TDefMakro::FormCreate(QObject*)
{
    MacroFileName.clear();
    sgMakra->item(0, 0)->setText(QStringLiteral("Skrót"));
    sgMakra->item(0, 1)->setText(QStringLiteral("Makrodefinicja"));
    for (int N = 0; N < TMacroSet::Count; ++N)
        sgMakra->item(N + 1, 0)->setText(QStringLiteral("Alt+%1").arg(N));
    Label1->setProperty("Caption", HelpText);
    Label1->setText(ShownCaption(HelpText));
    LoadMacros();
    CentreOnMainWindow();
}

void TDefMakro::FormActivate(QObject*)
{
    sgMakra->setFocus(Qt::ActiveWindowFocusReason);
    // Column 1 is the only one that is not fixed, so the current column stays what it was.
    sgMakra->setCurrentCell(1, 1);
    ShowCellEditor();
}

void TDefMakro::FormKeyDown(QObject*, int& Key, Qt::KeyboardModifiers Shift)
{
    const int Row = RowForKey(Key, Shift);
    if (Row < 0)
        return;
    sgMakra->setCurrentCell(Row, 1);
    Key = 0;
}

void TDefMakro::sgMakraKeyPress(QObject*, char& Key)
{
    if (Key == 13) {
        done(QDialog::Accepted);
        Key = 0;
    } else if (Key == 27) {
        done(QDialog::Rejected);
        Key = 0;
    }
}

void TDefMakro::CentreOnMainWindow()
{
    // The frame around the window is known only once the window exists on the platform.
    winId();
    const QRect Main = FMainForm->frameGeometry();
    const QRect Own = frameGeometry();
    move(Main.left() + (Main.width() - Own.width()) / 2, Main.top() + (Main.height() - Own.height()) / 2);
}

// The open cell editor ends with the window: OK keeps what it holds, every other way drops it,
// so that nothing typed reaches the grid after the caller has reloaded it.
void TDefMakro::done(int Result)
{
    if (QWidget* Editor = sgMakra->indexWidget(sgMakra->currentIndex()))
        FDelegate->Finish(Editor, Result == QDialog::Accepted);
    QDialog::done(Result);
}

bool TDefMakro::event(QEvent* Event)
{
    if (Event->type() == QEvent::WindowActivate && FActivatePending) {
        FActivatePending = false;
        Guarded(FBoxes, [this] { FormActivate(this); });
    }
    if (HandleKey(this, Event, false))
        return true;
    return QDialog::event(Event);
}

bool TDefMakro::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == sgMakra && Event->type() == QEvent::FocusIn)
        QTimer::singleShot(0, this, [this] { Guarded(FBoxes, [this] { ShowCellEditor(); }); });
    if (HandleKey(Watched, Event, Watched == sgMakra))
        return true;
    return QDialog::eventFilter(Watched, Event);
}

void TDefMakro::showEvent(QShowEvent* Event)
{
    FActivatePending = true;
    QDialog::showEvent(Event);
}

bool TDefMakro::HandleKey(QObject* Watched, QEvent* Event, bool InGrid)
{
    if (Event->type() != QEvent::KeyPress && Event->type() != QEvent::ShortcutOverride)
        return false;
    auto* Key = static_cast<QKeyEvent*>(Event);
    if (Event->type() == QEvent::ShortcutOverride) {
        // The digit labels' shortcuts would otherwise take Alt+digit before FormKeyDown sees it.
        if (RowForKey(Key->key(), Key->modifiers()) < 0)
            return false;
        Event->accept();
        return true;
    }
    bool Taken = false;
    Guarded(FBoxes, [&] {
        int Code = Key->key();
        FormKeyDown(Watched, Code, Key->modifiers());
        if (Code == 0) {
            Taken = true;
            // As the digit's label would: Alt+digit anywhere in the window focuses the grid.
            QWidget* Focus = QApplication::focusWidget();
            if (Focus != sgMakra && !sgMakra->isAncestorOf(Focus))
                sgMakra->setFocus(Qt::ShortcutFocusReason);
            return;
        }
        if (!InGrid)
            return;
        char Typed = TypedChar(*Key);
        if (Typed == 0)
            return;
        sgMakraKeyPress(Watched, Typed);
        Taken = Typed == 0;
    });
    return Taken;
}

void TDefMakro::ShowCellEditor()
{
    QTableWidgetItem* Item = sgMakra->currentItem();
    if (isVisible() && Item && (Item->flags() & Qt::ItemIsEditable)
        && !sgMakra->indexWidget(sgMakra->currentIndex()))
        sgMakra->editItem(Item);
}

void TDefMakro::KeepSingleLine(QTableWidgetItem* Item)
{
    QString Text = Item->text();
    if (!Text.contains(QLatin1Char('\r')) && !Text.contains(QLatin1Char('\n')))
        return;
    Text.remove(QLatin1Char('\r'));
    Text.remove(QLatin1Char('\n'));
    Item->setText(Text);
}

#include "moc_MakroDef.cpp"
