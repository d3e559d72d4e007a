// The screen control: fixed rows of bytes, offsets and the caret, the update bracket, the
// capacity bound, typed keys, mouse selection and copying.
#include "platform/ScreenText.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

constexpr int Width = 70;

QByteArray Padded(const QByteArray& Text)
{
    return Text + QByteArray(Width - Text.size(), ' ');
}

class ScreenTextTest : public testing::Test {
protected:
    void Show()
    {
        Screen.resize(600, 200);
        Screen.show();
        Screen.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Screen));
        Screen.setFocus();
    }
    QList<char> Typed(const std::function<void()>& Keys)
    {
        QList<char> Bytes;
        const auto Connection =
            QObject::connect(&Screen, &TScreenText::KeyPressed, [&](char Key) { Bytes.append(Key); });
        Keys();
        QObject::disconnect(Connection);
        return Bytes;
    }

    TScreenText Screen{nullptr, Width};
};

TEST_F(ScreenTextTest, RowsKeepTheirWidth)
{
    Screen.Append("abc");
    Screen.Append(QByteArray(100, 'x'));
    Screen.SetLine(0, "de");
    EXPECT_EQ(Screen.LineCount(), 2);
    EXPECT_EQ(Screen.Line(0), Padded("de"));
    EXPECT_EQ(Screen.Line(1), QByteArray(Width, 'x'));
}

TEST_F(ScreenTextTest, OffsetsCountOneBreakAfterEveryRow)
{
    for (int I = 0; I < 3; ++I)
        Screen.Append("line");
    EXPECT_EQ(Screen.LineIndex(0), 0);
    EXPECT_EQ(Screen.LineIndex(2), 2 * (Width + 1));
    Screen.SetSelStart(Screen.LineIndex(1) + 5);
    EXPECT_EQ(Screen.CaretLine(), 1);
    EXPECT_EQ(Screen.CaretColumn(), 5);
    Screen.SetSelStart(1000000);
    EXPECT_EQ(Screen.SelStart(), 3 * (Width + 1) - 1);
    EXPECT_EQ(Screen.CaretColumn(), Width);
}

TEST_F(ScreenTextTest, ReplacingTheSelectionOverwritesCellsInPlace)
{
    Screen.Append("abcdef");
    Screen.Append("second");
    Screen.SetSelStart(2);
    Screen.SetSelLength(1);
    EXPECT_EQ(Screen.SelectedText(), QStringLiteral("c"));
    Screen.ReplaceSel("Z");
    EXPECT_EQ(Screen.Line(0), Padded("abZdef"));
    EXPECT_EQ(Screen.Line(1), Padded("second"));
    EXPECT_EQ(Screen.SelStart(), 3);
    EXPECT_EQ(Screen.SelLength(), 0);
    Screen.SetSelStart(Width - 1);
    Screen.ReplaceSel("xyz");
    EXPECT_EQ(Screen.Line(0).right(1), QByteArray("x"));
    EXPECT_EQ(Screen.Line(1), Padded("second"));
}

TEST_F(ScreenTextTest, BytesArePaintedAndCopiedThroughWindows1250)
{
    Screen.Append("\xB9\xE6\xEA\x9C");
    Screen.SelectAll();
    EXPECT_EQ(Screen.SelectedText().left(4), QStringLiteral("ąćęś"));
}

TEST_F(ScreenTextTest, OldestLinesGoInChunksPastTheCapacity)
{
    Screen.SetCapacity(160);
    for (int I = 0; I < 1000; ++I)
        Screen.Append(QByteArray::number(I));
    EXPECT_LE(Screen.LineCount(), 160);
    EXPECT_GE(Screen.LineCount(), 150);
    const int Count = Screen.LineCount();
    EXPECT_EQ(Screen.Line(Count - 1), Padded("999"));
    for (int I = 0; I < Count; ++I)
        ASSERT_EQ(Screen.Line(I), Padded(QByteArray::number(1000 - Count + I)));
}

TEST_F(ScreenTextTest, CaretStaysOnItsTextWhenOldLinesGo)
{
    Screen.SetCapacity(32);
    for (int I = 0; I < 32; ++I)
        Screen.Append(QByteArray::number(I));
    Screen.SetSelStart(Screen.LineIndex(31) + 1);
    Screen.Append("32");
    ASSERT_LT(Screen.LineCount(), 33);
    EXPECT_EQ(Screen.Line(Screen.CaretLine()), Padded("31"));
    EXPECT_EQ(Screen.CaretColumn(), 1);
}

TEST_F(ScreenTextTest, LoweringTheCapacityKeepsTheNewestLines)
{
    for (int I = 0; I < 100; ++I)
        Screen.Append(QByteArray::number(I));
    Screen.SetCapacity(10);
    EXPECT_EQ(Screen.LineCount(), 10);
    EXPECT_EQ(Screen.Line(0), Padded("90"));
    Screen.Append("100");
    EXPECT_EQ(Screen.Line(Screen.LineCount() - 1), Padded("100"));
}

TEST_F(ScreenTextTest, ClearRemovesEveryLine)
{
    Screen.Append("a");
    Screen.SetSelStart(1);
    Screen.Clear();
    EXPECT_EQ(Screen.LineCount(), 0);
    EXPECT_EQ(Screen.SelStart(), 0);
}

TEST_F(ScreenTextTest, UpdateBracketHoldsTheScreenUntilTheLastEnd)
{
    Show();
    QScrollBar* Bar = Screen.verticalScrollBar();
    Screen.BeginUpdate();
    Screen.BeginUpdate();
    for (int I = 0; I < 200; ++I)
        Screen.Append("x");
    Screen.SetSelStart(Screen.LineIndex(199));
    Screen.EndUpdate();
    QTest::qWait(100);
    EXPECT_EQ(Bar->maximum(), 0);
    Screen.EndUpdate();
    EXPECT_TRUE(WaitUntil([&] { return Bar->maximum() > 0 && Bar->value() == Bar->maximum(); }));
}

TEST_F(ScreenTextTest, ScrollBarFollowsTheCaret)
{
    Show();
    QScrollBar* Bar = Screen.verticalScrollBar();
    for (int I = 0; I < 300; ++I)
        Screen.Append("x");
    Screen.SetSelStart(Screen.LineIndex(299));
    ASSERT_TRUE(WaitUntil([&] { return Bar->maximum() > 0 && Bar->value() == Bar->maximum(); }));
    Screen.SetSelStart(Screen.LineIndex(3));
    EXPECT_TRUE(WaitUntil([&] { return Bar->value() == 3; }));
}

struct TKeyCase {
    const char* Name;
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    QList<char> Bytes;
};

void PrintTo(const TKeyCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class KeyTest : public ScreenTextTest, public testing::WithParamInterface<TKeyCase> {};

TEST_P(KeyTest, TypedKeyGivesItsByteOrNothing)
{
    Show();
    const TKeyCase& Case = GetParam();
    const QList<char> Bytes = Typed([&] { QTest::keyClick(&Screen, Case.Key, Case.Modifiers); });
    EXPECT_EQ(Bytes, Case.Bytes);
    EXPECT_TRUE(Screen.hasFocus());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTest,
    testing::Values(TKeyCase{"Letter", Qt::Key_A, Qt::NoModifier, {'a'}},
                    TKeyCase{"CtrlC", Qt::Key_C, Qt::ControlModifier, {3}},
                    TKeyCase{"CtrlBracket", Qt::Key_BracketLeft, Qt::ControlModifier, {27}},
                    TKeyCase{"Enter", Qt::Key_Return, Qt::NoModifier, {13}},
                    TKeyCase{"Backspace", Qt::Key_Backspace, Qt::NoModifier, {8}},
                    TKeyCase{"Tab", Qt::Key_Tab, Qt::NoModifier, {9}},
                    TKeyCase{"Escape", Qt::Key_Escape, Qt::NoModifier, {27}},
                    TKeyCase{"FunctionKey", Qt::Key_F2, Qt::NoModifier, {}},
                    TKeyCase{"Arrow", Qt::Key_Up, Qt::NoModifier, {}},
                    TKeyCase{"AltDigit", Qt::Key_1, Qt::AltModifier, {}},
                    TKeyCase{"CtrlInsert", Qt::Key_Insert, Qt::ControlModifier, {}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(ScreenTextTest, PolishLettersGoAsTheirCodePageBytes)
{
    Show();
    const QList<char> Bytes = Typed([&] {
        for (const QChar Char : QStringLiteral("ął€")) {
            QKeyEvent Press(QEvent::KeyPress, 0, Qt::NoModifier, QString(Char));
            QApplication::sendEvent(&Screen, &Press);
        }
    });
    EXPECT_EQ(Bytes, (QList<char>{char(0xB9), char(0xB3), char(0x80)}));
}

TEST_F(ScreenTextTest, CtrlInsertCopiesTheSelection)
{
    Show();
    Screen.Append("hello world");
    Screen.SetSelStart(6);
    Screen.SetSelLength(5);
    QApplication::clipboard()->clear();
    QTest::keyClick(&Screen, Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("world"));
}

TEST_F(ScreenTextTest, MouseDragSelectsAcrossLines)
{
    Show();
    Screen.Append("first");
    Screen.Append("second");
    const QFontMetrics Metrics(Screen.font());
    const int Cell = Metrics.horizontalAdvance(QLatin1Char('M'));
    const int Row = Metrics.height();
    QWidget* Area = Screen.viewport();
    QTest::mousePress(Area, Qt::LeftButton, {}, QPoint(2 + 2 * Cell, 2 + Row / 2));
    QMouseEvent Move(QEvent::MouseMove, QPointF(2 + 3 * Cell, 2 + Row + Row / 2),
                     Area->mapToGlobal(QPointF(2 + 3 * Cell, 2 + Row + Row / 2)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Area, &Move);
    QTest::mouseRelease(Area, Qt::LeftButton, {}, QPoint(2 + 3 * Cell, 2 + Row + Row / 2));
    EXPECT_EQ(Screen.SelectedText(),
              QStringLiteral("rst") + QString(Width - 5, QLatin1Char(' ')) + QStringLiteral("\nsec"));
}

TEST_F(ScreenTextTest, ContextMenuCopiesAndSelectsAll)
{
    Screen.Append("one");
    Screen.Append("two");
    QMenu* Menu = Screen.CreateContextMenu(&Screen);
    const QList<QAction*> Items = Menu->actions();
    ASSERT_EQ(Items.size(), 2);
    EXPECT_EQ(Items[0]->text(), QStringLiteral("Kopiuj"));
    EXPECT_EQ(Items[1]->text(), QStringLiteral("Zaznacz wszystko"));
    EXPECT_FALSE(Items[0]->isEnabled());
    Items[1]->trigger();
    EXPECT_EQ(Screen.SelStart(), 0);
    EXPECT_EQ(Screen.SelLength(), 2 * (Width + 1) - 1);
    delete Menu;

    Menu = Screen.CreateContextMenu(&Screen);
    ASSERT_TRUE(Menu->actions()[0]->isEnabled());
    Menu->actions()[0]->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(),
              QString::fromLatin1(Padded("one") + "\n" + Padded("two")));
    delete Menu;
}

} // namespace
