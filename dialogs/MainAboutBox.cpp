// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/MainAboutBox.h"

#include "dialogs/AboutBox.h"

#include <QBitmap>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

QString InstalledLicenceFile(const QString& ProgramDir)
{
    // The package's own copyright file, under the prefix the program runs from, then the full
    // licence text that Debian systems keep for every package.
    const QStringList Candidates{
        QDir::cleanPath(ProgramDir + QStringLiteral("/../share/doc/varkolen/copyright")),
        QStringLiteral("/usr/share/common-licenses/GPL-3")};
    for (const QString& Candidate : Candidates) {
        const QFileInfo Info(Candidate);
        if (Info.isFile() && Info.isReadable())
            return Candidate;
    }
    return QString();
}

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
    Box.SetCopyright(QStringLiteral("Copyright \u00a9 2026 The Varkolen developers"));
    Box.SetWarning(QStringLiteral(
        "Wolne oprogramowanie na licencji GNU GPL w wersji 3 lub późniejszej. Bez żadnej gwarancji."));
    // The link leads to a file on this system or is not shown; the project has no web page or
    // mail address that answers, so the box names none.
    Box.SetUrl(InstalledLicenceFile(QCoreApplication::applicationDirPath()));
    Box.SetUrlHint(QStringLiteral("Tekst licencji programu"));
    Box.SetPicture(VarkolenPicture());
    Box.SetShowSysInfo(false);
}
