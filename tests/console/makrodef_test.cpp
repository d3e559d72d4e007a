// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The macro editor with the real main window over real settings and macro files: its window,
// the keys in it, how it closes, the macro commands it keeps up to date and the storage.
#include "console/main.h"
#include "dialogs/PlacesOpenDialog.h"
#include "macros/MakroDef.h"
#include "ui/ErrorBox.h"
#include "base/InOutError.h"
#include "storage/IniFile.h"
#include "ui/MessageBoxes.h"
#include "storage/SettingsPath.h"
#include "support/Modal.h"
#include "support/SettingsFileTest.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <functional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Drives the macro editor through the real main window and compares the table, the menu commands
// and the files on disk byte for byte. A test usually writes the settings file, calls Create,
// which loads the macros from it, and then edits through RunEditor or picks a macro file through
// ChooseMacroFile. Both arm a handler for the modal dialog before they trigger the command. Macro
// n has the key Alt<n>, the table row n + 1 and the tag n + 1, so an index off by one is the easy
// mistake here.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& Text, std::ostream* Out)
{
    *Out << '"' << Text.toStdString() << '"';
}
// Printers for gtest's failure messages. They stand in the namespace of Qt's types because gtest
// finds them through the argument's type; without them a byte array would be printed as a list of
// separate characters.
inline void PrintTo(const QByteArray& Bytes, std::ostream* Out)
{
    *Out << '"' << Bytes.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// The caption as the editor keeps it: each line ends with CR, and the ampersand is doubled. The
// label shows the same text with LF between the lines and a single ampersand.
const QString HelpCaption = QStringLiteral("~x  gdzie x = 1..9 pausa 100 do 900 ms\r"
                                           "&&xx gdzie x = 0..F szesnastkowy kod znaku\r");

// The section as SaveMacros writes it into a new file, Texts[n] being macro n.
QByteArray SectionBytes(const QByteArray& Plik, const QList<QByteArray>& Texts, bool WithPlik)
{
    // Texts may be shorter than ten; the missing macros get empty values. So {"jeden", "dwa"}
    // gives Alt0=jeden, Alt1=dwa and then Alt2= to Alt9= with nothing after the sign. The texts
    // have to be in the file's own encoding already. WithPlik is false for a macro file, which
    // does not name another one.
    QByteArray Result = "[Makroinstrukcje]\n";
    if (WithPlik)
        Result += "Plik=" + Plik + '\n';
    for (int N = 0; N < 10; ++N)
        Result += "Alt" + QByteArray::number(N) + '=' + (N < Texts.size() ? Texts[N] : QByteArray()) + '\n';
    return Result;
}

// Holds one window with its editor over a settings file in a temporary folder. Nothing is built in
// SetUp, so that a test can first write the files that the editor reads when it is created.
class MakroDefTest : public SettingsFileTest {
protected:
    void SetUp() override
    {
        SettingsFileTest::SetUp();
        Recorder.Exception = [this](const QString& Message) { Errors << Message; };
    }
    // Deleting the window must take the editor with it and clear the global pointer, which is
    // checked after each test here. The folder's mode is put back before the base class cleans up,
    // since a test may have taken the write permission away and stopped early.
    void TearDown() override
    {
        delete Form;
        EXPECT_EQ(DefMakro, nullptr);
        chmod(QFile::encodeName(Dir.path()).constData(), 0700);
        SettingsFileTest::TearDown();
    }

    // The editor takes the window as its owner and the same settings path, and attaching it is
    // what lets the window's commands reach it. A test may call this again after deleting Form,
    // which stands for a restart of the program.
    void Create()
    {
        Form = new TTermForm(Services());
        DefMakro = new TDefMakro(Form, Path, Form->Boxes());
        Form->AttachMacroEditor(DefMakro);
        Editor = DefMakro;
    }
    // Any file: the settings file (Path) or a macro file.
    static void WriteFile(const QString& Name, const QByteArray& Content)
    {
        // A failed ASSERT leaves just this helper: it marks the test as failed, but the test
        // itself goes on.
        QFile File(Name);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(Content);
    }
    static QByteArray ReadFile(const QString& Name) { return FileBytes(Name); }
    // Tags run from 1 to 10, so the text of macro n lands at index n of the list.
    QStringList Texts() const
    {
        QStringList Result;
        for (int Tag = 1; Tag <= 10; ++Tag)
            Result << Editor->MacroText(Tag);
        return Result;
    }
    // Macro n's menu item is shown and enabled, and its button enabled, exactly when Defined[n].
    void ExpectCommands(const QList<bool>& Defined)
    {
        bool Any = false;
        for (int N = 0; N < 10; ++N) {
            EXPECT_EQ(Form->MacroMenuItems[N]->isVisible(), Defined[N]) << "macro " << N;
            EXPECT_EQ(Form->MacroMenuItems[N]->isEnabled(), Defined[N]) << "macro " << N;
            EXPECT_EQ(Form->MacroButtons[N]->isEnabled(), Defined[N]) << "macro " << N;
            // The button of an undefined macro is disabled but keeps its place, while the menu
            // item disappears.
            EXPECT_FALSE(Form->MacroButtons[N]->isHidden()) << "macro " << N;
            Any = Any || Defined[N];
        }
        EXPECT_EQ(Form->N3->isVisible(), Any);
    }

    // Opens the editor with its command and calls Act once the window is active; a window that
    // Act leaves open is closed, so a fault fails the test instead of hanging it.
    void RunEditor(const std::function<void(TDefMakro*)>& Act)
    {
        // The handler runs inside the trigger at the end of this method, while the dialog's event
        // loop is running. On each path out of it the editor is closed, because the trigger does
        // not return before that.
        WhenModal<TDefMakro>([Act](TDefMakro* D) {
            if (!QTest::qWaitForWindowActive(D)) {
                ADD_FAILURE() << "the editor did not become active";
                D->reject();
                return;
            }
            Act(D);
            if (D->isVisible()) {
                ADD_FAILURE() << "the editor is still open";
                D->reject();
            }
        });
        Form->Definiowanie1->trigger();
    }
    // The open cell editor once it has the focus, or null.
    static QLineEdit* CellEditor(TDefMakro* D)
    {
        // The cell editor opens and gets the focus through events, so it is looked up again on
        // each try and not once. Null comes back when that does not happen in time, and a caller
        // that uses the result directly has to allow for it.
        QLineEdit* Edit = nullptr;
        WaitUntil([&] {
            Edit = qobject_cast<QLineEdit*>(D->sgMakra->indexWidget(D->sgMakra->currentIndex()));
            return Edit && Edit->hasFocus();
        });
        EXPECT_NE(Edit, nullptr) << "no cell editor has the focus";
        return Edit && Edit->hasFocus() ? Edit : nullptr;
    }
    // Types Text over the current cell's text.
    static void TypeInCell(TDefMakro* D, const QString& Text)
    {
        QLineEdit* Edit = CellEditor(D);
        if (!Edit)
            return;
        // The cell editor opens with the stored text in it. Selecting that text makes the first
        // typed character replace it, so the typed text does not join the old one.
        Edit->selectAll();
        QTest::keyClicks(Edit, Text);
    }
    // Runs the macro file command and types Name into its dialog.
    void ChooseMacroFile(const QString& Name)
    {
        // Goes through the dialog as a user would: waits until it has settled, types the name and
        // presses Return. The file may exist or not, and a name without a suffix can be given to
        // see the suffix added.
        WhenModal<TPlacesOpenDialog>([Name](TPlacesOpenDialog* D) {
            // The name the dialog starts with is selected once its folder has been read, which
            // would put it back over a name typed before then.
            if (!QFileInfo(D->FileName()).fileName().isEmpty()) {
                auto* View = D->findChild<QListView*>(QStringLiteral("listView"));
                EXPECT_TRUE(WaitUntil([View] { return View && View->selectionModel()->hasSelection(); }));
            }
            // A name typed into the box replaces the selection only while the box has the focus.
            auto* Edit = D->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (Edit && QTest::qWaitForWindowActive(D)) {
                Edit->setFocus();
                EXPECT_TRUE(WaitUntil([Edit] { return Edit->hasFocus(); }));
                Edit->setText(Name);
                QTest::keyClick(Edit, Qt::Key_Return);
            }
            // Reached with the dialog still open when the name box was not found, the window did
            // not become active or the name was refused. Rejecting it lets the trigger below
            // return.
            if (D->isVisible()) {
                ADD_FAILURE() << "the file dialog took no name";
                D->reject();
            }
        });
        Form->Plikmakro1->trigger();
    }

    QPointer<TTermForm> Form;
    QPointer<TDefMakro> Editor;
    QStringList Errors;
};

// A template for ExpectCommands: tests copy it and set the entries of the macros they expect to be
// defined.
const QList<bool> NoneDefined(10, false);

TEST_F(MakroDefTest, WindowIsBuiltHiddenWithItsGridLabelsAndButtons)
{
    Create();
    EXPECT_FALSE(Editor->isVisible());
    EXPECT_EQ(Editor->windowTitle(), QStringLiteral("Definiowanie makroinstrukcji"));
    EXPECT_EQ(Editor->size(), QSize(455, 317));
    // Equal minimum and maximum sizes mean that the user cannot resize the window.
    EXPECT_EQ(Editor->minimumSize(), Editor->maximumSize());

    QTableWidget* Grid = Editor->sgMakra;
    // Eleven rows are the heading and ten macros, which is why macro N stands in row N + 1 below.
    ASSERT_EQ(Grid->rowCount(), 11);
    ASSERT_EQ(Grid->columnCount(), 2);
    EXPECT_EQ(Grid->columnWidth(0), 64);
    EXPECT_EQ(Grid->columnWidth(1), 386);
    for (int Row = 0; Row < 11; ++Row)
        EXPECT_EQ(Grid->rowHeight(Row), 24) << "row " << Row;
    EXPECT_TRUE(Grid->showGrid());
    EXPECT_EQ(Grid->item(0, 0)->text(), QStringLiteral("Skrót"));
    EXPECT_EQ(Grid->item(0, 1)->text(), QStringLiteral("Makrodefinicja"));
    for (int N = 0; N < 10; ++N) {
        EXPECT_EQ(Grid->item(N + 1, 0)->text(), QStringLiteral("Alt+%1").arg(N));
        EXPECT_TRUE(Grid->item(N + 1, 1)->flags() & Qt::ItemIsEditable);
    }
    // The two headings and one shortcut cell stand for the fixed part of the table. The selection
    // and Tab must not stop there, so the cells are not even enabled.
    for (QTableWidgetItem* Fixed : {Grid->item(0, 0), Grid->item(0, 1), Grid->item(5, 0)})
        EXPECT_FALSE(Fixed->flags() & (Qt::ItemIsEditable | Qt::ItemIsSelectable | Qt::ItemIsEnabled));

    EXPECT_EQ(Editor->Label1->property("Caption").toString(), HelpCaption);
    EXPECT_EQ(HelpCaption.size(), 82);
    EXPECT_EQ(Editor->Label1->text(), QStringLiteral("~x  gdzie x = 1..9 pausa 100 do 900 ms\n"
                                                     "&xx gdzie x = 0..F szesnastkowy kod znaku"));
    EXPECT_EQ(Editor->Label1->size(), QSize(316, 35));
    EXPECT_EQ(Editor->Panel1->height(), 38);
    // QRect's bottom is the last row inside, not the one after it. With a height of 317 the lower
    // panel ends at 316 and, being 38 high, starts at 279, and the upper panel must end at 278.
    EXPECT_EQ(Editor->Panel1->geometry().bottom(), Editor->height() - 1);
    EXPECT_EQ(Editor->Panel2->geometry().bottom() + 1, Editor->Panel1->geometry().top());

    EXPECT_EQ(Editor->BitBtn1->text(), QStringLiteral("O&K"));
    EXPECT_EQ(Editor->BitBtn2->text(), QStringLiteral("Anuluj"));
    // Tab is for going from one macro to the next, so the buttons are kept out of the focus chain.
    // They are still reached by mouse, accelerator and setFocus.
    for (QPushButton* Button : {Editor->BitBtn1, Editor->BitBtn2})
        EXPECT_FALSE(Button->focusPolicy() & Qt::TabFocus);
    for (int N = 0; N < 10; ++N) {
        EXPECT_EQ(Editor->DigitLabels[N]->text(), QStringLiteral("&%1").arg(N));
        // A label's mnemonic gives the focus to its buddy, so Alt and a digit leads to the table.
        EXPECT_EQ(Editor->DigitLabels[N]->buddy(), Grid);
    }
}

TEST_F(MakroDefTest, SettingsWithoutTheSectionGiveTenEmptyMacrosAndHideTheirCommands)
{
    WriteFile(Path, "[Port]\nNumer=2\n");
    Create();
    EXPECT_EQ(Texts(), QStringList(10, QString()));
    EXPECT_TRUE(Editor->MacroFileName.isEmpty());
    ExpectCommands(NoneDefined);
    // Loading must not write: the file keeps its one section and gets no empty macro keys.
    EXPECT_EQ(ReadFile(Path), QByteArray("[Port]\nNumer=2\n"));
}

TEST_F(MakroDefTest, StoredMacrosComeBackAtStartUpWithTheirCommands)
{
    // Alt3 is present but empty, and most keys are missing. Both count as undefined and hide the
    // command.
    WriteFile(Path, "[Makroinstrukcje]\nPlik=\nAlt0=ATZ&0D\nAlt3=\nAlt9=~5koniec\n");
    Create();
    QStringList Expected(10, QString());
    Expected[0] = QStringLiteral("ATZ&0D");
    Expected[9] = QStringLiteral("~5koniec");
    EXPECT_EQ(Texts(), Expected);
    QList<bool> Defined = NoneDefined;
    Defined[0] = Defined[9] = true;
    ExpectCommands(Defined);
}

TEST_F(MakroDefTest, MacroTextGivesTheTextOfTagsOneToTen)
{
    WriteFile(Path, "[Makroinstrukcje]\nAlt0=zero\nAlt9=dziewiec\n");
    Create();
    EXPECT_EQ(Editor->MacroText(1), QStringLiteral("zero"));
    EXPECT_EQ(Editor->MacroText(10), QStringLiteral("dziewiec"));
    // Tags on both sides of the range, and a negative one, give an empty text and do not reach
    // outside the table.
    EXPECT_EQ(Editor->MacroText(0), QString());
    EXPECT_EQ(Editor->MacroText(11), QString());
    EXPECT_EQ(Editor->MacroText(-1), QString());
    // A copy: a later change of the table leaves it as it was.
    const QString Copy = Editor->MacroText(1);
    Editor->sgMakra->item(1, 1)->setText(QStringLiteral("inny"));
    EXPECT_EQ(Copy, QStringLiteral("zero"));
}

TEST_F(MakroDefTest, DefiningOnlyMacroFiveWithOkShowsItsCommandsAndWritesAllTenKeys)
{
    Create();
    RunEditor([](TDefMakro* D) {
        QTest::keyClick(CellEditor(D), Qt::Key_5, Qt::AltModifier);
        // Macro 5 is in row 6, as row 0 holds the headings.
        EXPECT_EQ(D->sgMakra->currentRow(), 6);
        TypeInCell(D, QStringLiteral("AT&0D~2"));
        D->BitBtn1->click();
    });
    QList<bool> Defined = NoneDefined;
    Defined[5] = true;
    ExpectCommands(Defined);
    EXPECT_EQ(Form->Makro51->text(), QStringLiteral("Makro &5"));
    EXPECT_EQ(Editor->MacroText(6), QStringLiteral("AT&0D~2"));
    // OK writes the empty macros as well, and the empty file name before them, so the section is
    // complete even though one macro was defined.
    EXPECT_EQ(ReadFile(Path), SectionBytes("", {"", "", "", "", "", "AT&0D~2"}, true));
    EXPECT_TRUE(Errors.isEmpty());
}

TEST_F(MakroDefTest, EditorStartsOnTheFirstMacroEachTimeWithTheCellEditorOpen)
{
    Create();
    // The first showing leaves the current row at 8. The second shows that the editor goes back to
    // the first macro and does not stay where it was left.
    for (int Showing = 0; Showing < 2; ++Showing) {
        RunEditor([Showing](TDefMakro* D) {
            QLineEdit* Edit = CellEditor(D);
            EXPECT_EQ(D->sgMakra->currentRow(), 1) << "showing " << Showing;
            EXPECT_EQ(D->sgMakra->currentColumn(), 1);
            EXPECT_TRUE(D->isModal());
            // Tab goes to the next macro's cell, whose editor opens in turn.
            QTest::keyClick(Edit, Qt::Key_Tab);
            // Tab moves down a row within the text column, passing over the disabled shortcut cell
            // of the next row.
            EXPECT_EQ(D->sgMakra->currentRow(), 2);
            EXPECT_EQ(D->sgMakra->currentColumn(), 1);
            EXPECT_NE(CellEditor(D), nullptr);
            QTest::keyClick(CellEditor(D), Qt::Key_7, Qt::AltModifier);
            EXPECT_EQ(D->sgMakra->currentRow(), 8);
            D->reject();
        });
    }
}

// One key press in the open editor, together with what it must do to the current row. Taken tells
// that the key was used as a shortcut, after which a cell editor must be open and its text
// untouched.
struct TRowKeyCase {
    const char* Name;
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    int Row; // the current row afterwards; it is 1 before
    bool Taken;
};

void PrintTo(const TRowKeyCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

// Where the key goes: the cell editor, the OK button or the window itself.
enum class TTarget { CellEditor, Button, Window };

// Joins the two names, for example Alt3 and OnButton into Alt3OnButton. The strings are picked by
// the enum's value, so their order has to follow that of TTarget.
std::string RowKeyName(const testing::TestParamInfo<std::tuple<TRowKeyCase, TTarget>>& Info)
{
    static const char* const Targets[] = {"InCellEditor", "OnButton", "OnWindow"};
    return std::string(std::get<0>(Info.param).Name) + Targets[int(std::get<1>(Info.param))];
}

class RowKeys : public MakroDefTest, public testing::WithParamInterface<std::tuple<TRowKeyCase, TTarget>> {};

TEST_P(RowKeys, OnlyAltAndAMainKeyboardDigitMoveTheCurrentRow)
{
    const auto& [Case, Target] = GetParam();
    // The first macro has a text so that the Alt+0 case means something: the row stays at 1, and a
    // digit typed over the text would be noticed.
    WriteFile(Path, "[Makroinstrukcje]\nAlt0=pierwsze\n");
    Create();
    // The two names come from a structured binding, which a C++17 lambda cannot capture directly,
    // so they are captured with initialisers.
    RunEditor([&Case = Case, Target = Target](TDefMakro* D) {
        QWidget* Receiver = CellEditor(D);
        if (Target == TTarget::Button) {
            D->BitBtn1->setFocus();
            Receiver = D->BitBtn1;
        } else if (Target == TTarget::Window) {
            D->setFocus();
            Receiver = D;
        }
        // A failed ASSERT returns from this lambda alone. RunEditor then finds the editor still
        // open and closes it.
        ASSERT_TRUE(WaitUntil([&] { return Receiver && Receiver->hasFocus(); }));
        QTest::keyClick(Receiver, Case.Key, Case.Modifiers);
        EXPECT_EQ(D->sgMakra->currentRow(), Case.Row);
        EXPECT_EQ(D->sgMakra->currentColumn(), 1);
        if (Case.Taken) {
            // The grid has the focus, and the digit went into no macro.
            QLineEdit* Edit = CellEditor(D);
            // After Alt+3 the editor of row 4 opens on an empty macro, and after Alt+0 that of row
            // 1 opens on its stored text. A stray digit in either would make the comparison fail.
            EXPECT_EQ(Edit ? Edit->text() : QString(), Case.Row == 1 ? QStringLiteral("pierwsze") : QString());
        }
        D->reject();
    });
}

// Seven keys with three receivers make 21 tests, so each shortcut is tried wherever the focus may
// be, and each near miss as well.
INSTANTIATE_TEST_SUITE_P(
    Keys, RowKeys,
    testing::Combine(
        testing::Values(TRowKeyCase{"Alt3", Qt::Key_3, Qt::AltModifier, 4, true},
                        TRowKeyCase{"Alt0", Qt::Key_0, Qt::AltModifier, 1, true},
                        TRowKeyCase{"Alt9", Qt::Key_9, Qt::AltModifier, 10, true},
                        TRowKeyCase{"AltShift3", Qt::Key_3, Qt::AltModifier | Qt::ShiftModifier, 1, false},
                        TRowKeyCase{"CtrlAlt3", Qt::Key_3, Qt::AltModifier | Qt::ControlModifier, 1, false},
                        TRowKeyCase{"AltKeypad3", Qt::Key_3, Qt::AltModifier | Qt::KeypadModifier, 1, false},
                        // Key_F1's low byte is the code of '0': only the digit keys count.
                        TRowKeyCase{"AltF1", Qt::Key_F1, Qt::AltModifier, 1, false}),
        testing::Values(TTarget::CellEditor, TTarget::Button, TTarget::Window)),
    RowKeyName);

// One way of leaving the editor. Close runs while the second macro's cell editor is still open,
// and Kept tells whether the edits must be stored afterwards.
struct TCloseCase {
    const char* Name;
    std::function<void(TDefMakro*)> Close;
    bool Kept;
};

void PrintTo(const TCloseCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class Closing : public MakroDefTest, public testing::WithParamInterface<TCloseCase> {};

// Two edits are made: the first is passed to the table by Tab, the second is left in its open cell
// editor. OK must therefore also take over text that has not reached the table yet, and cancelling
// must undo text that has.
TEST_P(Closing, OkAndEnterStoreTheEditsEveryOtherWayDropsThem)
{
    WriteFile(Path, "[Makroinstrukcje]\nPlik=\nAlt0=stary\n");
    Create();
    const QByteArray Before = ReadFile(Path);
    const auto& Close = GetParam().Close;
    RunEditor([&Close](TDefMakro* D) {
        TypeInCell(D, QStringLiteral("nowy"));
        QTest::keyClick(CellEditor(D), Qt::Key_Tab);
        TypeInCell(D, QStringLiteral("drugi"));
        // The ways of closing that press keys send them to the table's focus widget, so it has to
        // be the cell editor at this point.
        EXPECT_EQ(D->sgMakra->focusWidget(), CellEditor(D));
        Close(D);
    });
    const bool Kept = GetParam().Kept;
    EXPECT_EQ(Editor->MacroText(1), Kept ? QStringLiteral("nowy") : QStringLiteral("stary"));
    EXPECT_EQ(Editor->MacroText(2), Kept ? QStringLiteral("drugi") : QString());
    // This item belongs to macro 1, which was undefined before, so it appears just when the second
    // edit was kept.
    EXPECT_EQ(Form->Makro11->isVisible(), Kept);
    if (Kept)
        EXPECT_EQ(ReadFile(Path), SectionBytes("", {"nowy", "drugi"}, true));
    else
        EXPECT_EQ(ReadFile(Path), Before);
    // Nothing left of the edit reaches the grid later.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(Editor->MacroText(2), Kept ? QStringLiteral("drugi") : QString());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, Closing,
    testing::Values(
        TCloseCase{"EnterInCellEditor", [](TDefMakro* D) { QTest::keyClick(D->sgMakra->focusWidget(), Qt::Key_Return); }, true},
        TCloseCase{"KeypadEnterInCellEditor",
                   [](TDefMakro* D) { QTest::keyClick(D->sgMakra->focusWidget(), Qt::Key_Enter, Qt::KeypadModifier); },
                   true},
        TCloseCase{"EnterInGrid", [](TDefMakro* D) { QTest::keyClick(D->sgMakra, Qt::Key_Return); }, true},
        TCloseCase{"OkButton", [](TDefMakro* D) { D->BitBtn1->click(); }, true},
        // A button's accelerator clicks it after a moment, as a click of the mouse would.
        TCloseCase{"AltK",
                   [](TDefMakro* D) {
                       QTest::keyClick(D->sgMakra->focusWidget(), Qt::Key_K, Qt::AltModifier);
                       // Waits here because RunEditor looks at the window as soon as this function
                       // returns and would report it as still open.
                       EXPECT_TRUE(WaitUntil([D] { return !D->isVisible(); }));
                   },
                   true},
        TCloseCase{"EscInCellEditor", [](TDefMakro* D) { QTest::keyClick(D->sgMakra->focusWidget(), Qt::Key_Escape); }, false},
        TCloseCase{"EscInGrid", [](TDefMakro* D) { QTest::keyClick(D->sgMakra, Qt::Key_Escape); }, false},
        TCloseCase{"CancelButton", [](TDefMakro* D) { D->BitBtn2->click(); }, false},
        TCloseCase{"CloseBox", [](TDefMakro* D) { D->close(); }, false}),
    [](const testing::TestParamInfo<TCloseCase>& Info) { return std::string(Info.param.Name); });

TEST_F(MakroDefTest, EditorIsCentredOnTheMainWindowWithOuterSizes)
{
    Create();
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form));
    // An odd position away from the screen's corner, so that centring on the screen, or ignoring
    // where the window stands, gives another result.
    Form->move(101, 51);
    QRect Main;
    QRect Own;
    RunEditor([&](TDefMakro* D) {
        // Both frames are measured while the editor is shown. They include the window manager's
        // borders and title bar, which the plain geometry leaves out.
        Main = Form->frameGeometry();
        Own = D->frameGeometry();
        D->reject();
    });
    ASSERT_EQ(Own.size(), Editor->frameGeometry().size());
    EXPECT_EQ(Own.topLeft(), QPoint(Main.left() + (Main.width() - Own.width()) / 2,
                                    Main.top() + (Main.height() - Own.height()) / 2));
}

TEST_F(MakroDefTest, CentringDropsTheFractionTowardZero)
{
    Create();
    // The minimum size is lifted because the window has to become lower than the editor, which
    // gives a negative difference in height.
    Form->setMinimumSize(0, 0);
    Form->setGeometry(100, 200, 600, 200);
    ASSERT_EQ(Form->geometry(), QRect(100, 200, 600, 200));
    Editor->CentreOnMainWindow();
    const QRect Main = Form->frameGeometry();
    const QRect Own = Editor->frameGeometry();
    const int Across = Main.width() - Own.width();
    const int Down = Main.height() - Own.height();
    // The main window is wider and lower than the editor: halves of opposite signs, both odd.
    ASSERT_GT(Across, 0);
    ASSERT_LT(Down, 0);
    // The differences must be odd, or there would be no fraction to drop. In C++ the remainder
    // takes the sign of the dividend, hence 1 above and -1 here.
    ASSERT_EQ(Across % 2, 1);
    ASSERT_EQ(Down % 2, -1);
    // If the frames add nothing, the width gives 600 - 455 = 145 and an offset of 72, and the
    // height gives 200 - 317 = -117 and an offset of -58. Rounding down would give -59 for the
    // second one.
    EXPECT_EQ(Own.left(), Main.left() + (Across - 1) / 2);
    EXPECT_EQ(Own.top(), Main.top() + (Down + 1) / 2);
}

struct TLineBreakCase {
    const char* Name;
    QString Text;
    bool Pasted; // through the clipboard into the cell editor, else set on the cell
    QString Stored;
};

void PrintTo(const TLineBreakCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class LineBreaks : public MakroDefTest, public testing::WithParamInterface<TLineBreakCase> {};

// The settings file has one key to a line, so a line break inside a macro would split it. The
// pasted sample with "[Port]" would even start another section and set a key in it. The breaks are
// dropped and the text around them is joined.
TEST_P(LineBreaks, NeverReachAMacro)
{
    const TLineBreakCase& Case = GetParam();
    Create();
    RunEditor([&Case](TDefMakro* D) {
        if (Case.Pasted) {
            QGuiApplication::clipboard()->setText(Case.Text);
            QLineEdit* Edit = CellEditor(D);
            if (Edit)
                Edit->paste();
        } else {
            D->sgMakra->item(1, 1)->setText(Case.Text);
        }
        QTest::keyClick(D->sgMakra->focusWidget(), Qt::Key_Return);
    });
    EXPECT_EQ(Editor->MacroText(1), Case.Stored);
    // The whole file is compared, so a line that slipped out of the macro would be found wherever
    // it ended up.
    EXPECT_EQ(ReadFile(Path), SectionBytes("", {Case.Stored.toLatin1()}, true));
}

// The samples cover CR, LF and both together, set on the cell and pasted. A text that is just a
// line break leaves an empty macro.
INSTANTIATE_TEST_SUITE_P(
    Texts, LineBreaks,
    testing::Values(TLineBreakCase{"SetCrLf", QStringLiteral("AT\r\nZ"), false, QStringLiteral("ATZ")},
                    TLineBreakCase{"SetLfOnly", QStringLiteral("\n"), false, QString()},
                    TLineBreakCase{"PastedLines", QStringLiteral("ATZ\r\n[Port]\nNumer=5"), true,
                                   QStringLiteral("ATZ[Port]Numer=5")},
                    TLineBreakCase{"PastedCr", QStringLiteral("A\rB\r"), true, QStringLiteral("AB")}),
    [](const testing::TestParamInfo<TLineBreakCase>& Info) { return std::string(Info.param.Name); });

TEST_F(MakroDefTest, PolishTextIsStoredAsWindows1250AndComesBack)
{
    Create();
    RunEditor([](TDefMakro* D) {
        QLineEdit* Edit = CellEditor(D);
        if (Edit)
            Edit->setText(QStringLiteral("zażółć ĄĘŚŹŻ"));
        D->BitBtn1->click();
    });
    // One byte for each letter: the six letters of the first word are six bytes, where UTF-8 would
    // need ten.
    EXPECT_TRUE(ReadFile(Path).contains("\nAlt0=za\xbf\xf3\xb3\xe6 \xa5\xca\x8c\x8f\xaf\n"));
    // The cell is emptied first, so the text found after loading can have come from the file
    // alone.
    Editor->sgMakra->item(1, 1)->setText(QString());
    Editor->LoadMacros();
    EXPECT_EQ(Editor->MacroText(1), QStringLiteral("zażółć ĄĘŚŹŻ"));
}

// A macro built by repeating Pattern up to Length characters. Length must be a multiple of the
// pattern's length, and PatternBytes must hold one byte for each of its characters, or Text and
// Bytes would describe different macros.
struct TLongMacroCase {
    const char* Name;
    const char16_t* Pattern;
    int Length;
    // The pattern's bytes in the file, as Windows-1250 has them.
    QByteArray PatternBytes;
};

class LongMacros : public MakroDefTest, public testing::WithParamInterface<TLongMacroCase> {
protected:
    QString Text() const
    {
        const QString Pattern = QString::fromUtf16(GetParam().Pattern);
        QString Result;
        while (Result.size() < GetParam().Length)
            Result += Pattern;
        return Result.left(GetParam().Length);
    }
    // Counts whole patterns and repeats their bytes. The mixed pattern has 20 characters, so 5000
    // of them are 250 repeats.
    QByteArray Bytes() const
    {
        const int Count = GetParam().Length / QString::fromUtf16(GetParam().Pattern).size();
        return GetParam().PatternBytes.repeated(Count);
    }
};

// A macro typed or pasted into the cell is stored by OK as it stands, comes back as it stands in
// a new window that reads the file, and a second OK there rewrites the file unchanged.
TEST_P(LongMacros, SurviveOkARestartAndAnotherOkByteForByte)
{
    // The short second macro follows the long one in the file, so a long line that was cut or
    // spilled over would damage it too.
    WriteFile(Path, "[Makroinstrukcje]\nPlik=\nAlt0=stary\nAlt1=drugi\n");
    Create();
    const QString Long = Text();
    RunEditor([&Long](TDefMakro* D) {
        if (QLineEdit* Edit = CellEditor(D))
            Edit->setText(Long);
        D->BitBtn1->click();
    });
    // Compared inside EXPECT_TRUE with the size as the message, so a failure does not print tens
    // of thousands of characters.
    EXPECT_TRUE(Editor->MacroText(1) == Long) << Editor->MacroText(1).size() << " characters kept";
    const QByteArray Stored = SectionBytes("", {Bytes(), "drugi"}, true);
    const QByteArray AfterOk = ReadFile(Path);
    // The size is checked on its own first, as it tells at once whether text was lost or merely
    // changed.
    EXPECT_EQ(AfterOk.size(), Stored.size());
    EXPECT_TRUE(AfterOk == Stored);

    // Everything kept in memory goes with the window, so the second round depends on what is in
    // the file.
    delete Form;
    Create();
    EXPECT_TRUE(Editor->MacroText(1) == Long) << Editor->MacroText(1).size() << " characters read";
    EXPECT_EQ(Editor->MacroText(2), QStringLiteral("drugi"));
    RunEditor([&Long](TDefMakro* D) {
        if (QLineEdit* Edit = CellEditor(D))
            EXPECT_TRUE(Edit->text() == Long) << Edit->text().size() << " characters in the cell";
        D->BitBtn1->click();
    });
    EXPECT_TRUE(Editor->MacroText(1) == Long);
    EXPECT_TRUE(ReadFile(Path) == Stored);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LongMacros,
    testing::Values(TLongMacroCase{"FiveThousandLetters", u"abcdefghij", 5000, "abcdefghij"},
                    TLongMacroCase{"FiveThousandWithPolishAndCodes", u"ATZ&0D~5żółć&26Ą&&~9",
                                   5000, "ATZ&0D~5\xbf\xf3\xb3\xe6&26\xa5&&~9"},
                    // Past the 32767 characters that a line edit keeps unless told otherwise.
                    TLongMacroCase{"FortyThousand", u"0123456789", 40000, "0123456789"}),
    [](const testing::TestParamInfo<TLongMacroCase>& Info) { return std::string(Info.param.Name); });

TEST_F(MakroDefTest, ANewMacroFileGetsTheTableAndTheSettingsFileItsPath)
{
    WriteFile(Path, "[Makroinstrukcje]\nPlik=\nAlt0=jeden\nAlt1=dwa\n");
    Create();
    // The name is given without a suffix and must come out with .mkr. The file does not exist, so
    // it is created from the current table and the table stays.
    ChooseMacroFile(Dir.filePath(QStringLiteral("makra żółw")));

    const QString MacroPath = Dir.filePath(QStringLiteral("makra żółw.mkr"));
    EXPECT_EQ(Editor->MacroFileName, MacroPath);
    EXPECT_EQ(ReadFile(MacroPath), SectionBytes("", {"jeden", "dwa"}, false));
    // The path is kept as the file system's own bytes; the settings file's macros stay.
    EXPECT_EQ(ReadFile(Path), "[Makroinstrukcje]\nPlik=" + QFile::encodeName(MacroPath)
                                          + "\nAlt0=jeden\nAlt1=dwa\n");
    // The command sets its own filter and suffix on the window's open dialog, odOpenLog, each of
    // which is checked after the run.
    EXPECT_EQ(Form->odOpenLog->Filter(), QStringLiteral("Pliki typu makro (*.mkr)|*.mkr"));
    EXPECT_EQ(Form->odOpenLog->DefaultExt(), QStringLiteral("mkr"));
}

TEST_F(MakroDefTest, AnExistingMacroFileReplacesTheTableWhateverTheSettingsFileNames)
{
    const QString Other = Dir.filePath(QStringLiteral("inne.mkr"));
    WriteFile(Other, "[Makroinstrukcje]\nAlt0=inne\n");
    WriteFile(Path, "[Makroinstrukcje]\nPlik=" + QFile::encodeName(Other) + "\n");
    const QString Chosen = Dir.filePath(QStringLiteral("wybrane.mkr"));
    WriteFile(Chosen, "[Makroinstrukcje]\nAlt2=trzy\nAlt7=osiem\n");
    Create();
    EXPECT_EQ(Editor->MacroText(1), QStringLiteral("inne"));
    const QByteArray SettingsBefore = ReadFile(Path);

    ChooseMacroFile(Chosen);
    // The chosen file has just two keys, and the macros it leaves out must become empty. The text
    // loaded earlier into macro 0 must not shine through.
    QStringList Expected(10, QString());
    Expected[2] = QStringLiteral("trzy");
    Expected[7] = QStringLiteral("osiem");
    EXPECT_EQ(Texts(), Expected);
    EXPECT_EQ(Editor->MacroFileName, Chosen);
    QList<bool> Defined = NoneDefined;
    Defined[2] = Defined[7] = true;
    ExpectCommands(Defined);
    // The settings file learns the choice at the next save.
    EXPECT_EQ(ReadFile(Path), SettingsBefore);
    Editor->SaveMacros();
    // With a macro file in use the save puts the file's name into the settings and adds no macro
    // keys there. The file used before is not written either.
    EXPECT_EQ(ReadFile(Path), "[Makroinstrukcje]\nPlik=" + QFile::encodeName(Chosen) + "\n");
    EXPECT_EQ(ReadFile(Other), QByteArray("[Makroinstrukcje]\nAlt0=inne\n"));
}

TEST_F(MakroDefTest, ANamedPipeChosenAsTheMacroFileGivesAMessageAndEmptyMacros)
{
    WriteFile(Path, "[Makroinstrukcje]\nPlik=\nAlt0=jeden\n");
    const QString Pipe = Dir.filePath(QStringLiteral("potok.mkr"));
    // Opening a pipe for reading waits for a writer that never comes here. The editor has to
    // notice that it is no regular file, or this test would hang.
    ASSERT_EQ(mkfifo(QFile::encodeName(Pipe).constData(), 0600), 0);
    QStringList Boxes;
    // The test collects the texts of the boxes itself, as here a box is expected.
    Recorder.Message = [&Boxes](const TShownBox& Box) {
        Boxes << Box.Text;
        return true;
    };
    Create();
    ChooseMacroFile(Pipe);
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("Nie można wczytać pliku %1: to nie jest zwykły plik. "
                                                "Użyto wartości domyślnych.")
                                     .arg(Pipe)});
    EXPECT_EQ(Texts(), QStringList(10, QString()));
    ExpectCommands(NoneDefined);
    // The dialog opens again on the pipe's name without reading it.
    WhenModal<TPlacesOpenDialog>([](TPlacesOpenDialog* D) {
        EXPECT_TRUE(QTest::qWaitForWindowActive(D));
        D->reject();
    });
    Form->Plikmakro1->trigger();
    // Still the one box from the first choice: showing the dialog again gave no second message.
    EXPECT_EQ(Boxes.size(), 1);
}

TEST_F(MakroDefTest, AMacroFileNameThatIsNotUtf8IsReadAndSavedUnderExactlyThatName)
{
    const QByteArray MacroBytes = QFile::encodeName(Dir.path()) + "/makra \xB3\xF3\x64\x9F.mkr";
    // Qt's own file functions cannot name it, so the folder would not be emptied.
    const auto Remove = qScopeGuard([&MacroBytes] { unlink(MacroBytes.constData()); });
    {
        QFile Macros;
        // The file is made with the system's own call, which takes the name as plain bytes. QFile
        // is then given the open descriptor and closes it at the end of the block, so the content
        // is on disk before the editor reads it.
        const int Fd = open(MacroBytes.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(Fd, 0);
        ASSERT_TRUE(Macros.open(Fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
        Macros.write("[Makroinstrukcje]\nAlt0=z pliku\n");
    }
    const QByteArray Settings = "[Makroinstrukcje]\nPlik=" + MacroBytes + "\n";
    WriteFile(Path, Settings);
    Create();
    EXPECT_EQ(Editor->MacroText(1), QStringLiteral("z pliku"));
    Editor->sgMakra->item(2, 1)->setText(QStringLiteral("drugi"));
    Editor->SaveMacros();
    // The same bytes before and after the save: the name survived the way into the editor and back
    // without being decoded and changed.
    EXPECT_EQ(ReadFile(Path), Settings);
    EXPECT_EQ(TIniFile(Editor->MacroFileName).ReadString(QStringLiteral("Makroinstrukcje"), QStringLiteral("Alt1"), ""),
              QByteArray("drugi"));
    // Nothing went to the name that a lossy decoding makes of it.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("varkolen.ini")});
}

TEST_F(MakroDefTest, CancellingTheMacroFileDialogChangesNothing)
{
    WriteFile(Path, "[Makroinstrukcje]\nPlik=\nAlt0=jeden\n");
    Create();
    WhenModal<TPlacesOpenDialog>([](TPlacesOpenDialog* D) { D->reject(); });
    Form->Plikmakro1->trigger();
    EXPECT_TRUE(Editor->MacroFileName.isEmpty());
    EXPECT_EQ(Editor->MacroText(1), QStringLiteral("jeden"));
    EXPECT_EQ(ReadFile(Path), QByteArray("[Makroinstrukcje]\nPlik=\nAlt0=jeden\n"));
    // No new file appeared either, so a cancelled dialog does not create an empty macro file.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("varkolen.ini")});
}

TEST_F(MakroDefTest, WithAMacroFileSavingLeavesTheSettingsFilesMacrosAlone)
{
    const QString MacroPath = Dir.filePath(QStringLiteral("m.mkr"));
    WriteFile(MacroPath, "[Makroinstrukcje]\nAlt0=z pliku\n");
    const QByteArray Settings = "[Makroinstrukcje]\nPlik=" + QFile::encodeName(MacroPath)
                                + "\nAlt0=stare\nAlt4=cztery\n";
    WriteFile(Path, Settings);
    Create();
    EXPECT_EQ(Editor->MacroText(1), QStringLiteral("z pliku"));
    // Tag 5 is Alt4, which the settings file defines and the macro file does not. The result is
    // empty, so the two files are not merged.
    EXPECT_EQ(Editor->MacroText(5), QString());
    RunEditor([](TDefMakro* D) {
        TypeInCell(D, QStringLiteral("nowe"));
        D->BitBtn1->click();
    });
    EXPECT_EQ(ReadFile(Path), Settings);
    // The macro file had one key and now has all ten, without a Plik line.
    EXPECT_EQ(ReadFile(MacroPath), SectionBytes("", {"nowe"}, false));
}

TEST_F(MakroDefTest, AMissingMacroFileGivesEmptyMacrosAndTheNextSaveMakesIt)
{
    const QString MacroPath = Dir.filePath(QStringLiteral("zniknal.mkr"));
    // The settings file has a macro of its own, which must not be used in place of the missing
    // file's.
    WriteFile(Path, "[Makroinstrukcje]\nPlik=" + QFile::encodeName(MacroPath) + "\nAlt0=ustawienia\n");
    Create();
    EXPECT_EQ(Texts(), QStringList(10, QString()));
    EXPECT_EQ(Editor->MacroFileName, MacroPath);
    ExpectCommands(NoneDefined);
    // Alt+2 leads to row 3, and Return stores the edit. The file is expected with all ten keys,
    // though it did not exist when the editor was opened.
    RunEditor([](TDefMakro* D) {
        QTest::keyClick(CellEditor(D), Qt::Key_2, Qt::AltModifier);
        TypeInCell(D, QStringLiteral("dwa"));
        QTest::keyClick(CellEditor(D), Qt::Key_Return);
    });
    EXPECT_EQ(ReadFile(MacroPath), SectionBytes("", {"", "", "dwa"}, false));
}

TEST_F(MakroDefTest, MacrosAreSavedByASecondCopyToo)
{
    // Set before the window is built, so that it starts as the second running copy. Saving the
    // macros must not depend on being the first.
    OtherInstanceRunning = 1;
    Create();
    Editor->sgMakra->item(1, 1)->setText(QStringLiteral("x"));
    Editor->SaveMacros();
    EXPECT_EQ(ReadFile(Path), SectionBytes("", {"x"}, true));
}

TEST_F(MakroDefTest, TheWindowsPointerToTheEditorGoesWithIt)
{
    Create();
    EXPECT_EQ(DefMakro, Editor.data());
    delete Editor;
    EXPECT_EQ(DefMakro, nullptr);
    // No handler is armed for a dialog, so a command that still opened one would block the test.
    // Without the editor both must simply return.
    Form->Definiowanie1->trigger();
    Form->Plikmakro1->trigger();
}

// Tells which of the two saves is refused: the settings file in the main folder, or a macro file
// in a locked folder below it while the settings can still be written.
struct TRefusedCase {
    const char* Name;
    bool MacroFile; // the refused file is a macro file in a read-only folder, else the settings
};

void PrintTo(const TRefusedCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class RefusedWrite : public MakroDefTest, public testing::WithParamInterface<TRefusedCase> {};

// The file and its folder both lose the write permission, so the save can neither write the file
// in place nor put a new one beside it. The edits are made and OK is pressed as a user whom those
// modes bind.
TEST_P(RefusedWrite, ShowsTheErrorKeepsTheEarlierKeysAndTheTexts)
{
    const bool MacroFile = GetParam().MacroFile;
    const QString Locked = MacroFile ? Dir.filePath(QStringLiteral("zamkniety")) : Dir.path();
    const QString Refused = MacroFile ? Locked + QStringLiteral("/m.mkr") : Path;
    ASSERT_TRUE(QDir().mkpath(Locked));
    WriteFile(Refused, "[Makroinstrukcje]\nAlt0=stary\n");
    Create();
    // The macro file is set directly on the editor, with no settings file yet, so the Plik line
    // expected later can come from the refused save alone.
    if (MacroFile)
        Editor->MacroFileName = Refused;
    Editor->LoadMacros();
    ASSERT_EQ(Editor->MacroText(1), QStringLiteral("stary"));
    const QByteArray RefusedBefore = ReadFile(Refused);

    // The settings file's folder stays writable for a user other than its owner.
    if (MacroFile)
        ASSERT_EQ(chmod(QFile::encodeName(Dir.path()).constData(), 0777), 0);
    ASSERT_EQ(chmod(QFile::encodeName(Locked).constData(), 0555), 0);
    ASSERT_EQ(chmod(QFile::encodeName(Refused).constData(), 0444), 0);
    {
        // Mode bits do not stop root, so the test gives up its rights for the save. The block ends
        // before the modes are put back, which has to be done as the owner again.
        TUnprivileged Nobody;
        ASSERT_TRUE(Nobody.Ok());
        RunEditor([](TDefMakro* D) {
            TypeInCell(D, QStringLiteral("nowy"));
            QTest::keyClick(CellEditor(D), Qt::Key_5, Qt::AltModifier);
            TypeInCell(D, QStringLiteral("piec"));
            D->BitBtn1->click();
        });
    }
    chmod(QFile::encodeName(Locked).constData(), 0700);

    // Exactly one message, naming the refused file and the system's reason for EACCES.
    EXPECT_EQ(Errors, QStringList{QStringLiteral("Nie można pisać do %1: %2").arg(Refused, ErrorReason(EACCES))});
    EXPECT_EQ(ReadFile(Refused), RefusedBefore);
    if (MacroFile)
        EXPECT_EQ(ReadFile(Path), "[Makroinstrukcje]\nPlik=" + QFile::encodeName(Refused) + "\n");
    // The table keeps what was typed, so the user can correct the cause and press OK again without
    // typing it once more.
    EXPECT_EQ(Editor->MacroText(1), QStringLiteral("nowy"));
    EXPECT_EQ(Editor->MacroText(6), QStringLiteral("piec"));
    // The commands stay as the stored macros left them.
    EXPECT_FALSE(Form->Makro51->isVisible());
    EXPECT_TRUE(Form->Makro01->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedWrite,
                         testing::Values(TRefusedCase{"SettingsFile", false}, TRefusedCase{"MacroFile", true}),
                         [](const testing::TestParamInfo<TRefusedCase>& Info) {
                             return std::string(Info.param.Name);
                         });

} // namespace
