// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The screen as assistive technology reads it: its text, caret, selection and the character under
// a point agree with the view, and new text is told as inserted, a few times a second at most.
// Every control of the window and the dialogs a user reaches has a name to be read.
#include "base/Cp1250.h"
#include "console/main.h"
#include "support/TestSupport.h"
#include "dialogs/CommParams.h"
#include "macros/MakroDef.h"
#include "screen/ScreenAccessible.h"
#include "screen/ScreenText.h"
#include "ui/MessageBoxes.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class ScreenReaderTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Folder.isValid());
        TBoxes Consenting;
        Consenting.Message = [](const TShownBox&) { return true; };
        Form = new TTermForm(ServicesIn(Folder, Consenting));
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form));
        Screen = Form->Memo1;
        Interface = QAccessible::queryAccessibleInterface(Screen);
        ASSERT_NE(Interface, nullptr);
        Text = Interface->textInterface();
        ASSERT_NE(Text, nullptr);
    }
    void TearDown() override
    {
        delete Form;
    }
    // Bytes as received, drawn by the next frame.
    void Receive(const QByteArray& Bytes)
    {
        Form->DisplayBlock(Bytes);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Screen->FramePending(); }));
    }
    int Stride() const { return Screen->RowWidth() + 1; }

    QTemporaryDir Folder;
    QPointer<TTermForm> Form;
    TScreenText* Screen = nullptr;
    QAccessibleInterface* Interface = nullptr;
    QAccessibleTextInterface* Text = nullptr;
};

TEST_F(ScreenReaderTest, IsATerminalWhoseTextIsTheRowsShown)
{
    EXPECT_EQ(Interface->role(), QAccessible::Terminal);
    EXPECT_FALSE(Interface->text(QAccessible::Name).isEmpty());
    const QString Polish = QStringLiteral("za\u017c\u00f3\u0142\u0107");
    Receive("first line\r\n" + ToAnsi(Polish) + "\r\n");
    const TScreen& Model = Screen->Model();
    ASSERT_EQ(Text->characterCount(), Model.TextLength());
    const QString All = Text->text(0, Text->characterCount());
    const QStringList Rows = All.split(QLatin1Char('\n'));
    ASSERT_GE(Rows.size(), 2);
    EXPECT_EQ(Rows[0].trimmed(), QStringLiteral("first line"));
    EXPECT_EQ(Rows[0].size(), Screen->RowWidth());
    // Windows-1250 bytes read as the letters they are.
    EXPECT_EQ(Rows[1].trimmed(), Polish);
    int Start = -1, End = -1;
    EXPECT_EQ(Text->textAtOffset(Stride() + 1, QAccessible::LineBoundary, &Start, &End).trimmed(),
              Rows[1].trimmed());
    EXPECT_EQ(Start, Stride());
    EXPECT_EQ(Text->textAtOffset(2, QAccessible::WordBoundary, &Start, &End), QStringLiteral("first "));
    EXPECT_EQ(Start, 0);
    EXPECT_EQ(Text->textAfterOffset(2, QAccessible::WordBoundary, &Start, &End).trimmed(), QStringLiteral("line"));
    EXPECT_EQ(Start, 6);
    // A range reaching past the end stops at the end.
    EXPECT_EQ(Text->text(Text->characterCount() - 3, Text->characterCount() + 50).size(), 3);
}

// With UTF-8 on, a character beyond Windows-1250 is read as itself, and every cell stays one
// offset: a wide character's right half is a character of no width.
TEST_F(ScreenReaderTest, Utf8TextIsReadAsItsCharactersOneCellEach)
{
    Form->mnuUtf8->trigger();
    ASSERT_TRUE(Form->mnuUtf8->isChecked());
    Receive(QStringLiteral("a\u2192\u044f\u5b57b\r\n").toUtf8());
    const QString Row = Text->text(0, Screen->RowWidth());
    EXPECT_TRUE(Row.startsWith(QStringLiteral("a\u2192\u044f\u5b57\u200bb"))) << Row.toStdString();
    EXPECT_EQ(Row.size(), Screen->RowWidth());
    EXPECT_EQ(Text->characterCount(), Screen->Model().TextLength());
}

TEST_F(ScreenReaderTest, CaretAndSelectionAreTheScreensBothWays)
{
    Receive("alpha beta\r\ngamma");
    TScreen& Model = Screen->Model();
    EXPECT_EQ(Text->cursorPosition(), Model.Caret());
    EXPECT_EQ(Text->selectionCount(), 0);

    Model.Select(6, 10);
    int Start = -1, End = -1;
    ASSERT_EQ(Text->selectionCount(), 1);
    Text->selection(0, &Start, &End);
    EXPECT_EQ(Text->text(Start, End), QStringLiteral("beta"));

    Text->setSelection(0, Stride(), Stride() + 5);
    EXPECT_EQ(Model.SelectedText(), QStringLiteral("gamma"));
    Text->removeSelection(0);
    EXPECT_EQ(Model.SelLength(), 0);
}

TEST_F(ScreenReaderTest, OffsetAtPointIsTheCharacterDrawnThere)
{
    Receive("0123456789\r\nabcdefghij\r\n");
    // Anywhere in a character's cell is that character, its right half too.
    for (int Offset : {0, 5, 9, Stride(), Stride() + 7}) {
        const QRect Cell = Text->characterRect(Offset);
        ASSERT_TRUE(Cell.isValid()) << Offset;
        for (const QPoint& Point : {Cell.topLeft(), Cell.center(), Cell.bottomRight()})
            EXPECT_EQ(Text->offsetAtPoint(Point), Offset) << Offset;
    }
    EXPECT_EQ(Text->offsetAtPoint(Screen->mapToGlobal(QPoint(-50, -50))), -1);
}

TEST_F(ScreenReaderTest, ArrivingTextIsToldOnceAsInserted)
{
    auto* Announcer = Screen->findChild<TScreenAnnouncer*>();
    ASSERT_NE(Announcer, nullptr);
    std::vector<std::pair<int, QString>> Inserted;
    QObject::connect(Announcer, &TScreenAnnouncer::Told,
                     [&](int Position, const QString& Piece) { Inserted.emplace_back(Position, Piece); });
    Receive("one\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Inserted.empty(); }, 5000));
    // A flood of rows between two tellings is told in one event at most.
    for (int N = 0; N < 50; ++N)
        Form->DisplayBlock("two\r\n");
    Receive("three");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Inserted.size() >= 2; }, 5000));
    QTest::qWait(700);
    QString Told;
    int Expected = 0;
    for (const auto& [Position, Piece] : Inserted) {
        EXPECT_EQ(Position, Expected) << "each piece starts where the one before ended";
        Expected = Position + int(Piece.size());
        Told += Piece;
    }
    EXPECT_LE(Inserted.size(), 3u);
    EXPECT_TRUE(Told.startsWith(QStringLiteral("one")));
    EXPECT_TRUE(Told.endsWith(QStringLiteral("three")));
    EXPECT_EQ(Told.count(QStringLiteral("two")), 50);
    EXPECT_EQ(Told, Text->text(0, Expected));
}

// Every control a user reaches is read by a name: buttons, lists, fields, lamps.
void ExpectNamed(QWidget* Top, const char* Where)
{
    for (QWidget* Widget : Top->findChildren<QWidget*>()) {
        const bool Control = qobject_cast<QAbstractButton*>(Widget) || qobject_cast<QComboBox*>(Widget) ||
                             qobject_cast<QAbstractItemView*>(Widget) || qobject_cast<QLineEdit*>(Widget);
        // A combo box's own line edit and list, a table's headers and corner are read through the
        // box or the table; Qt's own parts (the menu bar's overflow arrow) are named by Qt.
        if (!Control || qobject_cast<QComboBox*>(Widget->parentWidget()) ||
            Widget->parentWidget()->inherits("QComboBoxPrivateContainer") || Widget->inherits("QHeaderView") ||
            Widget->inherits("QTableCornerButton") || Widget->objectName().startsWith(QLatin1String("qt_")))
            continue;
        QAccessibleInterface* Found = QAccessible::queryAccessibleInterface(Widget);
        ASSERT_NE(Found, nullptr);
        EXPECT_FALSE(Found->text(QAccessible::Name).trimmed().isEmpty())
            << Where << ": " << Widget->metaObject()->className() << " " << Widget->objectName().toStdString()
            << " tip \"" << Widget->toolTip().toStdString() << "\"";
    }
}

TEST_F(ScreenReaderTest, EveryControlHasAName)
{
    Form->mnuSendField->trigger();
    ExpectNamed(Form, "okno");
    TdlgParams Params(Form, TDeviceRoots(), SettingsIn(Folder), Form->Boxes());
    ExpectNamed(&Params, "parametry");
    TDefMakro Macros(Form, SettingsIn(Folder), Form->Boxes());
    ExpectNamed(&Macros, "makra");
}

} // namespace
