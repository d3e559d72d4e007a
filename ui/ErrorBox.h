// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's default error box for exceptions that leave an event handler: caption
// "Varkolen", stop icon, the exception's message. No exception crosses Qt's event dispatch:
// every handler runs through Guarded, or through GuardedLater where another thread waits for it.
// The message goes to the Exception member of the boxes given (a test's recorder), and the box is
// drawn here where that is empty: where the box would open, at once for ShowException, from the
// event loop for ShowExceptionLater.
#include "base/Boxes.h"
#include "base/Catching.h"

#include <QString>
#include <exception>
#include <utility>

class QObject;

// Shows the box at once and returns when the user has closed it.
void ShowException(const TBoxes& Boxes, const std::exception& E);

// Queues the box to the main thread's event loop and returns at once. The box then stands beside
// the window of Context without holding it (no modal loop), so the window's commands go on
// working; nothing is shown once Context is gone. A message already waiting or on screen is not
// shown a second time.
void ShowExceptionLater(const TBoxes& Boxes, const std::exception& E, QObject* Context);

// Runs Handler and shows whatever it throws in the default error box.
template <typename F>
void Guarded(const TBoxes& Boxes, F&& Handler) noexcept
{
    Catching(std::forward<F>(Handler), [&Boxes](const std::exception& E) { ShowException(Boxes, E); });
}

// For handlers that run while another thread waits for them (the comm event thread's hand-over):
// whatever Handler throws is shown by ShowExceptionLater, after the handler has returned.
template <typename F>
void GuardedLater(const TBoxes& Boxes, QObject* Context, F&& Handler) noexcept
{
    Catching(std::forward<F>(Handler),
             [&Boxes, Context](const std::exception& E) { ShowExceptionLater(Boxes, E, Context); });
}
