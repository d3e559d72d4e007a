// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A port that another program has open, on a pty as the kernel makes a terminal (cooked): an open
// that fails against a holder leaves the holder's settings and unread input as they were and
// names it; a holder that took no lock is asked about before anything on the line changes.
#include "console/main.h"
#include "serial/posix/SerialDevice.h"
#include "ui/ErrorBox.h"
#include "ui/MessageBoxes.h"
#include "support/TestSupport.h"
#include "support/WindowGlobals.h"

#include <QAction>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>
#include <cstring>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

bool operator==(const TTermSettings& A, const TTermSettings& B)
{
    return A.Iflag == B.Iflag && A.Oflag == B.Oflag && A.Cflag == B.Cflag && A.Lflag == B.Lflag
           && std::memcmp(A.Cc, B.Cc, sizeof A.Cc) == 0 && A.Speed == B.Speed;
}

class SharedPort : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Folder.isValid());
        ASSERT_TRUE(MapCom1(SettingsIn(Folder), Pty.SlavePath()));
        Recorder.Exception = [this](const QString& Message) { Errors.append(Message); };
        Recorder.Message = [this](const TShownBox& Box) {
            Boxes.append(Box);
            LineWhileAsked = Termios();
            return Answer;
        };
    }
    void TearDown() override
    {
        // The window lets go of the pty before the holder and the pty go.
        delete Form;
        Holder.closeWriteChannel();
        Holder.waitForFinished(10000);
    }

    // Starts the holder, then puts one line into the device's input that nobody reads.
    void StartHolder(const char* Mode)
    {
        Holder.start(QStringLiteral(PORT_HOLDER), {QString::fromLatin1(Mode), Pty.SlavePath()});
        ASSERT_TRUE(Holder.waitForReadyRead(10000)) << "the holder did not start";
        ASSERT_EQ(Holder.readLine(), QByteArray("ready\n"));
        Pty.Send("abcde\n");
        ASSERT_TRUE(WaitUntil([&] { return Unread() == 6; })) << "the line did not arrive";
        // A cooked line has echoed it by now; only what comes after is the test's.
        pollfd Echo{Pty.Master(), POLLIN, 0};
        char Buffer[64];
        while (poll(&Echo, 1, 0) > 0 && (Echo.revents & POLLIN) && read(Pty.Master(), Buffer, sizeof Buffer) > 0) {
        }
    }
    // What waits unread in the device's input queue, as the holder sees it.
    int Unread()
    {
        Holder.write("?");
        if (!Holder.waitForReadyRead(10000))
            return -1;
        return Holder.readLine().trimmed().toInt();
    }
    // The device's settings, read through the master side.
    TTermSettings Termios() const
    {
        const TSysResult<TTermSettings> ReadSettings = ReadTermSettings(Pty.Master());
        EXPECT_TRUE(ReadSettings.ok());
        TTermSettings Settings = ReadSettings.value();
        return Settings;
    }
    QString HolderName() const { return QStringLiteral("port_holder (PID %1)").arg(Holder.processId()); }

    QTemporaryDir Folder;
    TPty Pty{TPty::KernelDefaults};
    QProcess Holder;
    // The window's boxes, noted in Errors and Boxes.
    TBoxes Recorder;
    QPointer<TTermForm> Form;
    QStringList Errors;
    QList<TShownBox> Boxes;
    bool Answer = false;
    TTermSettings LineWhileAsked;
};

struct THolderCase {
    const char* Name;
    const char* Mode; // port_holder's
};

void PrintTo(const THolderCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class HeldPort : public SharedPort, public testing::WithParamInterface<THolderCase> {};

TEST_P(HeldPort, FailedOpenLeavesTheHoldersLineAndInputAndNamesIt)
{
    StartHolder(GetParam().Mode);
    const TTermSettings Before = Termios();
    Form = new TTermForm(ServicesIn(Folder, Recorder));
    Form->sbOpen->click();
    EXPECT_FALSE(Form->Comm1->IsOpen());
    EXPECT_FALSE(Form->mnuStart->isChecked());
    EXPECT_TRUE(Termios() == Before) << "the holder's settings changed";
    EXPECT_EQ(Unread(), 6) << "the holder's unread input was flushed";
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Boxes[0].Kind, TBoxKind::Error);
    EXPECT_TRUE(Boxes[0].Text.endsWith(QStringLiteral("\nPort zajęty przez: ") + HolderName()))
        << Boxes[0].Text.toStdString();
    EXPECT_TRUE(Errors.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(, HeldPort,
                         testing::Values(THolderCase{"CookedLockedAndExclusive", "lock"},
                                         THolderCase{"CookedFlockOnly", "flock"},
                                         THolderCase{"CookedExclusiveOnly", "excl"},
                                         THolderCase{"CopyUnderXonXoff", "comm"}),
                         [](const testing::TestParamInfo<THolderCase>& I) { return std::string(I.param.Name); });

TEST_F(SharedPort, CopyUnderXonXoffKeepsItsFlowControlAfterAFailedOpen)
{
    StartHolder("comm");
    const TTermSettings Before = Termios();
    ASSERT_TRUE((Before.Iflag & IXON) && (Before.Iflag & IXOFF));
    Form = new TTermForm(ServicesIn(Folder, Recorder));
    Form->sbOpen->click();
    ASSERT_FALSE(Form->Comm1->IsOpen());
    const TTermSettings After = Termios();
    EXPECT_TRUE((After.Iflag & IXON) && (After.Iflag & IXOFF));
    // Nothing of ours went down the line: no XOFF, no flush's trace.
    EXPECT_EQ(Pty.Receive(1, 200), QByteArray());
}

struct TAnswerCase {
    const char* Name;
    bool Yes;
};

void PrintTo(const TAnswerCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class UnlockedHolder : public SharedPort, public testing::WithParamInterface<TAnswerCase> {};

TEST_P(UnlockedHolder, IsAskedAboutBeforeTheLineIsTouched)
{
    StartHolder("plain");
    const TTermSettings Before = Termios();
    ASSERT_TRUE(Before.Lflag & ICANON);
    Answer = GetParam().Yes;
    Form = new TTermForm(ServicesIn(Folder, Recorder));
    Form->sbOpen->click();
    ASSERT_EQ(Boxes.size(), 1) << Boxes.last().Text.toStdString();
    EXPECT_EQ(Boxes[0].Kind, TBoxKind::Question);
    EXPECT_EQ(Boxes[0].Caption, QStringLiteral("Ostrzeżenie"));
    EXPECT_EQ(Boxes[0].Text, QStringLiteral("Port jest też otwarty przez: %1. Otworzyć mimo to?").arg(HolderName()));
    EXPECT_EQ(Boxes[0].At, AnchorPoint(Form));
    EXPECT_TRUE(LineWhileAsked == Before) << "the line changed before the user answered";
    EXPECT_TRUE(Errors.isEmpty());
    if (!GetParam().Yes) {
        EXPECT_FALSE(Form->Comm1->IsOpen());
        EXPECT_FALSE(Form->mnuStart->isChecked());
        EXPECT_FALSE(Form->sbOpen->isChecked());
        EXPECT_TRUE(Termios() == Before) << "the holder's settings changed";
        EXPECT_EQ(Unread(), 6);
        // Given back whole: the next opener is not refused by a mark of ours.
        const TSysResult<int> Fd = OpenSerialDevice(Pty.SlavePath(), [](int) { return false; });
        EXPECT_TRUE(!Fd.ok() && Fd.error().Is(OpenStep::Declined)) << "error " << Fd.error().Code;
        return;
    }
    ASSERT_TRUE(Form->Comm1->IsOpen());
    EXPECT_TRUE(Form->mnuStart->isChecked());
    EXPECT_EQ(Termios().Lflag & (ECHO | ICANON), 0u);
    EXPECT_EQ(Form->Comm1->Write("z", 1), 1);
    EXPECT_EQ(Pty.Receive(1), QByteArray("z"));
}

INSTANTIATE_TEST_SUITE_P(, UnlockedHolder,
                         testing::Values(TAnswerCase{"No", false}, TAnswerCase{"Yes", true}),
                         [](const testing::TestParamInfo<TAnswerCase>& I) { return std::string(I.param.Name); });

// Without a holder nothing is asked, and the open of a terminal in the kernel's defaults takes it.
TEST_F(SharedPort, PortNobodyElseHoldsOpensWithoutAQuestion)
{
    Form = new TTermForm(ServicesIn(Folder, Recorder));
    Form->sbOpen->click();
    ASSERT_TRUE(Form->Comm1->IsOpen());
    EXPECT_TRUE(Boxes.isEmpty());
    EXPECT_EQ(Termios().Lflag & (ECHO | ICANON | ISIG), 0u);
    Pty.Send("q\r");
    EXPECT_EQ(Pty.Receive(1, 300), QByteArray()) << "echoed back down the line";
}

} // namespace
