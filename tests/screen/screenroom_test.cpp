// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Room on the screen for what it shows: a scroll bar across when the rows (and their times) are
// wider than the view, and the date in the times' column when the rows span days.
#include "screen/Renderer.h"
#include "screen/ScreenText.h"
#include "support/ScreenImage.h"
#include "support/CoreSupport.h"

#include <QDateTime>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class ScreenRoomTest : public testing::Test {
protected:
    void Show(int Width)
    {
        Screen.resize(Width, 200);
        Screen.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Screen));
    }
    void Feed(const QByteArray& Bytes, qint64 Time)
    {
        TRenderer(Screen.Model(), Screen.Model().CursorColumn, Screen.Model().HexGap).Block(TLayout::Ascii, Bytes, Time);
        SettleScreen(Screen);
    }

    TScreenText Screen{nullptr, LineWidth};
};

qint64 At(int Day, int Hour, int Minute)
{
    return QDateTime(QDate(2026, 12, Day), QTime(Hour, Minute, 5, 7)).toMSecsSinceEpoch();
}

// Rows that fit have no bar across; times that make them wider bring it, and scrolled to its end
// it shows the last cell whole and the mouse picks the cells where they now stand.
TEST_F(ScreenRoomTest, RowsWiderThanTheViewScrollAcross)
{
    Show(900);
    const QByteArray Line = QByteArray("0123456789").repeated(7).left(MaxAsciiColumn);
    Feed(Line + "\r\n", At(16, 12, 0));
    QScrollBar* Bar = Screen.horizontalScrollBar();
    EXPECT_EQ(Bar->maximum(), 0);
    Screen.resize(500, 200);
    SettleScreen(Screen);
    ASSERT_TRUE(WaitUntil([&] { return Bar->isVisible() && Bar->maximum() > 0; }));
    Screen.SetTimesShown(true);
    SettleScreen(Screen);
    const int WithTimes = Bar->maximum();
    EXPECT_GT(WithTimes, 0);
    Bar->setValue(Bar->maximum());
    SettleScreen(Screen);
    const QRect Last = Screen.CellRect(0, LineWidth - 1);
    EXPECT_LE(Last.right(), Screen.viewport()->width());
    EXPECT_GE(Last.left(), 0);
    DragOver(Screen, Screen.CellRect(0, MaxAsciiColumn - 4).topLeft() + QPoint(1, 1),
             Screen.CellRect(0, MaxAsciiColumn - 1).bottomRight());
    EXPECT_EQ(Screen.Model().SelectedText(), QString::fromLatin1(Line.right(4)));
    // The text scrolled across is drawn where its cells are.
    const QImage Painted = PaintedScreen(Screen);
    EXPECT_FALSE(InkWithin(Painted, InImage(Painted, Screen.CellRect(0, MaxAsciiColumn - 1))).isNull());
    // Wide enough again, the bar goes and the rows stand at the left.
    Screen.resize(1100, 200);
    ASSERT_TRUE(WaitUntil([&] { return Bar->maximum() == 0; }));
    EXPECT_EQ(Screen.CellRect(0, 0).left(), Screen.CellRect(0, 0).width() * 13 + 2);
}

// Within one day the times' column has times only; rows over days have the date on the first row
// of each day, blanks on the others.
TEST_F(ScreenRoomTest, TimesOverDaysShowTheDateOnTheFirstRowOfEachDay)
{
    Show(900);
    Screen.SetTimesShown(true);
    Feed("evening\r\nlater\r\n", At(16, 23, 58));
    EXPECT_FALSE(Screen.DatesShown());
    EXPECT_EQ(Screen.TimeColumnText(0), "23:58:05.007 ");
    const QRect OneDay = Screen.CellRect(0, 0);
    Feed("midnight\r\n", At(17, 0, 1));
    Feed("morning\r\n", At(17, 8, 0));
    Feed("next\r\n", At(18, 8, 0));
    ASSERT_TRUE(WaitUntil([&] { return Screen.DatesShown(); }));
    const QByteArray Blank(DateTextLength, ' ');
    EXPECT_EQ(Screen.TimeColumnText(0), "2026-12-16 23:58:05.007 ");
    EXPECT_EQ(Screen.TimeColumnText(1), Blank + " 23:58:05.007 ");
    EXPECT_EQ(Screen.TimeColumnText(2), "2026-12-17 00:01:05.007 ");
    EXPECT_EQ(Screen.TimeColumnText(3), Blank + " 08:00:05.007 ");
    EXPECT_EQ(Screen.TimeColumnText(4), "2026-12-18 08:00:05.007 ");
    // The cells make room for the date.
    EXPECT_EQ(Screen.CellRect(0, 0).left(), OneDay.left() + (DateTextLength + 1) * OneDay.width());
    const QImage Painted = PaintedScreen(Screen);
    const QRect Date = Screen.CellRect(2, -(DateTextLength + 1 + TimeTextLength + 1));
    EXPECT_FALSE(InkWithin(Painted, InImage(Painted, QRect(Date.topLeft(), QSize(DateTextLength * Date.width(),
                                                                                 Date.height())))).isNull());
    // When the older day's rows go, the dates go with them.
    Screen.Model().Clear();
    Feed("alone\r\n", At(18, 9, 0));
    EXPECT_TRUE(WaitUntil([&] { return !Screen.DatesShown(); }));
}

} // namespace
