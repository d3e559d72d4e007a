// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The boxes a user is shown, as a service handed to whatever shows them (the window, its dialogs
// and macro editor), so that a test hands in a recorder for one object. ui/ draws the boxes; a
// member left empty stands for ui/'s own box.
#include <QPoint>
#include <QString>
#include <functional>
#include <optional>

enum class TBoxKind { Error, Question };

// A message box as it is shown: an error box "Błąd" or a question box "Ostrzeżenie".
struct TShownBox {
    TBoxKind Kind;
    QString Caption;
    // The text as shown: every line break is one LF.
    QString Text;
    // The box's top-left corner; none centres it on the screen.
    std::optional<QPoint> At;
};

struct TBoxes {
    // Shows a message box and gives the answer: true is "&Tak" (an error box's answer is unused).
    std::function<bool(const TShownBox& Box)> Message;
    // Shows the default error box of an exception that left a handler, with its message.
    std::function<void(const QString& Message)> Exception;
};
