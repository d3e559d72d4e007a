// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The send field: a line goes out whole with its ending on Enter, through the macro codes when
// they are on; the history survives a restart and is private or absent; lines pasted into the
// field go out one by one after a question, with the pause between them.
#include "console/SendField.h"
#include "console/main.h"
#include "screen/ScreenText.h"
#include "session/Transmitter.h"
#include "support/Answers.h"
#include "support/TestSupport.h"
#include "support/WindowGlobals.h"
#include "ui/ErrorBox.h"
#include "ui/MessageBoxes.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tuple>

namespace {

// Drives the send field of a real main window and checks the bytes that reach the other end of a
// pseudo-terminal. SetUp maps Com1 to the terminal in the settings file of a temporary folder; a
// test then adds its keys with Options, builds the window and opens the port with Start, and types
// with Type and Key. Options has to come before Start, because the window reads the file when it
// starts. Said answers questions and records them along with errors and beeps. The folder outlives
// the window, so a second Start acts as a restart with the same settings and history.
class SendFieldTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Folder.isValid());
        ASSERT_TRUE(MapCom1(SettingsIn(Folder), Pty.SlavePath()));
    }
    void TearDown() override
    {
        // The window goes here, while Pty, Folder and Said are still alive; they are destroyed
        // with the fixture, after TearDown. Deleting a null Form does nothing, so a test that
        // stopped before Start is fine too.
        delete Form;
    }
    // Options as the settings file holds them when the window starts.
    void Options(const QByteArray& Lines)
    {
        QFile Ini(SettingsIn(Folder));
        ASSERT_TRUE(Ini.open(QIODevice::Append));
        // Adds its own section header, so one call per test holds all the keys. The file is closed
        // when Ini leaves scope, and the text is on disk before Start reads it.
        Ini.write("[Opcje]\n" + Lines);
    }
    // A window with its port open and the field shown and focused.
    void Start()
    {
        // On a second call the old window must be gone before the new one opens the same port and
        // reads the settings and history it left.
        delete Form;
        Form = new TTermForm(ServicesIn(Folder, Said.Services()));
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form));
        Form->sbOpen->click();
        ASSERT_TRUE(Form->Comm1->IsOpen());
        // Shown from the settings, the field waits for a click; the command focuses it.
        if (Form->SendField->isHidden())
            Form->mnuSendField->trigger();
        else
            Form->SendField->setFocus();
        ASSERT_TRUE(Form->SendField->isVisible());
        ASSERT_TRUE(Form->mnuSendField->isChecked());
        ASSERT_TRUE(WaitUntil([this] { return Form->SendField->hasFocus(); }));
    }
    void Type(const QString& Text)
    {
        // keyClick takes a plain char, so ASCII goes as real key clicks; other letters, such as ż
        // (U+017C), go as a key event that carries the text without a key code.
        for (const QChar Char : Text)
            if (Char.unicode() < 128)
                QTest::keyClick(Form->SendField, char(Char.unicode()));
            else
                QTest::sendKeyEvent(QTest::Click, Form->SendField, Qt::Key_unknown, QString(Char), Qt::NoModifier);
    }
    void Key(Qt::Key Key, Qt::KeyboardModifiers Mods = Qt::NoModifier) { QTest::keyClick(Form->SendField, Key, Mods); }
    // Escape hands the focus to the screen, whose typed 'z' marks the end of what went out.
    QByteArray SentUpToMarker(const QByteArray& Expected)
    {
        Key(Qt::Key_Escape);
        EXPECT_TRUE(Form->Memo1->hasFocus());
        QTest::keyClick(Form->Memo1, Qt::Key_Z);
        // Reads one byte more than expected. A stray byte pushes the marker out of the result and
        // a missing one makes it come too early, so either breaks the comparison. With nothing
        // expected, a single 'z' shows that nothing went out before it.
        return Pty.Receive(int(Expected.size()) + 1);
    }
    QString HistoryPath() const { return Folder.filePath(QStringLiteral("varkolen.history")); }

    TPty Pty;
    QTemporaryDir Folder;
    // Becomes null by itself when the window is destroyed, so Start and TearDown cannot delete the
    // same window twice.
    QPointer<TTermForm> Form;
    TAnswers Said;
};

// The ending (0 to 3) x the macro codes on or off x Shift+Enter.
class LineTest : public SendFieldTest, public testing::WithParamInterface<std::tuple<int, bool, bool>> {};

TEST_P(LineTest, EnterSendsTheLineWithItsEndingAndTypingSendsNothing)
{
    const auto [Ending, Codes, Shift] = GetParam();
    Options("PoleNadawania=1\nKoniecWiersza=" + QByteArray::number(Ending) + "\nKodyXX=" + (Codes ? "1" : "0") + "\n");
    Start();
    // Holds both forms of a code: with codes on, &F is cut short by the next & and gives 0x0F, and
    // &41 gives 'A'. With codes off the same characters go out as typed. The letter ż becomes the
    // single byte 0xBF either way.
    Type(QStringLiteral("AT&F&41ż"));
    Key(Qt::Key_Return, Shift ? Qt::ShiftModifier : Qt::NoModifier);
    const QByteArray Endings[4] = {"", "\r", "\n", "\r\n"};
    // The literal is split after \x0F because the compiler would otherwise read the following A as
    // one more hex digit. Shift+Enter sends the line without its ending, whatever KoniecWiersza
    // says.
    const QByteArray Expected = QByteArray(Codes ? "AT\x0F" "A\xBF" : "AT&F&41\xBF") + (Shift ? QByteArray() : Endings[Ending]);
    EXPECT_EQ(SentUpToMarker(Expected), Expected + "z");
    EXPECT_EQ(Form->SendField->text(), QString());
    EXPECT_TRUE(Said.Questions.isEmpty());
}

// Test names must be unique and made of letters and digits: ending 3 with codes on and plain Enter
// becomes CRLFCodesEnter.
std::string LineCaseName(const testing::TestParamInfo<std::tuple<int, bool, bool>>& Info)
{
    const char* const Names[4] = {"Brak", "CR", "LF", "CRLF"};
    return std::string(Names[std::get<0>(Info.param)]) + (std::get<1>(Info.param) ? "Codes" : "Plain") +
           (std::get<2>(Info.param) ? "ShiftEnter" : "Enter");
}

// Range leaves out its upper end, so the endings are 0, 1, 2 and 3, and the suite has 4 x 2 x 2 =
// 16 cases.
INSTANTIATE_TEST_SUITE_P(Endings, LineTest, testing::Combine(testing::Range(0, 4), testing::Bool(), testing::Bool()),
                         LineCaseName);

TEST_F(SendFieldTest, TheCommandsComeAfterTheItemsThereBefore)
{
    Start();
    const QList<QAction*> Varkolen = Form->Varkolen1->actions();
    ASSERT_GE(Varkolen.size(), 2);
    // After the items there before (other new commands may stand between).
    EXPECT_GT(Varkolen.indexOf(Form->N7), Varkolen.indexOf(Form->mnuTimes));
    // indexOf gives -1 for an action that is not in the menu, so the comparison above already
    // fails if N7 is missing.
    EXPECT_EQ(Varkolen.indexOf(Form->mnuSendField), Varkolen.indexOf(Form->N7) + 1);
    EXPECT_EQ(Form->mnuSendField->text(), QStringLiteral("Pole &nadawania"));
    EXPECT_EQ(Form->mnuSendField->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
    const QList<QAction*> Line = Form->Poczenie1->actions();
    EXPECT_EQ(Line.mid(Line.indexOf(Form->mnuEcho) + 1, 5),
              (QList<QAction*>{Form->N8, Form->mnuLineEnd->menuAction(), Form->mnuCodes, Form->mnuNoHistory,
                               Form->mnuLinePause}));
    QStringList Endings;
    for (QAction* Item : Form->mnuLineEnd->actions())
        Endings.append(Item->text());
    EXPECT_EQ(Endings, (QStringList{QStringLiteral("Brak"), QStringLiteral("CR"), QStringLiteral("LF"),
                                    QStringLiteral("CR+LF")}));
    EXPECT_EQ(Form->mnuCodes->text(), QStringLiteral("Kody &XX"));

    // Ctrl+Shift+L hides the field and gives the screen its keys back; the choice is kept.
    QTest::keyClick(Form->SendField, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(Form->SendField->isHidden());
    EXPECT_FALSE(Form->mnuSendField->isChecked());
    EXPECT_TRUE(Form->Memo1->hasFocus());
    // The index of the item is the number stored in KoniecWiersza: item 2 is LF and is saved as 2.
    Form->LineEndItems[2]->trigger();
    Form->mnuCodes->trigger();
    QFile Ini(SettingsIn(Folder));
    ASSERT_TRUE(Ini.open(QIODevice::ReadOnly));
    // The window is still open here, so the commands must write their keys at once and not wait
    // for the window to close.
    const QByteArray Stored = Ini.readAll();
    EXPECT_TRUE(Stored.contains("PoleNadawania=0\n")) << Stored.constData();
    EXPECT_TRUE(Stored.contains("KoniecWiersza=2\n"));
    EXPECT_TRUE(Stored.contains("KodyXX=1\n"));
    Start();
    EXPECT_TRUE(Form->LineEndItems[2]->isChecked());
    EXPECT_TRUE(Form->mnuCodes->isChecked());
}

// Hand-edited values out of range give the defaults.
TEST_F(SendFieldTest, ValuesOutOfRangeGiveTheDefaults)
{
    // Endings run from 0 to 3, so 7 falls back to 1, which is CR; a negative pause becomes no
    // pause.
    Options("PoleNadawania=1\nKoniecWiersza=7\nPauzaWierszy=-5\n");
    Start();
    EXPECT_TRUE(Form->LineEndItems[1]->isChecked());
    EXPECT_EQ(Form->Session->SendOptions()->LinePauseMs(), 0);
}

TEST_F(SendFieldTest, WithoutTheKeysALineEndsInCrAndCodesAreOff)
{
    Options("PoleNadawania=1\n");
    Start();
    EXPECT_TRUE(Form->LineEndItems[1]->isChecked());
    EXPECT_FALSE(Form->mnuCodes->isChecked());
    // With codes on, &C1 would be one byte; here its three characters must arrive unchanged.
    Type(QStringLiteral("AT&C1"));
    Key(Qt::Key_Return);
    EXPECT_EQ(SentUpToMarker("AT&C1\r"), QByteArray("AT&C1\rz"));
}

TEST_F(SendFieldTest, APauseInALineWithCodesHoldsTheRestAndEchoShowsIt)
{
    Options("PoleNadawania=1\nKodyXX=1\nEcho=1\n");
    Start();
    int Ticks = 0;
    // Counting the timer's ticks shows that the pause took place without measuring time, which
    // would depend on the load of the machine.
    QObject::connect(Form->Transmitter->PauseTimer(), &QTimer::timeout, [&] { ++Ticks; });
    // The code ~1 stands between the two halves: AB goes out, the timer holds the line, then CD
    // and the ending follow. Neither the port nor the echo shows the code itself.
    Type(QStringLiteral("AB~1CD"));
    Key(Qt::Key_Return);
    EXPECT_EQ(Pty.Receive(5), QByteArray("ABCD\r"));
    EXPECT_GE(Ticks, 2);
    EXPECT_TRUE(Form->Memo1->Model().Line(0).startsWith("ABCD"));
}

TEST_F(SendFieldTest, ALineOnAClosedPortBeepsAndStaysInTheField)
{
    Options("PoleNadawania=1\n");
    Start();
    // The same button closes a port that Start has opened.
    Form->sbOpen->click();
    ASSERT_FALSE(Form->Comm1->IsOpen());
    Type(QStringLiteral("ATZ"));
    Key(Qt::Key_Return);
    EXPECT_EQ(Said.Beeps, 1);
    // A refused line is neither cleared nor put in the history, so the user can open the port and
    // press Enter again.
    EXPECT_EQ(Form->SendField->text(), QStringLiteral("ATZ"));
    EXPECT_FALSE(QFile::exists(HistoryPath()));
}

TEST_F(SendFieldTest, HistorySurvivesARestartAndUpFindsTheLinesThatStartAsTyped)
{
    Options("PoleNadawania=1\n");
    Start();
    for (const QString& Line : {QStringLiteral("AT+CSQ"), QStringLiteral("ATI"), QStringLiteral("AT+CREG?")}) {
        Type(Line);
        Key(Qt::Key_Return);
    }
    // 7 + 4 + 9 = 20 bytes, counting the CR after each line.
    EXPECT_EQ(Pty.Receive(20), QByteArray("AT+CSQ\rATI\rAT+CREG?\r"));
    struct stat St{};
    ASSERT_EQ(stat(QFile::encodeName(HistoryPath()).constData(), &St), 0);
    // The mask keeps the special bits as well as the permissions, so the file must be readable and
    // writable by its owner and nothing more.
    EXPECT_EQ(St.st_mode & 07777, mode_t(0600));

    Start();
    // The typed text acts as a filter: ATI does not start with AT+C and is skipped. Up goes from
    // the newest match to the oldest and stays there; Down comes back and ends at the text as
    // typed.
    Type(QStringLiteral("AT+C"));
    const auto Shown = [this] { return Form->SendField->text(); };
    Key(Qt::Key_Up);
    EXPECT_EQ(Shown(), QStringLiteral("AT+CREG?"));
    Key(Qt::Key_Up);
    EXPECT_EQ(Shown(), QStringLiteral("AT+CSQ"));
    Key(Qt::Key_Up);
    EXPECT_EQ(Shown(), QStringLiteral("AT+CSQ"));
    Key(Qt::Key_Down);
    EXPECT_EQ(Shown(), QStringLiteral("AT+CREG?"));
    Key(Qt::Key_Down);
    EXPECT_EQ(Shown(), QStringLiteral("AT+C"));
    // A line taken from the history goes out as it shows, and the walk starts again from it.
    Form->SendField->clear();
    // An empty field matches any line, so two steps back from AT+CREG? reach ATI.
    Key(Qt::Key_Up);
    Key(Qt::Key_Up);
    EXPECT_EQ(Shown(), QStringLiteral("ATI"));
    Key(Qt::Key_Return);
    EXPECT_EQ(Pty.Receive(4), QByteArray("ATI\r"));
    Key(Qt::Key_Up);
    EXPECT_EQ(Shown(), QStringLiteral("ATI"));
    EXPECT_TRUE(Said.Errors.isEmpty());
}

TEST_F(SendFieldTest, NoHistoryDeletesTheFileAndKeepsNone)
{
    Options("PoleNadawania=1\n");
    Start();
    Type(QStringLiteral("login"));
    Key(Qt::Key_Return);
    // The file has to exist first, or its absence after the command would prove nothing.
    ASSERT_TRUE(WaitUntil([this] { return QFile::exists(HistoryPath()); }));
    Form->mnuNoHistory->trigger();
    EXPECT_TRUE(Form->mnuNoHistory->isChecked());
    EXPECT_FALSE(QFile::exists(HistoryPath()));
    Type(QStringLiteral("password"));
    Key(Qt::Key_Return);
    // 6 + 9 = 15 bytes: without a history the lines are still sent.
    EXPECT_EQ(Pty.Receive(15), QByteArray("login\rpassword\r"));
    EXPECT_FALSE(QFile::exists(HistoryPath()));
    // The lines held in memory must be gone too, including login, which was sent before the
    // command.
    Key(Qt::Key_Up);
    EXPECT_EQ(Form->SendField->text(), QString());

    Start();
    EXPECT_TRUE(Form->mnuNoHistory->isChecked());
    Key(Qt::Key_Up);
    EXPECT_EQ(Form->SendField->text(), QString());
    EXPECT_FALSE(QFile::exists(HistoryPath()));
}

TEST_F(SendFieldTest, LinesPastedIntoTheFieldAskFirstThenGoOneByOneWithTheEndingAndThePause)
{
    Options("PoleNadawania=1\nKoniecWiersza=3\nPauzaWierszy=100\n");
    Start();
    int Ticks = 0;
    QObject::connect(Form->Transmitter->PauseTimer(), &QTimer::timeout, [&] { ++Ticks; });
    QApplication::clipboard()->setText(QStringLiteral("one\r\ntwo\nthree\n"));
    Key(Qt::Key_V, Qt::ControlModifier);
    // The bytes are counted with the chosen CR+LF, not with the breaks in the clipboard: 5 + 5 + 7
    // = 17, where the clipboard holds 15. The last break ends the third line and does not begin an
    // empty fourth.
    EXPECT_EQ(Said.Questions, QStringList{QStringLiteral("Wysłać 3 wierszy (17 bajtów)?")});
    EXPECT_EQ(Pty.Receive(17), QByteArray("one\r\ntwo\r\nthree\r\n"));
    // Two pauses of 100 ms: two ticks of the transmitter's timer each.
    EXPECT_GE(Ticks, 4);
    EXPECT_EQ(Form->SendField->text(), QString());
    // The last byte can arrive before the transmitter has marked its run as finished, hence the
    // wait.
    EXPECT_TRUE(WaitUntil([this] { return !Form->Transmitter->MacroRunning(); }));
}

TEST_F(SendFieldTest, LinesPastedAndRefusedSendNothingAndOneLineGoesIntoTheField)
{
    Options("PoleNadawania=1\n");
    Start();
    Said.Answer = false;
    QApplication::clipboard()->setText(QStringLiteral("reboot\nnow"));
    Key(Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(Said.Questions.size(), 1);
    QApplication::clipboard()->setText(QStringLiteral("ATD123\n"));
    Key(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    // The count stays at 1: a single line with a break at its end is not asked about. It loses the
    // break and waits in the field for Enter.
    EXPECT_EQ(Said.Questions.size(), 1);
    EXPECT_EQ(Form->SendField->text(), QStringLiteral("ATD123"));
    EXPECT_EQ(SentUpToMarker(""), QByteArray("z"));
}

} // namespace
