// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/MainAboutBox.h"

#include "dialogs/AboutBox.h"

#include <QBitmap>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

namespace {
// The project has no home yet: the addresses are placeholders until it has one.
const char* const WebAddress = "https://example.org/varkolen";
const char* const MailAddress = "varkolen@example.org";
} // namespace

QPixmap VarkolenPicture()
{
    // Drawn on magenta without smoothing, as a 16-colour bitmap would be, then magenta is
    // made transparent.
    QImage Image(40, 40, QImage::Format_RGB32);
    Image.fill(Qt::magenta);
    QPainter Paint(&Image);
    const QColor Silver(0xC0, 0xC0, 0xC0);
    const QColor Grey(0x80, 0x80, 0x80);

    Paint.setPen(QPen(Qt::black, 2));
    Paint.setBrush(Qt::NoBrush);
    QPainterPath Cable(QPointF(15, 20));
    Cable.cubicTo(QPointF(19, 33), QPointF(21, 33), QPointF(25, 24));
    Paint.drawPath(Cable);

    Paint.setPen(Grey);
    Paint.setBrush(Silver);
    Paint.drawRect(1, 8, 14, 18);
    Paint.drawRect(25, 14, 13, 18);
    Paint.setPen(Qt::NoPen);
    Paint.setBrush(Qt::black);
    Paint.drawRect(4, 12, 8, 2);
    Paint.drawRect(28, 18, 7, 2);
    Paint.setBrush(Qt::green);
    Paint.drawRect(4, 21, 2, 2);
    Paint.drawRect(28, 27, 2, 2);

    Paint.setPen(Qt::black);
    Paint.setBrush(QColor(0x80, 0x00, 0x00));
    Paint.drawEllipse(QRect(17, 26, 6, 6));
    Paint.end();

    QPixmap Picture = QPixmap::fromImage(Image);
    Picture.setMask(Picture.createMaskFromColor(Qt::magenta));
    return Picture;
}

void ConfigureMainAboutBox(TAboutBox& Box)
{
    Box.SetAppName(QStringLiteral("Varkolen"));
    Box.SetCopyright(QStringLiteral("Copyright \u00a9 2026 Autorzy programu Varkolen"));
    Box.SetWarning(QStringLiteral(
        "Program jest chroniony prawem autorskim. Kopiowanie lub rozpowszechnianie programu "
        "albo jego części bez zgody autorów jest zabronione."));
    Box.SetUrl(QString::fromLatin1(WebAddress));
    Box.SetUrlHint(QStringLiteral("Na tej stronie znajdziesz najnowszą wersję programu i jego opis."));
    Box.SetEmail(QString::fromLatin1(MailAddress));
    Box.SetEmailHint(QStringLiteral("Napisz do nas, jeśli masz uwagi lub pomysły dotyczące programu."));
    Box.SetEmailSubject(QStringLiteral("Uwagi o programie Varkolen"));
    Box.SetEmailBody(QStringLiteral("Chciałbym podzielić się kilkoma uwagami na temat programu."));
    Box.SetPicture(VarkolenPicture());
    Box.SetShowSysInfo(false);
}
