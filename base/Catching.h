// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Handlers never let an exception reach the caller that dispatched them: what they throw is
// handed to a report of the caller's choosing.
#include <exception>
#include <stdexcept>
#include <utility>

// Runs Handler and reports whatever it throws through Report.
template <typename F, typename R>
void Catching(F&& Handler, R&& Report) noexcept
{
    try {
        std::forward<F>(Handler)();
    } catch (const std::exception& E) {
        Report(E);
    } catch (...) {
        Report(std::runtime_error("Nieznany błąd"));
    }
}
