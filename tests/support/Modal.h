// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Acting on modal windows from inside their own event loop: a test schedules what the user
// would do, then calls the code that runs the window modally.
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>

// Once a modal window of type T is on top, calls Act with it. If none shows up within the
// deadline the test fails, and whatever modal window is open then is closed, so a fault ends
// the test instead of hanging it.
template <typename T>
void WhenModal(std::function<void(T*)> Act, int TimeoutMs = 20000)
{
    auto* Poll = new QTimer;
    const QDeadlineTimer Deadline(TimeoutMs);
    Poll->setInterval(5);
    QObject::connect(Poll, &QTimer::timeout, Poll, [Poll, Deadline, Act] {
        if (auto* Window = qobject_cast<T*>(QApplication::activeModalWidget())) {
            Poll->stop();
            Poll->deleteLater();
            Act(Window);
        } else if (Deadline.hasExpired()) {
            Poll->stop();
            Poll->deleteLater();
            ADD_FAILURE() << "the expected modal window did not show up";
            if (auto* Open = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                Open->reject();
        }
    });
    Poll->start();
}

// While it lives, no modal window may come up: one that does fails the test and is closed, so a
// window that holds the program up ends the test instead of hanging it.
class TNoModalWindows {
public:
    TNoModalWindows()
    {
        FPoll.setInterval(50);
        QObject::connect(&FPoll, &QTimer::timeout, [] {
            if (QWidget* Modal = QApplication::activeModalWidget()) {
                ADD_FAILURE() << "a modal window came up: " << Modal->windowTitle().toStdString();
                Modal->close();
            }
        });
        FPoll.start();
    }

private:
    QTimer FPoll;
};
