// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ErrorBox.h"

#include "base/Exception.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <memory>

namespace {

// Messages of ShowExceptionLater queued or on screen (main thread only).
QSet<QString> Waiting;

// The program's own Exception carries its text as a QString; for others what() is read as UTF-8,
// which keeps Polish letters whole.
QString MessageOf(const std::exception& E)
{
    const auto* Own = dynamic_cast<const Exception*>(&E);
    return Own ? Own->Message() : QString::fromUtf8(E.what());
}

// Starts at Context itself and climbs its parents to the first widget. A null Context, or a chain
// without widgets, gives null and so a box without a parent.
QWidget* WindowOf(QObject* Context)
{
    for (QObject* Object = Context; Object; Object = Object->parent()) {
        if (auto* Widget = qobject_cast<QWidget*>(Object))
            return Widget->window();
    }
    return nullptr;
}

QMessageBox* MakeBox(const QString& Message, QWidget* Parent)
{
    auto* Box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Varkolen"), Message,
                                QMessageBox::Ok, Parent);
    // Otherwise Qt guesses the format, and a message that looks like markup would be rendered
    // instead of shown as written.
    Box->setTextFormat(Qt::PlainText);
    return Box;
}

} // namespace

void ShowException(const TBoxes& Boxes, const std::exception& E)
{
    const QString Message = MessageOf(E);
    if (Boxes.Exception) {
        Boxes.Exception(Message);
        return;
    }
    const std::unique_ptr<QMessageBox> Box(MakeBox(Message, QApplication::activeWindow()));
    Box->exec();
}

void ShowExceptionLater(const TBoxes& Boxes, const std::exception& E, QObject* Context)
{
    const QString Message = MessageOf(E);
    if (Waiting.contains(Message))
        return;
    // Entered before queueing, so a repeat in the same turn of the loop is caught. Every way out
    // of the queued call must remove it again, or this message would never be shown later.
    Waiting.insert(Message);
    const QPointer<QObject> Owner(Context);
    QMetaObject::invokeMethod(
        qApp,
        [Message, Owner, HadOwner = Context != nullptr, Show = Boxes.Exception] {
            // Owner is null both for a context that has died and for one never given; HadOwner
            // tells them apart, and only the first drops the message.
            if (HadOwner && !Owner) {
                Waiting.remove(Message);
                return;
            }
            if (Show) {
                // Removed before Show runs, so the same error raised from inside it can be queued
                // anew.
                Waiting.remove(Message);
                Show(Message);
                return;
            }
            // Parented to the window, so that it goes with it and never keeps the program
            // running on its own; shown without taking the keys from the window.
            QMessageBox* Box = MakeBox(Message, WindowOf(Owner));
            Box->setAttribute(Qt::WA_DeleteOnClose);
            Box->setAttribute(Qt::WA_ShowWithoutActivating);
            Box->setWindowModality(Qt::NonModal);
            // Tied to destruction instead of a button, so it covers both a closed box and one
            // deleted along with its window.
            QObject::connect(Box, &QObject::destroyed, qApp, [Message] { Waiting.remove(Message); });
            Box->show();
        },
        Qt::QueuedConnection);
}
