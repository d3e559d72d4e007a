// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A copy started while another runs leaves the port settings and options in the file alone;
// the other copy is a real separate process holding the instance marker.
#include "console/main.h"
#include "dialogs/CommParams.h"
#include "ipc/IPCThrd.h"
#include "storage/SettingsPath.h"
#include "support/InstanceCopy.h"
#include "support/Modal.h"
#include "support/SettingsFileTest.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class SecondCopy : public SettingsFileTest {
protected:
    void SetUp() override
    {
        SettingsFileTest::SetUp();
        WriteFile("[Port]\nNumer=2\n[Opcje]\nVarkolen=ASCII\nEcho=0\nLog=\n");
    }
    // What the user changes in a run: echo, mode, log file and the line parameters.
    void ChangeEverything(TTermForm& Form)
    {
        Form.mnuEcho->trigger();
        Form.mnuHex->trigger();
        Form.Session->SetLogFileName(Dir.path() + QStringLiteral("/x.log"));
        Form.mnuLog->setChecked(true);
        Form.SaveOptions();
        WhenModal<TdlgParams>([](TdlgParams* D) {
            D->cbBaudRate->setCurrentText(QStringLiteral("19200"));
            D->OKBtn->click();
        });
        Form.Port1->trigger();
    }

};

TEST_F(SecondCopy, ChangesInASecondCopyLeaveTheFileByteForByte)
{
    TCopy First;
    ASSERT_EQ(First.Start(), 0);
    OtherInstanceRunning = ProbeOtherInstance();
    ASSERT_EQ(OtherInstanceRunning, 1);

    const QByteArray Before = ReadFile();
    {
        TTermForm Form(Services());
        ChangeEverything(Form);
        EXPECT_EQ(Form.ModeName(), QStringLiteral("HEX"));
        EXPECT_EQ(Form.Comm1->BaudRate(), br19200);
    }
    EXPECT_EQ(ReadFile(), Before);
    First.Close();
}

TEST_F(SecondCopy, ACopyStartedAloneSavesItsChanges)
{
    TCopy Earlier;
    ASSERT_EQ(Earlier.Start(), 0);
    Earlier.Close();
    OtherInstanceRunning = ProbeOtherInstance();
    ASSERT_EQ(OtherInstanceRunning, 0);

    const QByteArray Before = ReadFile();
    {
        TTermForm Form(Services());
        ChangeEverything(Form);
    }
    const QByteArray After = ReadFile();
    EXPECT_NE(After, Before);
    EXPECT_TRUE(After.contains("Varkolen=HEX"));
    EXPECT_TRUE(After.contains("=19200"));
}

} // namespace
