// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the screen control has painted, read back from an offscreen grab of its viewport, and a
// user's mouse on it.
#include "base/Cp1250.h"
#include "screen/ScreenText.h"
#include "support/CoreSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QImage>
#include <QMouseEvent>
#include <QRect>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

const QRgb ScreenBackground = qRgb(0, 0, 128);
const QRgb ScreenForeground = qRgb(255, 255, 0);

// The viewport as painted now.
inline QImage PaintedScreen(TScreenText& Screen)
{
    return Screen.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// A rectangle of the viewport in the pixels of Image, which may be drawn at a higher device scale.
inline QRect InImage(const QImage& Image, const QRect& Logical)
{
    const qreal Scale = Image.devicePixelRatio();
    return QRect(qRound(Logical.x() * Scale), qRound(Logical.y() * Scale), qRound(Logical.width() * Scale),
                 qRound(Logical.height() * Scale));
}

// The smallest rectangle within Area holding every pixel that is not Background; null where
// Area holds nothing else.
inline QRect InkWithin(const QImage& Image, const QRect& Area, QRgb Background = ScreenBackground)
{
    QRect Ink;
    const QRect Bounded = Area & Image.rect();
    for (int Y = Bounded.top(); Y <= Bounded.bottom(); ++Y)
        for (int X = Bounded.left(); X <= Bounded.right(); ++X)
            if (Image.pixel(X, Y) != Background)
                Ink |= QRect(X, Y, 1, 1);
    return Ink;
}

// Lets the pending frame happen and its repaints be delivered.
inline void SettleScreen(TScreenText& Screen)
{
    ASSERT_TRUE(WaitUntil([&] { return !Screen.FramePending(); }));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Waits until the clipboard holds Expected: a copy is made on a thread of its own.
inline void ExpectClipboard(const QString& Expected)
{
    WaitUntil([&] { return QApplication::clipboard()->text() == Expected; });
    EXPECT_EQ(QApplication::clipboard()->text(), Expected);
}

// Presses the left button at From and lets it go at To, moving in between.
inline void DragOver(TScreenText& Screen, const QPoint& From, const QPoint& To)
{
    QWidget* Area = Screen.viewport();
    QTest::mousePress(Area, Qt::LeftButton, {}, From);
    QMouseEvent Move(QEvent::MouseMove, QPointF(To), Area->mapToGlobal(QPointF(To)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Area, &Move);
    QTest::mouseRelease(Area, Qt::LeftButton, {}, To);
}

// Every cell of Line, drawn alone on the line, puts its ink inside its own cell (a blank cell
// none), and looks the same there as among its neighbours. The line is left as it was.
inline void ExpectEveryCellInItsColumn(TScreenText& Screen, int Line)
{
    const QByteArray Row = Screen.Model().Line(Line);
    const QImage Whole = PaintedScreen(Screen);
    const QRect First = Screen.CellRect(Line, 0);
    const QRect RowArea = InImage(Whole, QRect(0, First.top(), Screen.viewport()->width(), First.height()));
    for (int Column = 0; Column < Row.size(); ++Column) {
        QByteArray Alone(Row.size(), ' ');
        Alone[Column] = Row[Column];
        Screen.Model().SetLine(Line, Alone);
        const QImage Single = PaintedScreen(Screen);
        const QRect Cell = InImage(Whole, Screen.CellRect(Line, Column));
        const QRect Ink = InkWithin(Single, RowArea);
        const auto Byte = static_cast<unsigned char>(Row[Column]);
        SCOPED_TRACE(testing::Message() << "line " << Line << ", byte 0x" << std::hex << int(Byte)
                                        << " in column " << std::dec << Column);
        if (Byte == ' ' || Byte == 0xA0) {
            EXPECT_TRUE(Ink.isNull());
        } else {
            EXPECT_FALSE(Ink.isNull()) << "nothing visible";
            EXPECT_TRUE(Cell.contains(Ink)) << "ink at x " << Ink.left() << ".." << Ink.right()
                                            << ", cell at " << Cell.left() << ".." << Cell.right();
        }
        EXPECT_EQ(Whole.copy(Cell), Single.copy(Cell));
    }
    Screen.Model().SetLine(Line, Row);
}

// Drags over columns From to To of Line, as a user picks them, and checks that exactly their
// characters are selected, copied by Ctrl+Insert and highlighted.
inline void ExpectDragCopiesColumns(TScreenText& Screen, int Line, int From, int To)
{
    SCOPED_TRACE(testing::Message() << "line " << Line << ", columns " << From << " to " << To);
    // The cells the row received, each as the character it is copied as.
    const int Until = std::min(To + 1, int(Screen.Model().Info(Line).Used));
    QString Expected;
    for (const char Byte : Screen.Model().Line(Line).mid(From, std::max(0, Until - From)))
        Expected += CopiedChar(static_cast<unsigned char>(Byte));
    DragOver(Screen, Screen.CellRect(Line, From).topLeft() + QPoint(1, 1),
             Screen.CellRect(Line, To).bottomRight() - QPoint(1, 1));
    EXPECT_EQ(Screen.Model().SelectedText(), Expected);
    QApplication::clipboard()->clear();
    QTest::keyClick(&Screen, Qt::Key_Insert, Qt::ControlModifier);
    ExpectClipboard(Expected);
    SettleScreen(Screen);
    const QImage Painted = PaintedScreen(Screen);
    for (int Column = 0; Column < Screen.RowWidth(); ++Column)
        EXPECT_EQ(Painted.pixel(InImage(Painted, Screen.CellRect(Line, Column)).topLeft()),
                  Column >= From && Column <= To ? ScreenForeground : ScreenBackground)
            << "highlight of column " << Column;
}
