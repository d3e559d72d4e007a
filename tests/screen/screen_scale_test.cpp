// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The screen at a fractional device pixel ratio: its glyphs are drawn at the real ratio, as Qt
// draws the font there, not drawn larger and shrunk.
#include "screen/ScreenText.h"
#include "support/ScreenImage.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// Before the application object exists: the whole program runs at 1.5.
const bool ScaleSet = [] {
    qputenv("QT_SCALE_FACTOR", "1.5");
    return true;
}();

TEST(ScreenScale, GlyphsMatchTheFontsOwnRenderingAtTheRatio)
{
    ASSERT_TRUE(ScaleSet);
    TScreenText Screen(nullptr, 70);
    const QByteArray Row = "=E m#W";
    Screen.Model().Append(Row);
    Screen.Model().Append("");
    Screen.Model().SetCaret(Screen.Model().LineIndex(1));
    Screen.resize(600, 200);
    Screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Screen));
    SettleScreen(Screen);
    const QImage Painted = PaintedScreen(Screen);
    ASSERT_DOUBLE_EQ(Painted.devicePixelRatio(), 1.5);

    const QFontMetricsF Metrics(Screen.font());
    for (int Column = 0; Column < Row.size(); ++Column) {
        SCOPED_TRACE(testing::Message() << "character " << Row[Column]);
        const QRect Logical = Screen.CellRect(0, Column);
        const QRect Cell(qRound(Logical.x() * 1.5), qRound(Logical.y() * 1.5), qRound(Logical.width() * 1.5),
                         qRound(Logical.height() * 1.5));
        QImage Own(Cell.size(), QImage::Format_RGB32);
        Own.fill(ScreenBackground);
        {
            QPainter Painter(&Own);
            Painter.scale(1.5, 1.5);
            Painter.setFont(Screen.font());
            Painter.setPen(QColor(ScreenForeground));
            const QChar Char = QLatin1Char(Row[Column]);
            Painter.drawText(QPointF((Logical.width() - Metrics.horizontalAdvance(Char)) / 2, std::ceil(Metrics.ascent())),
                             QString(Char));
        }
        EXPECT_EQ(Painted.copy(Cell), Own);
    }
}

} // namespace
