// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's own modal message boxes: an error box "Błąd" with one button "OK", and a
// question box "Ostrzeżenie" with "&Tak" and "&Nie". A box is put with its top-left corner at a
// given point, or centred on the screen; a negative coordinate centres it in that direction.
// A lone CR or a CR LF in the text breaks the line. Each goes to the Message member of the
// boxes it is given (a test's recorder), and is drawn here where that is empty.
#include "base/Boxes.h"

#include <QByteArray>
#include <QPoint>
#include <QString>
#include <optional>

class QWidget;

// The point a quarter of Window's outer width and height from its top-left corner.
QPoint AnchorPoint(const QWidget* Window);

void ErrorBox(const TBoxes& Boxes, const QString& Text, std::optional<QPoint> At = std::nullopt);
// The error box for a file that cannot be read: shown once, and not again until the file has been
// read (or found missing) once more, since every load would repeat it. File names the file; an
// empty Message says that it was read.
void ReadErrorBox(const TBoxes& Boxes, const QByteArray& File, const QString& Message);
// True only when the user answers "&Tak"; "&Nie", Esc and closing the box are a refusal.
bool QuestionBox(const TBoxes& Boxes, const QString& Text, std::optional<QPoint> At = std::nullopt);
