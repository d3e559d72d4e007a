// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Closing the port or the window while a slow far end is still reading what was sent: Alt+O, the
// window's close and SIGTERM let every byte go out first, with the panel that counts the rest;
// "Przerwij" drops the rest at once; a lost device closes at once.
#include "console/main.h"
#include "macros/MakroDef.h"
#include "screen/ScreenText.h"
#include "session/CloseDrain.h"
#include "session/Transmitter.h"
#include "support/Modal.h"
#include "support/SlowReader.h"
#include "support/TestSupport.h"
#include "support/WindowGlobals.h"
#include "ui/MessageBoxes.h"

#include <QAction>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <csignal>

namespace {

enum class TWay { AltO, CloseWindow, Sigterm };

std::string WayName(const testing::TestParamInfo<TWay>& Info)
{
    switch (Info.param) {
    case TWay::AltO: return "AltO";
    case TWay::CloseWindow: return "CloseWindow";
    case TWay::Sigterm: return "Sigterm";
    }
    return "Unknown";
}

// A macro of 2 KB that tells its place: digits and letters, so that neither a code nor a pause
// starts in it.
QString MacroText(int Number)
{
    QString Text;
    for (int N = 0; Text.size() < 2048; ++N)
        Text += QString::number(Number * 100000 + N, 36) + QLatin1Char('.');
    return Text.left(2048);
}

class CloseDrainTestBase : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Folder.isValid());
        ASSERT_TRUE(MapCom1(SettingsIn(Folder), Pty.SlavePath()));
        Form = new TTermForm(ServicesIn(Folder, NoMessageBoxes()));
        DefMakro = new TDefMakro(Form, SettingsIn(Folder), Form->Boxes());
        Form->AttachMacroEditor(DefMakro);
        for (int N = 0; N < 10; ++N)
            DefMakro->Macros.SetText(N, MacroText(N));
        Form->UpdateMacroCommands(*DefMakro);
        CloseOnTermination(Form);
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form));
        Form->sbOpen->click();
        ASSERT_TRUE(Form->Comm1->IsOpen());
    }
    void TearDown() override
    {
        delete Form;
        DefMakro = nullptr;
    }
    // The ten macros, round after round, until the pty's own buffer (about 20 KB) is full and
    // the port's queue holds bytes; then one round more, so that 20 KB wait in the queue.
    void PlayMacros()
    {
        auto Round = [this] {
            for (int N = 0; N < 10; ++N) {
                Form->MacroMenuItems[size_t(N)]->trigger();
                Sent += MacroText(N).toLatin1();
            }
        };
        do {
            Round();
            ASSERT_LT(Sent.size(), 200 * 1024) << "the pty never filled";
        } while (Form->Comm1->OutputQueued() == 0);
        Round();
        ASSERT_FALSE(Form->Transmitter->MacroRunning());
        ASSERT_GT(Form->Comm1->OutputQueued(), 0);
    }
    void Close(TWay Way)
    {
        switch (Way) {
        case TWay::AltO:
            Form->sbOpen->click();
            break;
        case TWay::CloseWindow:
            EXPECT_FALSE(Form->close());
            break;
        case TWay::Sigterm:
            raise(SIGTERM);
            break;
        }
        ASSERT_TRUE(WaitUntil([&] { return Form && Form->Drain->Running(); }));
    }
    // The port is closed and shown so; a closing window has gone.
    bool Closed(TWay Way) const
    {
        if (Way != TWay::AltO)
            return Form.isNull();
        return !Form->Comm1->IsOpen() && !Form->mnuStart->isChecked() && !Form->sbOpen->isChecked()
               && !Form->DrainPanel->isVisible();
    }

    TPty Pty;
    QTemporaryDir Folder;
    QPointer<TTermForm> Form;
    QByteArray Sent;
};

class CloseDrainWindow : public CloseDrainTestBase, public testing::WithParamInterface<TWay> {};

TEST_P(CloseDrainWindow, SlowFarEndGetsEveryByteInOrder)
{
    PlayMacros();
    TSlowReader Reader(Pty.Master(), 1024);
    Close(GetParam());
    // Meanwhile the window answers: the panel counts the rest, the port stays open, and a key
    // typed now goes nowhere.
    EXPECT_TRUE(Form->DrainPanel->isVisible());
    EXPECT_TRUE(Form->DrainLabel->text().startsWith(QStringLiteral("Wysyłanie reszty: ")));
    EXPECT_TRUE(Form->DrainLabel->text().endsWith(QStringLiteral(" B")));
    EXPECT_TRUE(Form->Comm1->IsOpen());
    QTest::keyClick(Form->Memo1, Qt::Key_K);
    ASSERT_TRUE(WaitUntil([&] { return Closed(GetParam()); }, 180000));
    ASSERT_TRUE(WaitUntil([&] { return Reader.Count() >= Sent.size(); }, 30000));
    EXPECT_EQ(Reader.Count(), Sent.size());
    EXPECT_TRUE(Reader.Bytes() == Sent) << "bytes lost, changed or out of order";
}

TEST_P(CloseDrainWindow, PrzerwijDropsTheRestAtOnce)
{
    PlayMacros();
    Close(GetParam());
    EXPECT_EQ(Form->DrainStop->text(), QStringLiteral("Przerwij"));
    TTermForm* Window = Form;
    Form->DrainStop->click();
    if (GetParam() == TWay::AltO) {
        EXPECT_TRUE(Closed(TWay::AltO));
        EXPECT_EQ(Form->Comm1->OutputQueued(), 0);
    } else {
        EXPECT_FALSE(Window->Comm1->IsOpen());
        EXPECT_TRUE(WaitUntil([&] { return Closed(GetParam()); }));
    }
    // Of the 40 KB or so, the far end finds at most what its line discipline had taken in.
    EXPECT_LE(Pty.Receive(int(Sent.size()), 500).size(), 4096);
}

// The time limit for 20 KB at 2400 baud is over 80 s: a close within 30 s is the loss's.
TEST_P(CloseDrainWindow, ALostDeviceClosesAtOnce)
{
    PlayMacros();
    Close(GetParam());
    Pty.CloseMaster();
    EXPECT_TRUE(WaitUntil([&] { return Closed(GetParam()); }, 30000));
}

INSTANTIATE_TEST_SUITE_P(Ways, CloseDrainWindow,
                         testing::Values(TWay::AltO, TWay::CloseWindow, TWay::Sigterm), WayName);

class CloseDrainUnderModal : public CloseDrainTestBase {};

// SIGTERM while a modal window is open: the window goes as Escape would close it, its handler
// returns, and then the program closes as always, every byte sent delivered first.
TEST_F(CloseDrainUnderModal, SigtermClosesTheDialogThenDrainsAndCloses)
{
    PlayMacros();
    TSlowReader Reader(Pty.Master(), 1024);
    bool Raised = false;
    WhenModal<TDefMakro>([&](TDefMakro*) { Raised = raise(SIGTERM) == 0; });
    Form->Definiowanie1->trigger();
    EXPECT_TRUE(Raised);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return Form.isNull() || Form->Drain->Running(); }));
    ASSERT_TRUE(WaitUntil([&] { return Form.isNull(); }, 180000));
    ASSERT_TRUE(WaitUntil([&] { return Reader.Count() >= Sent.size(); }, 30000));
    EXPECT_TRUE(Reader.Bytes() == Sent) << "bytes lost, changed or out of order";
}

// A question box over a question box: each goes in turn, then the window.
TEST_F(CloseDrainUnderModal, SigtermClosesNestedBoxesInTurn)
{
    // ui/'s own boxes, as the user sees them.
    bool Inner = true;
    WhenModal<QDialog>([&](QDialog*) {
        WhenModal<QDialog>([](QDialog*) { raise(SIGTERM); });
        Inner = QuestionBox(TBoxes(), QStringLiteral("Drugie?"));
    });
    const bool Outer = QuestionBox(TBoxes(), QStringLiteral("Pierwsze?"));
    EXPECT_FALSE(Inner);
    EXPECT_FALSE(Outer);
    EXPECT_TRUE(WaitUntil([&] { return Form.isNull(); }));
}

class CloseDrainAltO : public CloseDrainTestBase {};

// A second Alt+O does not wait any longer.
TEST_F(CloseDrainAltO, SecondAltODropsTheRest)
{
    PlayMacros();
    Close(TWay::AltO);
    Form->sbOpen->click();
    EXPECT_TRUE(Closed(TWay::AltO));
    EXPECT_EQ(Form->Comm1->OutputQueued(), 0);
}

// With nothing waiting, Alt+O closes at once and what the pty took still reaches the far end.
TEST_F(CloseDrainAltO, NothingWaitingClosesAtOnceAndThePtysShareStays)
{
    Form->MacroMenuItems[0]->trigger();
    ASSERT_EQ(Form->Comm1->OutputQueued(), 0);
    Form->sbOpen->click();
    EXPECT_TRUE(Closed(TWay::AltO));
    EXPECT_EQ(Pty.Receive(2048), MacroText(0).toLatin1());
}

} // namespace
