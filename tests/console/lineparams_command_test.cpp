// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The window's "&Linia..." and "O &Programie" commands with their real dialogs.
#include "console/main.h"
#include "dialogs/AboutFormU.h"
#include "dialogs/CommParams.h"
#include "storage/IniFile.h"
#include "storage/SettingsPath.h"
#include "support/Modal.h"
#include "support/SettingsFileTest.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs menu commands of the main window through their real modal dialogs. A test first leaves an
// action for the dialog with WhenModal and then triggers the command, which returns when the
// dialog is closed. The results are read from the status bar, the port and the settings file at
// Path.
class WindowCommands : public SettingsFileTest {
protected:
    // The base class goes first, because the window is built from the services that it prepares.
    void SetUp() override
    {
        SettingsFileTest::SetUp();
        Form = std::make_unique<TTermForm>(Services());
    }

    std::unique_ptr<TTermForm> Form;
};

TEST_F(WindowCommands, OkInTheLineDialogSavesThePortAndRefreshesTheStatusBar)
{
    // Must come before the trigger below, which blocks in the dialog's own event loop. Left until
    // after it, the dialog would wait for a user.
    WhenModal<TdlgParams>([](TdlgParams* D) {
        D->cbPort->setCurrentIndex(D->cbPort->findText(QStringLiteral("Com3")));
        D->cbBaudRate->setCurrentText(QStringLiteral("9600"));
        D->cbByteSize->setCurrentIndex(D->cbByteSize->findText(QStringLiteral("7")));
        // Parity and stop bits are chosen by position: index 2 of each list has to come out as "e"
        // and "2" in the status bar and in the file.
        D->cbParity->setCurrentIndex(2);
        D->cbStopBits->setCurrentIndex(2);
        D->OKBtn->click();
    });
    Form->Port1->trigger();

    EXPECT_EQ(Form->StatusPanels[0]->text(), QStringLiteral("Com3:9600:7:e:2"));
    TIniFile Ini(Path);
    EXPECT_EQ(Ini.ReadInteger("Port", "Numer", -1), 3);
    EXPECT_EQ(Ini.ReadInteger("Port", QStringLiteral("Szybkość"), -1), 9600);
    EXPECT_EQ(Ini.ReadInteger("Port", QStringLiteral("Bitów"), -1), 7);
    EXPECT_EQ(Ini.ReadString("Port", QStringLiteral("Parzystość"), ""), QByteArray("e"));
    EXPECT_EQ(Ini.ReadString("Port", "Stop", ""), QByteArray("2"));
    // The dialog was not asked to change the buffer sizes, yet OK stores them along with the rest
    // of the port's settings.
    EXPECT_EQ(Ini.ReadInteger("Port", "BuforWe", -1), 4096);
    EXPECT_EQ(Ini.ReadInteger("Port", "BuforWy", -1), 2048);
}

TEST_F(WindowCommands, CancelInTheLineDialogWritesNothing)
{
    WhenModal<TdlgParams>([](TdlgParams* D) {
        D->cbBaudRate->setCurrentText(QStringLiteral("9600"));
        D->CancelBtn->click();
    });
    Form->Port1->trigger();
    EXPECT_EQ(Form->Comm1->BaudRate(), br2400);
    EXPECT_EQ(Form->StatusPanels[0]->text(), QStringLiteral("Com1:2400:8:n:1"));
    // The file did not exist before, so even an untouched set of values written on Cancel would be
    // noticed.
    EXPECT_FALSE(QFile::exists(Path));
}

TEST_F(WindowCommands, TheAboutCommandShowsTheProgramInformation)
{
    QString Caption;
    WhenModal<TAboutWnd>([&Caption](TAboutWnd* W) {
        Caption = W->windowTitle();
        W->reject();
    });
    Form->OProgramie1->trigger();
    EXPECT_EQ(Caption, QStringLiteral("Varkolen - Informacje"));
}

} // namespace
