// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Copy and paste on the screen: Shift+Insert, Ctrl+Shift+V and a middle click send the clipboard
// as typed keys would, line breaks as the Enter key's 13, after a question for more than a line
// or a few kilobytes; Ctrl+Shift+C copies and sends nothing; a double click takes a word and a
// triple click a row.
#include "console/main.h"
#include "screen/ScreenText.h"
#include "session/Transmitter.h"
#include "support/Answers.h"
#include "support/TestSupport.h"
#include "support/WindowGlobals.h"
#include "ui/MessageBoxes.h"

#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <atomic>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <poll.h>
#include <thread>

namespace {

// Presses real keys and mouse buttons on the terminal screen and reads at the master side of a pty
// what the port sent. The clipboard text passes the question, which Said records and answers, then
// goes through the transmitter to the port. SetUp keeps an order: Com1 is mapped before the window
// is built, the window is active before the screen gets the focus, and the port is opened last.
// Tests for unwanted output type a 'z' afterwards, so whatever was sent by mistake comes out ahead
// of it.
class PasteTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Folder.isValid());
        ASSERT_TRUE(MapCom1(SettingsIn(Folder), Pty.SlavePath()));
        Form = new TTermForm(ServicesIn(Folder, Said.Services()));
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form));
        Form->Memo1->setFocus();
        Form->sbOpen->click();
        ASSERT_TRUE(Form->Comm1->IsOpen());
    }
    void TearDown() override
    {
        delete Form;
    }
    // What went out before a 'z' typed on the screen afterwards.
    QByteArray SentUpToMarker(qsizetype Expected)
    {
        // The key goes out behind everything sent before it. With Expected 0 one byte is read: "z"
        // if nothing was sent, and the stray byte itself if something was.
        QTest::keyClick(Form->Memo1, Qt::Key_Z);
        return Pty.Receive(int(Expected) + 1);
    }
    QWidget* View() const { return Form->Memo1->viewport(); }
    // Viewport coordinates, so the point is meant for events sent to View().
    QPoint CellCentre(int Line, int Column) const { return Form->Memo1->CellRect(Line, Column).center(); }

    TPty Pty;
    QTemporaryDir Folder;
    QPointer<TTermForm> Form;
    TAnswers Said;
};

// Mode tells which of the two clipboards the gesture takes its text from, Paste performs the
// gesture.
struct TPasteCase {
    const char* Name;
    QClipboard::Mode Mode;
    std::function<void(TTermForm*)> Paste;
};

// GoogleTest finds this by its name and prints the case's name instead of the raw bytes of the
// struct.
void PrintTo(const TPasteCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class PasteWay : public PasteTest, public testing::WithParamInterface<TPasteCase> {};

TEST_P(PasteWay, SendsTheTextAsTypedWithEveryLineBreakAsEnter)
{
    // The middle click's source is asked of the screen, since a platform may have no separate
    // selection.
    const QClipboard::Mode Mode = GetParam().Mode == QClipboard::Selection ? TScreenText::MiddleClickMode()
                                                                           : QClipboard::Clipboard;
    QApplication::clipboard()->setText(QStringLiteral("ATZ\r\nŁódź\nend\r"), Mode);
    // Where the selection is separate, the ordinary clipboard gets other text, so a middle click
    // reading the wrong one would send "the clipboard" and fail.
    if (Mode != QClipboard::Clipboard)
        QApplication::clipboard()->setText(QStringLiteral("the clipboard"), QClipboard::Clipboard);
    GetParam().Paste(Form);
    // The letters Ł, ó and ź are one Windows-1250 byte each. CR LF, LF and CR each turn into a
    // single 13, giving 4 + 5 + 4 = 13 bytes in 3 rows, the numbers in the question. The d is
    // written \x64 because a plain d after \xF3 would be taken as another hex digit.
    const QByteArray Expected("ATZ\r\xA3\xF3\x64\x9F\rend\r");
    EXPECT_EQ(SentUpToMarker(Expected.size()), Expected + "z");
    EXPECT_EQ(Said.Questions, QStringList{QStringLiteral("Wysłać 3 wierszy (13 bajtów)?")});
}

INSTANTIATE_TEST_SUITE_P(
    Ways, PasteWay,
    testing::Values(TPasteCase{"ShiftInsert", QClipboard::Clipboard,
                               [](TTermForm* F) { QTest::keyClick(F->Memo1, Qt::Key_Insert, Qt::ShiftModifier); }},
                    TPasteCase{"CtrlShiftV", QClipboard::Clipboard,
                               [](TTermForm* F) {
                                   QTest::keyClick(F->Memo1, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
                               }},
                    TPasteCase{"MiddleClick", QClipboard::Selection,
                               [](TTermForm* F) {
                                   // Mouse events of a scroll area belong to its viewport, unlike
                                   // the keys above, which go to the screen itself.
                                   QTest::mouseClick(F->Memo1->viewport(), Qt::MiddleButton, {}, QPoint(20, 20));
                               }}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(PasteTest, OneShortLineGoesWithoutAQuestion)
{
    // The break at the end does not count as a second line, so no question comes, yet it is still
    // sent as Enter: 5 bytes.
    QApplication::clipboard()->setText(QStringLiteral("AT&F\n"));
    QTest::keyClick(Form->Memo1, Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(SentUpToMarker(5), QByteArray("AT&F\rz"));
    EXPECT_TRUE(Said.Questions.isEmpty());
}

TEST_F(PasteTest, NoRefusesManyLinesOrMoreThan4KBAndSendsNothing)
{
    // Every question is now answered with No. The first two pastes ask and are dropped. The third
    // has exactly 4096 bytes, which is still within the limit, so it goes out unasked.
    Said.Answer = false;
    QApplication::clipboard()->setText(QStringLiteral("a\nb"));
    QTest::keyClick(Form->Memo1, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::clipboard()->setText(QString(4097, QLatin1Char('x')));
    QTest::keyClick(Form->Memo1, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::clipboard()->setText(QString(4096, QLatin1Char('y')));
    QTest::keyClick(Form->Memo1, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Said.Questions, (QStringList{QStringLiteral("Wysłać 2 wierszy (3 bajtów)?"),
                                      QStringLiteral("Wysłać 1 wierszy (4097 bajtów)?")}));
    // Any byte of the refused pastes would stand in front of the y's and push the marker out of
    // what is read.
    EXPECT_EQ(SentUpToMarker(4096), QByteArray(4096, 'y') + "z");
}

// A paste larger than the port's output queue goes out whole as the far end reads it.
TEST_F(PasteTest, APasteLargerThanTheOutputQueueArrivesWhole)
{
    QString Text;
    for (int N = 0; Text.size() < 300 * 1024; ++N)
        Text += QStringLiteral("line %1 of the paste\n").arg(N);
    // The text is plain ASCII, so each character is one byte, and swapping the line breaks keeps
    // the length.
    const QByteArray Expected = Text.toLatin1().replace('\n', '\r');
    // Guards the test itself: a paste that fitted into the queue at once would prove nothing about
    // refilling it.
    ASSERT_GT(Expected.size(), Form->Comm1->OutputRoom());
    QApplication::clipboard()->setText(Text);
    QTest::keyClick(Form->Memo1, Qt::Key_Insert, Qt::ShiftModifier);
    // Reading at the master is what makes room for the rest, so the paste and this call have to go
    // on side by side.
    EXPECT_EQ(Pty.Receive(int(Expected.size()), 60000), Expected);
    // The transmitter counts a paste as a running macro, and it has to finish once the last byte
    // is out.
    EXPECT_TRUE(WaitUntil([this] { return !Form->Transmitter->MacroRunning(); }));
    EXPECT_EQ(Said.Beeps, 0);
}

TEST_F(PasteTest, APasteOnAClosedPortBeepsAndSendsNothing)
{
    // SetUp left the port open, so this click closes it.
    Form->sbOpen->click();
    ASSERT_FALSE(Form->Comm1->IsOpen());
    QApplication::clipboard()->setText(QStringLiteral("ATZ"));
    QTest::keyClick(Form->Memo1, Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(Said.Beeps, 1);
}

TEST_F(PasteTest, CtrlShiftCCopiesTheSelectionAndSendsNothing)
{
    Form->Memo1->Model().Append("hello world");
    // The end is exclusive: characters 6 to 10 of "hello world" are "world".
    Form->Memo1->Model().Select(6, 11);
    QApplication::clipboard()->clear();
    QTest::keyClick(Form->Memo1, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(WaitUntil([] { return QApplication::clipboard()->text() == QStringLiteral("world"); }));
    // As a typed key, Ctrl+C would have sent a control byte, which would come out ahead of the
    // marker.
    EXPECT_EQ(SentUpToMarker(0), QByteArray("z"));
}

TEST_F(PasteTest, ADoubleClickTakesAWordAndATripleClickTheRow)
{
    Form->Memo1->Model().Append("AT+CSQ OK /dev/ttyUSB0");
    // The cell positions used below are taken once the appended row has been drawn.
    ASSERT_TRUE(WaitUntil([this] { return !Form->Memo1->FramePending(); }));
    // Column 13 is the v of "/dev/ttyUSB0", which begins at column 10. The word reaches from blank
    // to blank, slashes included.
    const QPoint Word = CellCentre(0, 13);
    QTest::mouseDClick(View(), Qt::LeftButton, {}, Word);
    EXPECT_EQ(Form->Memo1->Model().SelectedText(), QStringLiteral("/dev/ttyUSB0"));
    // A press at the same spot right after a double click counts as the third click, so no pause
    // may come between the two.
    QTest::mouseClick(View(), Qt::LeftButton, {}, Word);
    EXPECT_EQ(Form->Memo1->Model().SelectedText(), QStringLiteral("AT+CSQ OK /dev/ttyUSB0"));
    // Selecting also fills the selection clipboard, but not every platform has one.
    if (QApplication::clipboard()->supportsSelection())
        EXPECT_TRUE(WaitUntil([] {
            return QApplication::clipboard()->text(QClipboard::Selection) == QStringLiteral("AT+CSQ OK /dev/ttyUSB0");
        }));
    EXPECT_EQ(SentUpToMarker(0), QByteArray("z"));
}

} // namespace
