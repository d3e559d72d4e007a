// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The scrollback while a line keeps sending: a selection and a view scrolled back hold, the find
// bar, and the column of times of arrival.
#include "console/main.h"
#include "screen/FindBar.h"
#include "screen/ScreenText.h"
#include "storage/IniFile.h"
#include "support/ScreenImage.h"
#include "support/TestSupport.h"
#include "support/WindowGlobals.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class ScrollbackTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Folder.isValid());
        LogPath = Folder.filePath(QStringLiteral("odbiór.log"));
        OtherInstanceRunning = 0;
    }
    void TearDown() override { delete Form; }
    void Start(const QByteArray& Options = "Varkolen=ASCII\n")
    {
        QFile Ini(SettingsIn(Folder));
        ASSERT_TRUE(Ini.open(QIODevice::WriteOnly));
        Ini.write("[Porty]\nCom1=" + QFile::encodeName(Pty.SlavePath()) + "\n[Opcje]\n" + Options);
        Ini.close();
        Form = new TTermForm(ServicesIn(Folder, NoMessageBoxes()));
        Form->show();
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form));
        Form->btOpenClick(Form->sbOpen);
        ASSERT_TRUE(Form->Comm1->IsOpen());
    }
    TScreenText& Screen() { return *Form->Memo1; }
    TScreen& Model() { return Form->Memo1->Model(); }
    // Waits until Count more rows have come.
    void RowsArrive(int Count)
    {
        const int Until = Model().LineCount() + Count;
        ASSERT_TRUE(WaitUntil([&] { return Model().LineCount() >= Until; }, 30000));
    }

    TPty Pty;
    QTemporaryDir Folder;
    QString LogPath;
    QPointer<TTermForm> Form;
};

TEST_F(ScrollbackTest, SelectionMadeDuringTheFlowSurvivesAndCopiesWhatItCovered)
{
    Start();
    auto Sender = std::make_unique<TSteadySender>(Pty.Master());
    RowsArrive(40);
    SettleScreen(Screen());
    const int Top = Screen().TopLine();
    const int Line = Top + 3;
    DragOver(Screen(), Screen().CellRect(Line, 5).topLeft() + QPoint(1, 1),
             Screen().CellRect(Line + 2, 20).bottomRight() - QPoint(1, 1));
    const QString Selected = Model().SelectedText();
    // The stream has no line ends: its rows run on into each other, and so does the copy.
    ASSERT_EQ(Selected.size(), MaxAsciiColumn - 5 + MaxAsciiColumn + 21);
    // At a few bytes a millisecond, 100 rows are two seconds and more.
    RowsArrive(100);
    SettleScreen(Screen());
    EXPECT_EQ(Screen().TopLine(), Top);
    EXPECT_EQ(Model().SelectedText(), Selected);
    QApplication::clipboard()->clear();
    QTest::keyClick(&Screen(), Qt::Key_Insert, Qt::ControlModifier);
    ExpectClipboard(Selected);
    // What it covered is the stream's bytes, one piece running on over the row ends.
    EXPECT_TRUE(StreamPiece(Selected.toLatin1())) << Selected.toStdString();
    // A click drops it, and the view follows the newest row again.
    QTest::mouseClick(Screen().viewport(), Qt::LeftButton, {}, Screen().CellRect(Line, 1).center());
    RowsArrive(2);
    // A steady line adds rows between frames: the view is at the bottom as of its last frame.
    Sender.reset();
    EXPECT_TRUE(WaitUntil([&] { return !Screen().FramePending() && Screen().AtBottom(); }));
}

TEST_F(ScrollbackTest, ViewScrolledBackStaysOnItsRowsAndFollowsAfterCtrlEnd)
{
    Start();
    auto Sender = std::make_unique<TSteadySender>(Pty.Master());
    RowsArrive(60);
    QScrollBar* Bar = Screen().verticalScrollBar();
    ASSERT_TRUE(WaitUntil([&] { return Bar->maximum() > 30; }));
    Bar->setValue(10);
    const QByteArray Shown = Model().Line(10);
    RowsArrive(60);
    SettleScreen(Screen());
    EXPECT_EQ(Screen().TopLine(), 10);
    EXPECT_EQ(Model().Line(Screen().TopLine()), Shown);
    QTest::keyClick(&Screen(), Qt::Key_End, Qt::ControlModifier);
    RowsArrive(2);
    // A steady line adds rows between frames: the view is at the bottom as of its last frame.
    Sender.reset();
    EXPECT_TRUE(WaitUntil([&] { return !Screen().FramePending() && Screen().AtBottom(); }));
}

TEST_F(ScrollbackTest, CtrlShiftFOpensTheFindBarAndCtrlFStillSendsItsByte)
{
    Start();
    Pty.Send("boot\r\nerror one\r\nfine\r\nERROR two\r\n");
    ASSERT_TRUE(WaitUntil([&] { return Model().LineCount() >= 5; }));
    QTest::keyClick(&Screen(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(Pty.Receive(1), QByteArray("\x06"));

    QTest::keyClick(&Screen(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(Form->FindBar->isVisible());
    QLineEdit* Field = Form->FindBar->Field();
    EXPECT_TRUE(Field->hasFocus());
    QTest::keyClicks(Field, QStringLiteral("error"));
    EXPECT_EQ(Form->FindBar->CountLabel()->text(), QStringLiteral("1 z 2"));
    EXPECT_EQ(Model().SelectedText(), QStringLiteral("error"));
    QTest::keyClick(Field, Qt::Key_Return);
    EXPECT_EQ(Form->FindBar->CountLabel()->text(), QStringLiteral("2 z 2"));
    EXPECT_EQ(Model().SelectedText(), QStringLiteral("ERROR"));
    QTest::keyClick(Field, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(Form->FindBar->CountLabel()->text(), QStringLiteral("1 z 2"));
    // The match is selected; every other match in view is marked.
    SettleScreen(Screen());
    QImage Painted = PaintedScreen(Screen());
    EXPECT_EQ(Painted.pixel(InImage(Painted, Screen().CellRect(1, 1)).topLeft()), ScreenForeground);
    EXPECT_EQ(Painted.pixel(InImage(Painted, Screen().CellRect(3, 1)).topLeft()), qRgb(0, 128, 128));
    EXPECT_EQ(Painted.pixel(InImage(Painted, Screen().CellRect(2, 1)).topLeft()), ScreenBackground);
    Form->FindBar->MatchCase()->setChecked(true);
    EXPECT_EQ(Form->FindBar->CountLabel()->text(), QStringLiteral("1 z 1"));
    SettleScreen(Screen());
    Painted = PaintedScreen(Screen());
    EXPECT_EQ(Painted.pixel(InImage(Painted, Screen().CellRect(3, 1)).topLeft()), ScreenBackground);
    QTest::keyClick(Field, Qt::Key_Escape);
    EXPECT_FALSE(Form->FindBar->isVisible());
    EXPECT_TRUE(Screen().hasFocus());
    // Keys go down the line again: Escape and Enter in the screen are bytes.
    QTest::keyClick(&Screen(), Qt::Key_Escape);
    QTest::keyClick(&Screen(), Qt::Key_Return);
    EXPECT_EQ(Pty.Receive(2), QByteArray("\x1B\r"));
}

TEST_F(ScrollbackTest, ScrollbackCommandsFollowTheModeCommands)
{
    Start();
    const QList<QAction*> Items = Form->Varkolen1->actions();
    const QList<QAction*> Expected = {Form->mnuAscii, Form->mnuHex, Form->mnuFast, Form->N5,
                                      Form->Czyekran1, Form->N6, Form->mnuFind, Form->mnuTimes};
    // Later commands come after these.
    EXPECT_EQ(Items.mid(0, Expected.size()), Expected);
    EXPECT_EQ(Form->mnuFind->text(), QStringLiteral("&Szukaj..."));
    EXPECT_EQ(Form->mnuFind->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    EXPECT_EQ(Form->mnuTimes->text(), QStringLiteral("Czas &odbioru"));
    EXPECT_FALSE(Form->mnuTimes->isChecked());
    EXPECT_FALSE(Screen().TimesShown());
}

TEST_F(ScrollbackTest, RowsHaveTheirReadTimeAndTheColumnChangesNoByte)
{
    Start("Varkolen=ASCII\nLog=" + QFile::encodeName(LogPath) + "\n");
    const qint64 Before = QDateTime::currentMSecsSinceEpoch();
    Pty.Send("first\r\n");
    ASSERT_TRUE(WaitUntil([&] { return Model().LineCount() >= 2; }));
    const qint64 After = QDateTime::currentMSecsSinceEpoch();
    EXPECT_GE(Model().Stamp(0), Before);
    EXPECT_LE(Model().Stamp(0), After);
    Pty.Send("second\r\n");
    ASSERT_TRUE(WaitUntil([&] { return Model().LineCount() >= 3; }));
    EXPECT_GE(Model().Stamp(1), Model().Stamp(0));

    const QByteArray First = Model().Line(0);
    const QByteArray Second = Model().Line(1);
    Form->mnuTimes->trigger();
    EXPECT_TRUE(Form->mnuTimes->isChecked());
    EXPECT_TRUE(Screen().TimesShown());
    Pty.Send("third\r\n");
    ASSERT_TRUE(WaitUntil([&] { return Model().LineCount() >= 4; }));
    EXPECT_EQ(Model().Line(0), First);
    EXPECT_EQ(Model().Line(1), Second);
    EXPECT_EQ(Model().Line(2), QByteArray("third") + QByteArray(LineWidth - 5, ' '));
    QFile Log(LogPath);
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo(LogPath).size() == 22; }));
    ASSERT_TRUE(Log.open(QIODevice::ReadOnly));
    EXPECT_EQ(Log.readAll(), QByteArray("first\r\nsecond\r\nthird\r\n"));
    Model().Select(0, 5);
    EXPECT_EQ(Model().SelectedText(true), TimeText(Model().Stamp(0)) + QStringLiteral(" first"));

    // Remembered in the settings file, and back at the next start.
    EXPECT_EQ(TIniFile(SettingsIn(Folder)).ReadInteger(QStringLiteral("Opcje"), QStringLiteral("CzasOdbioru"), -1), 1);
    delete Form;
    Form = new TTermForm(ServicesIn(Folder, NoMessageBoxes()));
    EXPECT_TRUE(Form->mnuTimes->isChecked());
    EXPECT_TRUE(Form->Memo1->TimesShown());
}

} // namespace

namespace {

// A drag while a line keeps sending, at a few rates, the button held a while before the drag:
// the view holds from the press, and the copy is exactly the rows dragged over.
struct TDragCase {
    const char* Name;
    int ChunkBytes; // about this many KB/s
    int HoldMs;     // from the press to the drag
};

void PrintTo(const TDragCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

const TDragCase DragCases[] = {
    {"Slow_AtOnce", 1, 0},        {"Slow_Held300ms", 1, 300},        {"Slow_Held1s", 1, 1000},
    {"Steady_AtOnce", 32, 0},     {"Steady_Held300ms", 32, 300},     {"Steady_Held1s", 32, 1000},
    {"Flood_AtOnce", 1024, 0},    {"Flood_Held300ms", 1024, 300},    {"Flood_Held1s", 1024, 1000},
};

class DragTest : public ScrollbackTest, public testing::WithParamInterface<TDragCase> {};

TEST_P(DragTest, CopyHoldsExactlyTheRowsDraggedOver)
{
    Start();
    auto Sender = std::make_unique<TSteadySender>(Pty.Master(), GetParam().ChunkBytes);
    RowsArrive(40);
    SettleScreen(Screen());
    // From column 3 of the third row in view to column 10 of the eighth.
    constexpr int FirstSlot = 2;
    constexpr int LastSlot = 7;
    QWidget* Area = Screen().viewport();
    QTest::mousePress(Area, Qt::LeftButton, {},
                      Screen().CellRect(Screen().TopLine() + FirstSlot, 3).topLeft() + QPoint(1, 1));
    const int Top = Screen().TopLine();
    if (GetParam().HoldMs > 0)
        QTest::qWait(GetParam().HoldMs);
    ASSERT_EQ(Screen().TopLine(), Top) << "the view moved under the held button";
    const QPoint To = Screen().CellRect(Top + LastSlot, 10).bottomRight() - QPoint(1, 1);
    QMouseEvent Move(QEvent::MouseMove, QPointF(To), Area->mapToGlobal(QPointF(To)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(Area, &Move);
    QTest::mouseRelease(Area, Qt::LeftButton, {}, To);
    ASSERT_EQ(Screen().TopLine(), Top);
    // The stream has no line ends: the rows run on into each other, and so does the copy.
    QByteArray Rows = Model().Line(Top + FirstSlot).mid(3, MaxAsciiColumn - 3);
    for (int Line = Top + FirstSlot + 1; Line < Top + LastSlot; ++Line)
        Rows += Model().Line(Line).left(MaxAsciiColumn);
    Rows += Model().Line(Top + LastSlot).left(11);
    const QString Expected = QString::fromLatin1(Rows);
    EXPECT_EQ(Model().SelectedText(), Expected);
    EXPECT_EQ(Expected.size(), MaxAsciiColumn - 3 + 4 * MaxAsciiColumn + 11);
    EXPECT_TRUE(StreamPiece(Rows));
    QApplication::clipboard()->clear();
    QTest::keyClick(&Screen(), Qt::Key_Insert, Qt::ControlModifier);
    ExpectClipboard(Expected);
    Sender.reset();
}

INSTANTIATE_TEST_SUITE_P(RatesAndHolds, DragTest, testing::ValuesIn(DragCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// While bytes arrive, "n z m" keeps up with the matches; a term that is nowhere selects nothing.
TEST_F(ScrollbackTest, FindBarCountKeepsUpAndNothingFoundSelectsNothing)
{
    Start();
    Pty.Send("boot\r\nerror one\r\n");
    ASSERT_TRUE(WaitUntil([&] { return Model().LineCount() >= 3; }));
    Form->FindBar->Open();
    QLineEdit* Field = Form->FindBar->Field();
    QTest::keyClicks(Field, QStringLiteral("error"));
    EXPECT_EQ(Form->FindBar->CountLabel()->text(), QStringLiteral("1 z 1"));
    Pty.Send("error two\r\nfine\r\nerror three\r\n");
    EXPECT_TRUE(WaitUntil([&] { return Form->FindBar->CountLabel()->text() == QStringLiteral("1 z 3"); }))
        << Form->FindBar->CountLabel()->text().toStdString();
    EXPECT_EQ(Model().SelectedText(), QStringLiteral("error"));
    QTest::keyClick(Field, Qt::Key_X);
    EXPECT_EQ(Form->FindBar->CountLabel()->text(), QStringLiteral("0 z 0"));
    EXPECT_EQ(Model().SelLength(), 0);
}

} // namespace

namespace {

// Rows dropped at the scrollback's limit from under the selection: the status bar says so.
TEST_F(ScrollbackTest, RowsDroppedUnderTheSelectionAreToldInTheStatusBar)
{
    Start();
    Model().SetCapacity(64);
    for (int Row = 0; Row < 64; ++Row)
        Pty.Send("wiersz " + QByteArray::number(Row) + "\r\n");
    RowsArrive(60);
    EXPECT_TRUE(Form->SelectionShrunkPanel->isHidden());
    Model().Select(Model().LineIndex(0), Model().LineIndex(10));
    for (int Row = 0; Row < 64; ++Row)
        Pty.Send("dalej " + QByteArray::number(Row) + "\r\n");
    ASSERT_TRUE(WaitUntil([&] { return Form->SelectionShrunkPanel->isVisible(); }));
    EXPECT_EQ(Form->SelectionShrunkPanel->text(), QStringLiteral("Zaznaczenie skrócone: najstarsze wiersze usunięto"));
}

} // namespace
