// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the program asked and said while a test ran, and the answer its questions get: the box and
// beep hooks are set for the object's lifetime, so no box waits for a user.
#include "ui/Beep.h"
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
        SetBeepHook([this] { ++Beeps; });
    }
    ~TAnswers()
    {
        SetBeepHook({});
        SetErrorBoxHook({});
        SetMessageBoxHook({});
    }
    TAnswers(const TAnswers&) = delete;
    TAnswers& operator=(const TAnswers&) = delete;

    QStringList Questions;
    QStringList Errors;
    bool Answer = true;
    int Beeps = 0;
};
