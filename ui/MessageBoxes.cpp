// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/MessageBoxes.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QWidget>

namespace {

// The pair is replaced first; the other way round "a\r\nb" would become "a\n\nb", with an empty
// line.
QString WithLineBreaks(QString Text)
{
    Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return Text;
}

// Starts from the centred position and overrides each coordinate that is given and not negative.
// In an 800 x 600 area at 0,0 a 200 x 100 box centres at 300,250; with At = (-5, 30) it goes to
// 300,30.
void Place(QMessageBox& Box, std::optional<QPoint> At)
{
    Box.adjustSize();
    const QScreen* Screen = QGuiApplication::primaryScreen();
    // Without a screen there is nothing to centre in, and the box is left where Qt puts it.
    if (!Screen)
        return;
    const QRect Area = Screen->availableGeometry();
    const QSize Size = Box.sizeHint();
    QPoint Pos(Area.left() + (Area.width() - Size.width()) / 2,
               Area.top() + (Area.height() - Size.height()) / 2);
    if (At && At->x() >= 0)
        Pos.setX(At->x());
    if (At && At->y() >= 0)
        Pos.setY(At->y());
    Box.move(Pos);
}

bool Show(const TBoxes& Boxes, TBoxKind Kind, const QString& Text, std::optional<QPoint> At)
{
    // Built before the choice below, so the recorder and the drawn box get the same caption and
    // converted text.
    const TShownBox Shown{Kind,
                          Kind == TBoxKind::Error ? QStringLiteral("Błąd")
                                                  : QStringLiteral("Ostrzeżenie"),
                          WithLineBreaks(Text), At};
    if (Boxes.Message)
        return Boxes.Message(Shown);
    // No standard buttons, since the captions are set below whatever language Qt's own texts are
    // in.
    QMessageBox Box(Kind == TBoxKind::Error ? QMessageBox::Critical : QMessageBox::Warning,
                    Shown.Caption, Shown.Text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    Box.setTextFormat(Qt::PlainText);
    QPushButton* Consent = nullptr;
    if (Kind == TBoxKind::Error) {
        QPushButton* Ok = Box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        Box.setDefaultButton(Ok);
        // Esc and closing the window count as pressing the escape button.
        Box.setEscapeButton(Ok);
    } else {
        Consent = Box.addButton(QStringLiteral("&Tak"), QMessageBox::YesRole);
        QPushButton* Refuse = Box.addButton(QStringLiteral("&Nie"), QMessageBox::NoRole);
        Box.setDefaultButton(Consent);
        Box.setEscapeButton(Refuse);
    }
    Place(Box, At);
    Box.exec();
    // Consent stays null for an error box, so that one returns false however it is closed.
    return Consent && Box.clickedButton() == Consent;
}

} // namespace

QPoint AnchorPoint(const QWidget* Window)
{
    const QRect Outer = Window->frameGeometry();
    return {Outer.left() + Outer.width() / 4, Outer.top() + Outer.height() / 4};
}

void ErrorBox(const TBoxes& Boxes, const QString& Text, std::optional<QPoint> At)
{
    Show(Boxes, TBoxKind::Error, Text, At);
}

bool QuestionBox(const TBoxes& Boxes, const QString& Text, std::optional<QPoint> At)
{
    return Show(Boxes, TBoxKind::Question, Text, At);
}

// For one file, the calls error, error, empty, error show a box for the first and the last only.
void ReadErrorBox(const TBoxes& Boxes, const QByteArray& File, const QString& Message)
{
    // Kept between calls for as long as the program runs, and shared by all callers.
    static QSet<QByteArray> Reported;
    if (Message.isEmpty()) {
        Reported.remove(File);
        return;
    }
    if (Reported.contains(File))
        return;
    // Noted before the box opens, because its modal loop may let another load of the same file
    // fail meanwhile.
    Reported.insert(File);
    ErrorBox(Boxes, Message);
}
