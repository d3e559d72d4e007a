// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The toolbar's letter and digit buttons: navy while they can be pressed, the style's disabled
// colour while they cannot.
#include "console/main.h"
#include "support/TestSupport.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <cstdlib>

namespace {

int NavyPixels(const QImage& Image)
{
    int Count = 0;
    for (int Y = 0; Y < Image.height(); ++Y)
        for (int X = 0; X < Image.width(); ++X) {
            const QRgb P = Image.pixel(X, Y);
            Count += qBlue(P) >= 100 && qRed(P) < 60 && qGreen(P) < 60;
        }
    return Count;
}

// Pixels within a small distance of Colour: the core of antialiased text drawn in it.
int PixelsNear(const QImage& Image, const QColor& Colour)
{
    int Count = 0;
    for (int Y = 0; Y < Image.height(); ++Y)
        for (int X = 0; X < Image.width(); ++X) {
            const QRgb P = Image.pixel(X, Y);
            Count += std::abs(qRed(P) - Colour.red()) <= 24 && std::abs(qGreen(P) - Colour.green()) <= 24 &&
                     std::abs(qBlue(P) - Colour.blue()) <= 24;
        }
    return Count;
}

TEST(ToolbarTest, DisabledButtonsDrawTheirFaceInTheDisabledColour)
{
    QTemporaryDir Folder;
    ASSERT_TRUE(Folder.isValid());
    TTermForm Form(ServicesIn(Folder));
    Form.setAttribute(Qt::WA_DeleteOnClose, false);
    Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
    for (QToolButton* Button : {Form.MacroButtons[3], Form.MacroButtons[0], Form.sbHEX}) {
        SCOPED_TRACE(Button->text().toStdString());
        Button->show();
        Button->setEnabled(true);
        const QImage Enabled = Button->grab().toImage().convertToFormat(QImage::Format_RGB32);
        Button->setEnabled(false);
        const QImage Disabled = Button->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QColor Grey = Button->palette().color(QPalette::Disabled, QPalette::ButtonText);
        EXPECT_GT(NavyPixels(Enabled), 0);
        EXPECT_EQ(NavyPixels(Disabled), 0);
        EXPECT_GT(PixelsNear(Disabled, Grey), PixelsNear(Enabled, Grey));
    }
}

} // namespace
