// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A port as the kernel gives a freshly plugged adapter (echo, CR to LF, canonical input, XON/XOFF
// on), under every flow control: what the far end sends right after the open reaches the screen
// and the log exactly, and nothing goes back down the line.
#include "console/main.h"
#include "ui/ErrorBox.h"
#include "ui/MessageBoxes.h"
#include "serial/posix/SerialDevice.h"
#include "screen/ScreenText.h"
#include "support/TestSupport.h"
#include "support/WindowGlobals.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QToolButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <termios.h>

namespace {

struct TFlowCase {
    const char* Name;
    TFlowControl Flow;
    bool SoftwareFlow;  // XON and XOFF are then the flow control's, not data
};

void PrintTo(const TFlowCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class FreshPort : public testing::TestWithParam<TFlowCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Folder.isValid());
        LogPath = Folder.filePath(QStringLiteral("fresh.log"));
        QFile Ini(SettingsIn(Folder));
        ASSERT_TRUE(Ini.open(QIODevice::WriteOnly));
        Ini.write("[Porty]\nCom1=" + QFile::encodeName(Pty.SlavePath()) + "\n[Opcje]\nVarkolen=HEX\nLog="
                  + QFile::encodeName(LogPath) + "\n");
        Ini.close();
        Recorder.Exception = [this](const QString& Message) { Errors.append(Message); };
        Recorder.Message = FailOnMessageBox;
    }
    void TearDown() override { delete Form; }

    // The bytes that the hex screen shows, read back from its digits.
    QByteArray ScreenBytes() const
    {
        QByteArray Bytes;
        for (int N = 0; N < Form->Memo1->Model().LineCount(); ++N)
            for (const QByteArray& Digits : Form->Memo1->Model().Line(N).left(50).simplified().split(' '))
                if (!Digits.isEmpty())
                    Bytes.append(char(Digits.toInt(nullptr, 16)));
        return Bytes;
    }
    QByteArray ReadLog() const
    {
        QFile Log(LogPath);
        return Log.open(QIODevice::ReadOnly) ? Log.readAll() : QByteArray();
    }

    QTemporaryDir Folder;
    TPty Pty{TPty::KernelDefaults};
    QString LogPath;
    QPointer<TTermForm> Form;
    TBoxes Recorder;
    QStringList Errors;
};

TEST_P(FreshPort, EveryByteArrivesExactlyAndNothingIsEchoed)
{
    const TFlowCase& Case = GetParam();
    const TSysResult<TTermSettings> ReadBefore = ReadTermSettings(Pty.Master());
    ASSERT_TRUE(ReadBefore.ok());
    TTermSettings Before = ReadBefore.value();
    ASSERT_TRUE((Before.Lflag & ECHO) && (Before.Lflag & ICANON) && (Before.Iflag & IXON) && (Before.Iflag & ICRNL))
        << "the pty does not start as a fresh terminal";

    Form = new TTermForm(ServicesIn(Folder, Recorder));
    ASSERT_EQ(Form->ModeName(), QStringLiteral("HEX"));
    Form->Comm1->SetFlowControl(Case.Flow);
    Form->btOpenClick(Form->sbOpen);
    ASSERT_TRUE(Form->Comm1->IsOpen());

    QByteArray All;
    for (int B = 0; B < 256; ++B)
        All.append(char(B));
    Pty.Send(All);
    QByteArray Expected = All;
    if (Case.SoftwareFlow)
        Expected.remove(0x13, 1).remove(0x11, 1);
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo(LogPath).size() >= Expected.size(); }))
        << QFileInfo(LogPath).size() << " bytes in the log";
    EXPECT_EQ(ReadLog(), Expected);
    EXPECT_EQ(ScreenBytes(), Expected);
    EXPECT_EQ(Pty.Receive(1, 300), QByteArray()) << "echoed back down the line";

    const TSysResult<TTermSettings> ReadAfter = ReadTermSettings(Pty.Master());
    ASSERT_TRUE(ReadAfter.ok());
    TTermSettings After = ReadAfter.value();
    EXPECT_EQ(After.Lflag & (ECHO | ECHONL | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(After.Iflag & (ICRNL | INLCR | IGNCR | ISTRIP), 0u);
    EXPECT_EQ(After.Oflag & OPOST, 0u);
    EXPECT_EQ(After.Iflag & (IXON | IXOFF), Case.SoftwareFlow ? uint32_t(IXON | IXOFF) : 0u);
    EXPECT_TRUE(Errors.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(, FreshPort,
                         testing::Values(TFlowCase{"None", fcNone, false}, TFlowCase{"Cts", fcCTS, false},
                                         TFlowCase{"Dtr", fcDTR, false}, TFlowCase{"Software", fcSoftware, true},
                                         TFlowCase{"Default", fcDefault, false}),
                         [](const testing::TestParamInfo<TFlowCase>& I) { return std::string(I.param.Name); });

// Rate, frame and CTS/RTS flow that a user set on the device before are read back under the
// default flow control; the terminal layer's XON/XOFF is not.
TEST(FreshPortSettings, DeviceSettingsAreReadBackButNotTheTerminalDefaults)
{
    QTemporaryDir Folder;
    ASSERT_TRUE(Folder.isValid());
    TPty Pty(TPty::KernelDefaults);
    const TSysResult<TTermSettings> ReadSet = ReadTermSettings(Pty.Master());
    ASSERT_TRUE(ReadSet.ok());
    TTermSettings Set = ReadSet.value();
    Set.Cflag |= CRTSCTS;
    ASSERT_TRUE(WriteTermSettings(Pty.Master(), Set).ok());
    TComm Comm;
    Comm.SetDeviceName(Pty.SlavePath());
    Comm.Open();
    const uint32_t Flags = Comm.ControlBlock().Flags;
    EXPECT_TRUE(Flags & DcbFlag::OutxCtsFlow);
    EXPECT_EQ(Flags & DcbFlag::RtsControlMask, DcbFlag::RtsControlHandshake);
    EXPECT_EQ(Flags & (DcbFlag::OutX | DcbFlag::InX), 0u);
    const TSysResult<TTermSettings> ReadAfter = ReadTermSettings(Pty.Master());
    ASSERT_TRUE(ReadAfter.ok());
    TTermSettings After = ReadAfter.value();
    EXPECT_TRUE(After.Cflag & CRTSCTS);
    EXPECT_EQ(After.Iflag & (IXON | IXOFF), 0u);
}

} // namespace
