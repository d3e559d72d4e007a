// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the main window offscreen with a few lines of text and of hex on its screen, port open
// on a pseudo-terminal, then the line parameters dialog and the program information window, and
// writes the three pictures into the folder named by the first argument.
#include "console/main.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <pty.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s folder\n", argv[0]);
        return 2;
    }
    QTemporaryDir Private;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(Private.path()));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);

    int Master = -1;
    int Slave = -1;
    char Name[256] = {};
    if (openpty(&Master, &Slave, Name, nullptr, nullptr) != 0)
        return 1;
    TServices Services;
    Services.SettingsFile = Private.filePath(QStringLiteral("varkolen.ini"));
    QFile Ini(Services.SettingsFile);
    if (!Ini.open(QIODevice::WriteOnly))
        return 1;
    Ini.write(QByteArray("[Porty]\nCom1=") + Name + "\n");
    Ini.close();

    auto* Form = new TTermForm(Services);
    Form->resize(Form->width(), 420);
    Form->show();
    if (!QTest::qWaitForWindowExposed(Form))
        return 1;
    Form->Comm1->SetBaudRate(br115200);
    Form->sbOpen->click();
    Form->sbEcho->click();
    Form->DisplayBlock("Varkolen \xB9\xE6\xEA\xB3\xF1\xF3\x9C\x9F\xBF - konsola portu szeregowego\r\n"
                       "AT\r\nOK\r\nATI\r\nModem 56k V.92\r\nOK\r\n");
    Form->mnuHexClick(nullptr);
    Form->DisplayBlock(QByteArray("\x02" "ADR=17;TEMP=21.5\x03\r\n\x00\x7F\x80\xFF", 24));
    QTest::qWait(200);
    const QString Folder = QString::fromLocal8Bit(argv[1]);
    bool Saved = Form->grab().save(Folder + QStringLiteral("/screenshot-main.png"));

    // The dialogs run modally: grab each one from inside its own event loop, then close it.
    const auto GrabModal = [&Saved](const QString& File) {
        QTimer::singleShot(300, [&Saved, File] {
            QWidget* Dialog = QApplication::activeModalWidget();
            Saved = Dialog && Dialog->grab().save(File) && Saved;
            if (auto* Modal = qobject_cast<QDialog*>(Dialog))
                Modal->reject();
        });
    };
    Form->sbOpen->click();
    GrabModal(Folder + QStringLiteral("/screenshot-lineparams.png"));
    Form->Port1Click(Form->Port1);
    GrabModal(Folder + QStringLiteral("/screenshot-about.png"));
    Form->OProgramie1Click(Form->OProgramie1);
    delete Form;
    close(Slave);
    close(Master);
    return Saved ? 0 : 1;
}
