// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The renderer: bytes to screen lines in ASCII and HEX, the caret, FAST, and the column state
// shared by the block path and the single-byte path; every byte value as painted.
#include "console/main.h"
#include "support/TestSupport.h"
#include "ui/MessageBoxes.h"
#include "screen/ScreenText.h"
#include "support/ScreenImage.h"

#include <QAction>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

QByteArray Padded(const QByteArray& Text)
{
    return Text + QByteArray(LineWidth - Text.size(), ' ');
}

class ScreenTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Folder.isValid());
        TBoxes Consenting;
        Consenting.Message = [](const TShownBox&) { return true; };
        Form = new TTermForm(ServicesIn(Folder, Consenting));
    }
    void TearDown() override
    {
        delete Form;
    }
    void SetMode(char Mode)
    {
        Form->Session->SetMode(Mode == 'A' ? TDisplayMode::Ascii
                               : Mode == 'H' ? TDisplayMode::Hex : TDisplayMode::Fast);
    }
    void Feed(const QByteArray& Bytes, bool ByteByByte)
    {
        if (!ByteByByte) {
            Form->DisplayBlock(Bytes);
            return;
        }
        for (const char Byte : Bytes)
            Form->DisplayChar(static_cast<uint8_t>(Byte));
    }
    QList<QByteArray> Lines() const
    {
        QList<QByteArray> All;
        for (int I = 0; I < Form->Memo1->Model().LineCount(); ++I)
            All.append(Form->Memo1->Model().Line(I));
        return All;
    }

    QTemporaryDir Folder;
    QPointer<TTermForm> Form;
};

// The window draws in the session's mode, through both paths, with its screen model's CursorColumn
// and HexGap; the rules themselves are screen_model_test.
struct TModeCase {
    const char* Name;
    char Mode;
    bool ByteByByte;
    QByteArray Line;
    int CaretColumn;
    int Column;
    int Gap;
};

void PrintTo(const TModeCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

const TModeCase ModeCases[] = {
    {"AsciiBlock", 'A', false, "ab", 2, 3, 0},
    {"AsciiBytes", 'A', true, "ab", 2, 3, 0},
    {"HexBlock", 'H', false, "61 62" + QByteArray(47, ' ') + "ab", 55, 3, 0},
    {"HexBytes", 'H', true, "61 62" + QByteArray(47, ' ') + "ab", 54, 3, 0},
};

class ModeTest : public ScreenTest, public testing::WithParamInterface<TModeCase> {};

TEST_P(ModeTest, MenuModeChoosesTheLayout)
{
    const TModeCase& Case = GetParam();
    SetMode(Case.Mode);
    Feed("ab", Case.ByteByByte);
    EXPECT_EQ(Lines(), QList<QByteArray>{Padded(Case.Line)});
    EXPECT_EQ(Form->Memo1->Model().CaretColumn(), Case.CaretColumn);
    EXPECT_EQ(Form->Memo1->Model().CursorColumn, Case.Column);
    EXPECT_EQ(Form->Memo1->Model().HexGap, Case.Gap);
}

INSTANTIATE_TEST_SUITE_P(Cases, ModeTest, testing::ValuesIn(ModeCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(ScreenTest, FastLeavesScreenAndColumnStateAlone)
{
    SetMode('A');
    Form->DisplayBlock("abc");
    SetMode('F');
    Form->DisplayBlock("more\r\n");
    Form->DisplayChar('z');
    Form->DisplayChar(10);
    EXPECT_EQ(Lines(), QList<QByteArray>{Padded("abc")});
    EXPECT_EQ(Form->Memo1->Model().CursorColumn, 4);
    EXPECT_EQ(Form->Memo1->Model().HexGap, 0);
}

TEST_F(ScreenTest, HexToAsciiMidLineStartsTextAtColumnOneOfANewLine)
{
    SetMode('H');
    Form->mnuHexClick(nullptr);
    Form->DisplayBlock("0123456789");
    ASSERT_EQ(Form->Memo1->Model().HexGap, 1);
    Form->mnuAsciiClick(nullptr);
    Form->DisplayBlock("ok");
    const QList<QByteArray> All = Lines();
    ASSERT_EQ(All.size(), 2);
    EXPECT_TRUE(All[0].startsWith("30 31 32"));
    EXPECT_EQ(All[1], Padded("ok"));
    EXPECT_EQ(Form->Memo1->Model().HexGap, 0);
}

class AfterClearTest : public ScreenTest,
                       public testing::WithParamInterface<std::tuple<char, bool>> {};

TEST_P(AfterClearTest, FirstByteStartsTheFirstLineAtColumnOne)
{
    const auto [Mode, ByteByByte] = GetParam();
    SetMode(Mode);
    Feed("0123456789ABCDEF0123456789", false);
    Form->Czyekran1Click(nullptr);
    EXPECT_EQ(Form->Memo1->Model().LineCount(), 0);
    Feed("K", ByteByByte);
    ASSERT_EQ(Form->Memo1->Model().LineCount(), 1);
    const QByteArray Line = Form->Memo1->Model().Line(0);
    if (Mode == 'A')
        EXPECT_EQ(Line, Padded("K"));
    else
        EXPECT_EQ(Line, Padded("4B" + QByteArray(50, ' ') + "K"));
    EXPECT_EQ(Form->Memo1->Model().CursorColumn, 2);
    EXPECT_EQ(Form->Memo1->Model().HexGap, 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, AfterClearTest,
                         testing::Combine(testing::Values('A', 'H'), testing::Bool()));

// Every byte value 0x00 to 0xFF received in one block, as the screen shows it: in ASCII the line
// breaks aside (they move the column rather than stand in it), in HEX all of them.
class EveryByteTest : public ScreenTest, public testing::WithParamInterface<char> {};

TEST_P(EveryByteTest, EveryCellIsPaintedInItsColumnAndCopiedAsIt)
{
    SetMode(GetParam());
    QByteArray All;
    for (int B = 0; B < 256; ++B)
        if (GetParam() == 'H' || (B != 10 && B != 13))
            All.append(char(B));
    Form->DisplayBlock(All);
    Form->show();
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form));
    TScreenText& Screen = *Form->Memo1;
    const bool Hex = GetParam() == 'H';
    for (int Line = 0; Line < Screen.Model().LineCount(); ++Line) {
        // No caret in the way of the cells (a click gives the screen the focus again).
        Screen.clearFocus();
        ASSERT_FALSE(Screen.hasFocus());
        PlaceCaret(&Screen, Line, 1);
        // The last drag's selection is dropped as a click drops it.
        Screen.Model().Select(Screen.Model().Caret(), Screen.Model().Caret());
        SettleScreen(Screen);
        ExpectEveryCellInItsColumn(Screen, Line);
        // The characters: columns 1 to 64 of a text line, 53 to 69 of a hex line.
        const int First = Hex ? 52 : 0;
        const int Last = Hex ? 68 : MaxAsciiColumn - 1;
        ExpectDragCopiesColumns(Screen, Line, First, Last);
        ExpectDragCopiesColumns(Screen, Line, First + 3, Last - 5);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, EveryByteTest, testing::Values('A', 'H'),
                         [](const auto& Info) { return std::string(Info.param == 'A' ? "Ascii" : "Hex"); });

} // namespace
