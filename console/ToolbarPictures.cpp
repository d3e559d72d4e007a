// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/ToolbarPictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace {

// Paints the toolbar's icons in code. Each public function passes a painting lambda to Draw, which
// runs it on a transparent square pixmap of this size and returns the result as an icon. The
// coordinates in the lambdas are absolute, so another size needs new drawings.
constexpr int Size = 18;

QIcon Draw(const std::function<void(QPainter&)>& Paint)
{
    QPixmap Picture(Size, Size);
    Picture.fill(Qt::transparent);
    QPainter Painter(&Picture);
    Painter.setRenderHint(QPainter::Antialiasing);
    Paint(Painter);
    // Ends painting before the pixmap is copied into the icon.
    Painter.end();
    return QIcon(Picture);
}

} // namespace

QIcon OpenPortPicture()
{
    // A plug on its cable.
    return Draw([](QPainter& P) {
        P.setPen(QPen(QColor(40, 40, 40), 1.5));
        P.setBrush(QColor(0, 128, 0));
        P.drawRoundedRect(QRectF(3, 6, 8, 7), 1.5, 1.5);
        P.drawLine(QPointF(11, 8), QPointF(16, 8));
        P.drawLine(QPointF(11, 11), QPointF(16, 11));
        P.setPen(QPen(QColor(40, 40, 40), 2));
        // The cable meets the plug at mid-height: the body spans 6 to 13, so its middle is 9.5.
        P.drawLine(QPointF(1, 9.5), QPointF(3, 9.5));
    });
}

QIcon LineParamsPicture()
{
    // Three sliders.
    return Draw([](QPainter& P) {
        P.setPen(QPen(QColor(60, 60, 60), 1.5));
        for (int Row = 0; Row < 3; ++Row)
            P.drawLine(QPointF(2, 4.5 + Row * 5), QPointF(16, 4.5 + Row * 5));
        P.setPen(QPen(Qt::black, 1));
        P.setBrush(QColor(0, 0, 128));
        const double Knobs[3] = {11, 5, 9};
        // Each knob is centred on its line: row 1 has its line at 9.5 and its knob from 7.5 to
        // 11.5.
        for (int Row = 0; Row < 3; ++Row)
            P.drawRect(QRectF(Knobs[Row] - 1.5, 2.5 + Row * 5, 3, 4));
    });
}

QIcon EchoPicture()
{
    // An arrow that turns back on itself.
    return Draw([](QPainter& P) {
        P.setPen(QPen(QColor(0, 0, 160), 2, Qt::SolidLine, Qt::RoundCap));
        P.setBrush(Qt::NoBrush);
        // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock: the arc
        // starts at the top, (9, 3), and runs three quarters round.
        P.drawArc(QRectF(3, 3, 12, 12), 90 * 16, 270 * 16);
        QPainterPath Head;
        Head.moveTo(9, 0.5);
        Head.lineTo(13, 3);
        Head.lineTo(9, 5.5);
        Head.closeSubpath();
        // Without an outline the head keeps its exact size.
        P.setPen(Qt::NoPen);
        P.setBrush(QColor(0, 0, 160));
        P.drawPath(Head);
    });
}

QIcon ClosePicture()
{
    // An open door with an arrow leaving through it.
    return Draw([](QPainter& P) {
        P.setPen(QPen(QColor(90, 50, 20), 1.5));
        P.setBrush(QColor(170, 110, 50));
        P.drawRect(QRectF(2, 2, 8, 14));
        P.setPen(QPen(QColor(192, 0, 0), 2, Qt::SolidLine, Qt::RoundCap));
        P.drawLine(QPointF(8, 9), QPointF(16, 9));
        P.drawLine(QPointF(13, 6), QPointF(16, 9));
        P.drawLine(QPointF(13, 12), QPointF(16, 9));
    });
}
