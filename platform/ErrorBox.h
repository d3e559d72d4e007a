#pragma once
// The program's default error box for exceptions that leave an event handler: caption
// "Varkolen", stop icon, the exception's message. No exception crosses Qt's event dispatch:
// every handler runs through Guarded.
#include <QString>
#include <exception>
#include <stdexcept>
#include <functional>
#include <utility>

void ShowException(const std::exception& E);

// Tests replace the modal box with a recorder; an empty hook restores the box.
using TErrorBoxHook = std::function<void(const QString& Message)>;
void SetErrorBoxHook(TErrorBoxHook Hook);

// Runs Handler and shows whatever it throws in the default error box.
template <typename F>
void Guarded(F&& Handler) noexcept
{
    try {
        std::forward<F>(Handler)();
    } catch (const std::exception& E) {
        ShowException(E);
    } catch (...) {
        ShowException(std::runtime_error("Nieznany błąd"));
    }
}
