// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the program asked and said while a test ran, and the answer its questions get: a window
// made with Services() shows its boxes and beeps here, so no box waits for a user.
#include "session/Services.h"

#include <QStringList>

struct TAnswers {
    TAnswers() = default;
    TAnswers(const TAnswers&) = delete;
    TAnswers& operator=(const TAnswers&) = delete;

    // Boxes that note every message box in Questions and every handler's error in Errors.
    TBoxes Boxes()
    {
        TBoxes Recorder;
        Recorder.Message = [this](const TShownBox& Box) {
            Questions.append(Box.Text);
            return Answer;
        };
        Recorder.Exception = [this](const QString& Message) { Errors.append(Message); };
        return Recorder;
    }

    // The services of a window whose boxes and beeps are noted here.
    TServices Services()
    {
        TServices Counted;
        Counted.Boxes = Boxes();
        Counted.Beep = [this] { ++Beeps; };
        return Counted;
    }

    QStringList Questions;
    QStringList Errors;
    bool Answer = true;
    int Beeps = 0;
};
