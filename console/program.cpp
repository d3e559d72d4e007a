// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/main.h"
#include "ipc/IPCThrd.h"
#include "macros/MakroDef.h"
#include "ui/Beep.h"
#include "ui/ErrorBox.h"
#include "ui/QtTranslation.h"

#include <QApplication>
#include <QIcon>
#include <QPointer>
#include <exception>

namespace {

// A start-up that fails ends the program with its message, in ui/'s box: there is no window yet.
int Failed(const std::exception_ptr& Error)
{
    Guarded(TBoxes(), [&] { std::rethrow_exception(Error); });
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::exception_ptr ProbeError;
    try {
        OtherInstanceRunning = ProbeOtherInstance();
    } catch (...) {
        ProbeError = std::current_exception();
    }
    QApplication App(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varkolen"));
    // Ties the windows to the desktop entry (its StartupWMClass is the application name) and
    // gives them the entry's icon, from the build tree too.
    QGuiApplication::setDesktopFileName(QStringLiteral(VARKOLEN_APP_ID));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icon.png")));
    InstallQtTranslation();
    if (ProbeError)
        return Failed(ProbeError);
    QPointer<TTermForm> Form;
    try {
        // The system's own clock, serial devices, boxes and beep.
        TServices Services;
        Services.Beep = [] { MessageBeep(); };
        Form = new TTermForm(Services);
        DefMakro = new TDefMakro(Form, Services.SettingsFile, Form->Boxes());
        Form->AttachMacroEditor(DefMakro);
    } catch (...) {
        return Failed(std::current_exception());
    }
    CloseOnTermination(Form);
    Form->show();
    const int Code = App.exec();
    delete Form;
    return Code;
}
