// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A guard for tests that expect no box of the program's own.
#include "console/main.h"

#include <gtest/gtest.h>

// The message boxes of a window that shows none: a question or error box would otherwise wait
// for a user, so the test fails on it instead.
inline bool FailOnMessageBox(const TShownBox& Box)
{
    ADD_FAILURE() << "unexpected message box: " << Box.Text.toStdString();
    return false;
}
// Boxes whose message boxes fail the test; a handler's error is ui/'s own box.
inline TBoxes NoMessageBoxes()
{
    TBoxes Failing;
    Failing.Message = FailOnMessageBox;
    return Failing;
}
