// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the program asked and said while a test ran, and the answer its questions get: the box
// hooks are set for the object's lifetime, so no box waits for a user; a window made with
// Services() beeps here.
#include "session/Services.h"
#include "ui/ErrorBox.h"
#include "ui/MessageBoxes.h"

#include <QStringList>

struct TAnswers {
    TAnswers()
    {
        SetMessageBoxHook([this](const TShownBox& Box) {
            Questions.append(Box.Text);
            return Answer;
        });
        SetErrorBoxHook([this](const QString& Message) { Errors.append(Message); });
    }
    ~TAnswers()
    {
        SetErrorBoxHook({});
        SetMessageBoxHook({});
    }
    TAnswers(const TAnswers&) = delete;
    TAnswers& operator=(const TAnswers&) = delete;

    // The services of a window whose beeps are counted in Beeps.
    TServices Services()
    {
        TServices Counted;
        Counted.Beep = [this] { ++Beeps; };
        return Counted;
    }

    QStringList Questions;
    QStringList Errors;
    bool Answer = true;
    int Beeps = 0;
};
