// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's own modal message boxes: an error box "Błąd" with one button "OK", and a
// question box "Ostrzeżenie" with "&Tak" and "&Nie". A box is put with its top-left corner at a
// given point, or centred on the screen; a negative coordinate centres it in that direction.
// A lone CR or a CR LF in the text breaks the line.
#include <QPoint>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

enum class TBoxKind { Error, Question };

struct TShownBox {
    TBoxKind Kind;
    QString Caption;
    // The text as shown: every line break is one LF.
    QString Text;
    std::optional<QPoint> At;
};

// Tests replace the modal box: the hook sees the box and gives the answer (true is "&Tak").
// An empty hook restores the boxes.
using TMessageBoxHook = std::function<bool(const TShownBox& Box)>;
void SetMessageBoxHook(TMessageBoxHook Hook);

// The point a quarter of Window's outer width and height from its top-left corner.
QPoint AnchorPoint(const QWidget* Window);

void ErrorBox(const QString& Text, std::optional<QPoint> At = std::nullopt);
// The error box for a file that cannot be read: shown once, and not again until the file has been
// read (or found missing) once more, since every load would repeat it. File names the file; an
// empty Message says that it was read.
void ReadErrorBox(const QByteArray& File, const QString& Message);
// True only when the user answers "&Tak"; "&Nie", Esc and closing the box are a refusal.
bool QuestionBox(const QString& Text, std::optional<QPoint> At = std::nullopt);
