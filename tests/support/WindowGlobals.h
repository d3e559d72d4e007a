// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A guard for tests that expect no box of the program's own.
#include "console/main.h"
#include "ui/MessageBoxes.h"

#include <gtest/gtest.h>

// A question or error box would otherwise wait for a user: the test fails on it instead.
inline void FailOnMessageBoxes()
{
    SetMessageBoxHook([](const TShownBox& Box) {
        ADD_FAILURE() << "unexpected message box: " << Box.Text.toStdString();
        return false;
    });
}
