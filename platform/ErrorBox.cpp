/*
 * Turns a caught exception into one message and gives it to the installed hook, or else to a modal
 * box.
 */
#include "platform/ErrorBox.h"

#include "platform/Exception.h"

#include <QApplication>
#include <QMessageBox>

namespace {
TErrorBoxHook Hook;
}

void SetErrorBoxHook(TErrorBoxHook NewHook)
{
    Hook = std::move(NewHook);
}

void ShowException(const std::exception& E)
{
    // Only an Exception carries ready text; what() of others is read as UTF-8.
    const auto* Own = dynamic_cast<const Exception*>(&E);
    const QString Message = Own ? Own->Message() : QString::fromUtf8(E.what());
    if (Hook) {
        Hook(Message);
        return;
    }
    QMessageBox Box(QMessageBox::Critical, QStringLiteral("Varkolen"), Message, QMessageBox::Ok,
                    QApplication::activeWindow());
    Box.exec();
}
