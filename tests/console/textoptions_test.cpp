// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// "Varkolen → Tekst" in the window: the options' items, their keys in [Opcje], and the screen laid
// out again when one is switched or the window's width changes.
#include "console/main.h"
#include "screen/ScreenText.h"
#include "support/ScreenImage.h"
#include "support/ScreenRows.h"
#include "support/SettingsFileTest.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

class TextOptionsWindow : public SettingsFileTest {
protected:
    void Start()
    {
        Form = std::make_unique<TTermForm>(Services());
    }
    QList<QByteArray> Rows() const { return ::Rows(Form->Memo1->Model()); }

    std::unique_ptr<TTermForm> Form;
};

struct TKeysCase {
    const char* Name;
    const char* Lines;
    bool LfNewLine;
    bool CrOverwrite;
    bool WindowWidth;
    bool Utf8;
    bool AnsiColours = false;
};

class TextOptionKeys : public TextOptionsWindow, public testing::WithParamInterface<TKeysCase> {};

TEST_P(TextOptionKeys, AreReadOnlyAsOne)
{
    const TKeysCase& Case = GetParam();
    WriteFile(QByteArray("[Opcje]\n") + Case.Lines);
    Start();
    const TTextOptions& Options = Form->Memo1->TextOptions();
    EXPECT_EQ(Options.LfNewLine, Case.LfNewLine);
    EXPECT_EQ(Options.CrOverwrite, Case.CrOverwrite);
    EXPECT_EQ(Options.WindowWidth, Case.WindowWidth);
    EXPECT_EQ(Options.Utf8, Case.Utf8);
    EXPECT_EQ(Form->mnuUtf8->isChecked(), Case.Utf8);
    EXPECT_EQ(Form->mnuLfNewLine->isChecked(), Case.LfNewLine);
    EXPECT_EQ(Form->mnuCrOverwrite->isChecked(), Case.CrOverwrite);
    EXPECT_EQ(Form->mnuWindowWidth->isChecked(), Case.WindowWidth);
    EXPECT_EQ(Options.AnsiColours, Case.AnsiColours);
    EXPECT_EQ(Form->mnuAnsiColours->isChecked(), Case.AnsiColours);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, TextOptionKeys,
    testing::Values(TKeysCase{"Absent", "", false, false, false, false},
                    TKeysCase{"LfOn", "LFNowyWiersz=1\n", true, false, false, false},
                    TKeysCase{"CrAndWidthOn", "CRNadpisuje=1\nSzerokoscOkno=1\n", false, true, true, false},
                    TKeysCase{"Utf8On", "UTF8=1\n", false, false, false, true},
                    TKeysCase{"AnsiOn", "KoloryANSI=1\n", false, false, false, false, true},
                    TKeysCase{"AllOff", "LFNowyWiersz=0\nCRNadpisuje=0\nSzerokoscOkno=0\nUTF8=0\n", false, false,
                              false, false},
                    TKeysCase{"OtherNumberIsOff", "LFNowyWiersz=2\nCRNadpisuje=-1\nUTF8=0x2\nKoloryANSI=2\n", false, false, false,
                              false},
                    TKeysCase{"WordIsOff", "SzerokoscOkno=tak\nLFNowyWiersz=\nUTF8=tak\nKoloryANSI=tak\n", false, false, false,
                              false}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(TextOptionsWindow, TheSubmenuComesAfterTheItemsThereBefore)
{
    Start();
    const QList<QAction*> Varkolen = Form->Varkolen1->actions();
    for (QAction* Before : {Form->mnuTimes, Form->mnuPlot, Form->mnuSendField})
        EXPECT_GT(Varkolen.indexOf(Form->mnuText->menuAction()), Varkolen.indexOf(Before));
    EXPECT_EQ(Form->mnuText->title(), QStringLiteral("&Tekst"));
    QStringList Items;
    for (QAction* Item : Form->mnuText->actions()) {
        Items.append(Item->text());
        EXPECT_TRUE(Item->isCheckable());
        EXPECT_FALSE(Item->isChecked());
    }
    EXPECT_EQ(Items, (QStringList{QStringLiteral("LF = nowy wiersz"), QStringLiteral("CR nadpisuje wiersz"),
                                  QStringLiteral("Szerokość: okno"), QStringLiteral("UTF-8"),
                                  QStringLiteral("Kolory ANSI")}));
}

// A switch lays out what the screen holds again, and is kept for the next start.
TEST_F(TextOptionsWindow, SwitchingRedrawsTheScrollbackAndIsKept)
{
    Start();
    Form->DisplayBlock("ab\ncd\n10%\r20%\r", 1000);
    EXPECT_EQ(Rows(), (QList<QByteArray>{"ab", "  cd", "20% 10%"}));
    Form->mnuLfNewLine->trigger();
    EXPECT_EQ(Rows(), (QList<QByteArray>{"ab", "cd", "20%"}));
    EXPECT_EQ(Form->Memo1->Model().Stamp(0), 1000);
    EXPECT_TRUE(Form->mnuLfNewLine->isChecked());
    Form->mnuCrOverwrite->trigger();
    EXPECT_TRUE(ReadFile().contains("LFNowyWiersz=1\n")) << ReadFile().constData();
    EXPECT_TRUE(ReadFile().contains("CRNadpisuje=1\n"));
    EXPECT_TRUE(ReadFile().contains("SzerokoscOkno=0\n"));
    Form->mnuLfNewLine->trigger();
    EXPECT_EQ(Rows(), (QList<QByteArray>{"ab", "  cd", "20% 10%"}));
    EXPECT_TRUE(ReadFile().contains("LFNowyWiersz=0\n"));
    Start();
    EXPECT_FALSE(Form->Memo1->TextOptions().LfNewLine);
    EXPECT_TRUE(Form->Memo1->TextOptions().CrOverwrite);
}

// With the window's width, a long line fills the screen's width, and again after a resize.
TEST_F(TextOptionsWindow, WindowWidthFollowsTheWindow)
{
    Start();
    Form->resize(600, 351);
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    const QByteArray Line = QByteArray("0123456789").repeated(40);
    Form->DisplayBlock(Line + "\r\n", 1);
    EXPECT_EQ(Rows().first().size(), MaxAsciiColumn);
    Form->mnuWindowWidth->trigger();
    const int Narrow = Form->Memo1->Model().TextColumns;
    EXPECT_GT(Narrow, MaxAsciiColumn);
    EXPECT_EQ(Rows().first(), Line.left(Narrow));
    Form->resize(1000, 351);
    ASSERT_TRUE(WaitUntil([&] { return Form->Memo1->Model().TextColumns > Narrow; }));
    const int Wide = Form->Memo1->Model().TextColumns;
    EXPECT_EQ(Rows().first(), Line.left(Wide));
    // The times' column takes its room from the text.
    Form->mnuTimes->trigger();
    EXPECT_LT(Form->Memo1->Model().TextColumns, Wide);
    EXPECT_EQ(Rows().first().size(), Form->Memo1->Model().TextColumns);
}

// With UTF-8, typed keys, a paste and a line of the send field go out as UTF-8; the send field's
// codes still give any byte. Without it they are Windows-1250.
TEST_F(TextOptionsWindow, Utf8GoesOutForTypedTextAndComesInForTheScreen)
{
    Start();
    QList<char> Typed;
    QObject::connect(Form->Memo1, &TScreenText::KeyPressed, [&](char Key) { Typed.append(Key); });
    const auto Type = [&](const QString& Text) {
        Typed.clear();
        QKeyEvent Key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, Text);
        QApplication::sendEvent(Form->Memo1, &Key);
        return QByteArray(Typed.constData(), Typed.size());
    };
    EXPECT_EQ(Type(QStringLiteral("ł")), QByteArray("\xB3"));
    EXPECT_EQ(Form->TextBytes(QStringLiteral("°C →")), QByteArray("\xB0" "C ?"));
    Form->mnuUtf8->trigger();
    EXPECT_EQ(Type(QStringLiteral("ł")), QByteArray("\xC5\x82"));
    EXPECT_EQ(Form->TextBytes(QStringLiteral("°C →")), QByteArray("\xC2\xB0" "C \xE2\x86\x92"));
    Form->mnuCodes->trigger();
    const std::vector<TSendStep> Steps = Form->LineSteps(QStringLiteral("ł&FF"), false);
    ASSERT_EQ(Steps.size(), 1u);
    EXPECT_EQ(Steps[0].Bytes, QByteArray("\xC5\x82\xFF"));
    // The screen draws received UTF-8 as its characters; the echo of typed bytes joins them too.
    Form->DisplayBlock("21\xC2\xB0" "C \xE2\x86", 1);
    for (const char Byte : QByteArray("\x92 \xC5\x82"))
        Form->DisplayChar(uint8_t(Byte));
    Form->Memo1->Model().SelectAll();
    EXPECT_EQ(Form->Memo1->Model().SelectedText(), QStringLiteral("21°C → ł"));
    EXPECT_TRUE(ReadFile().contains("UTF8=1\n"));
}

// With "Kolory ANSI" the sequences vanish from the rows and colour the cells on the screen; off,
// the same bytes are drawn as before; the switch is kept.
TEST_F(TextOptionsWindow, AnsiColoursPaintTheCellsAndAreKept)
{
    Start();
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    Form->DisplayBlock("\x1b[41mR\x1b[0m.\x1b[38;2;0;255;0;7mG\x1b[m\r\n", 1);
    EXPECT_EQ(Rows().first(), QByteArray(".[41mR.[0m..[38;2;0;255;0;7mG.[m"));
    Form->mnuAnsiColours->trigger();
    EXPECT_TRUE(ReadFile().contains("KoloryANSI=1\n")) << ReadFile().constData();
    EXPECT_EQ(Rows().first(), QByteArray("R.G"));
    TScreenText& Screen = *Form->Memo1;
    ASSERT_TRUE(WaitUntil([&] {
        const QImage Painted = PaintedScreen(Screen);
        return Painted.pixel(InImage(Painted, Screen.CellRect(0, 0)).topLeft()) == qRgb(0xCD, 0, 0);
    }));
    const QImage Painted = PaintedScreen(Screen);
    // Plain text keeps the navy; the reversed green cell has green behind its character.
    EXPECT_EQ(Painted.pixel(InImage(Painted, Screen.CellRect(0, 1)).topLeft()), ScreenBackground);
    EXPECT_EQ(Painted.pixel(InImage(Painted, Screen.CellRect(0, 2)).topLeft()), qRgb(0, 255, 0));
    Start();
    EXPECT_TRUE(Form->Memo1->TextOptions().AnsiColours);
    EXPECT_TRUE(Form->mnuAnsiColours->isChecked());
}

} // namespace
