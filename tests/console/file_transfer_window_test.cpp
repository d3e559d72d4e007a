// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Files from the window: the commands after the modem lines', the panel with its progress and
// "Przerwij", keys that go out between a raw send's chunks, and a protocol that owns the line.
#include "console/main.h"
#include "macros/MakroDef.h"
#include "screen/ScreenText.h"
#include "session/FileTransfer.h"
#include "session/Transmitter.h"
#include "session/XmodemPacket.h"
#include "support/Answers.h"
#include "support/CannotRun.h"
#include "support/FarEnd.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <atomic>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

// Reads what the window sends, as fast as it comes, counting it and keeping what does not come
// from a file of zeros.
class TZeroReader {
public:
    // Drains the master on a thread of its own, so the pty does not fill up and stall the window
    // while the test runs the window's event loop. The thread is started in the body, when the
    // flag, counter and lock it uses are already built.
    explicit TZeroReader(int Master)
    {
        FThread = std::thread([this, Master] {
            QByteArray Buffer(65536, Qt::Uninitialized);
            while (!FStop.load()) {
                pollfd P{Master, POLLIN, 0};
                // The 50 ms limit lets the loop look at FStop again when the line is quiet. A
                // blocking read here could keep the destructor waiting for good.
                if (poll(&P, 1, 50) <= 0)
                    continue;
                const ssize_t N = read(Master, Buffer.data(), size_t(Buffer.size()));
                // A failed read gives N = -1, for which this loop makes no pass and the count
                // below stays as it is.
                for (ssize_t At = 0; At < N; ++At)
                    if (Buffer.at(At) != 0) {
                        std::lock_guard<std::mutex> Guard(FLock);
                        FOther += Buffer.at(At);
                    }
                if (N > 0)
                    FCount += N;
            }
        });
    }
    // The flag goes up before the join, which then takes about one poll period on a quiet line.
    // Destroying a std::thread that is still joinable would end the program.
    ~TZeroReader()
    {
        FStop.store(true);
        FThread.join();
    }
    qint64 Count() const { return FCount.load(); }
    // Returns a copy made under the lock, since the reading thread may be appending at that
    // moment. The lock is mutable so that this const method can take it.
    QByteArray Other() const
    {
        std::lock_guard<std::mutex> Guard(FLock);
        return FOther;
    }

private:
    std::atomic<bool> FStop{false};
    std::atomic<qint64> FCount{0};
    mutable std::mutex FLock;
    QByteArray FOther;
    std::thread FThread;
};

class FileTransferWindow : public testing::Test {
protected:
    // Settings come first, then the window, then the macro editor, then the open port. The window
    // has to be active because the tests send keys and move the focus. The transfer's signals are
    // joined last and fill Peak, Ended and Succeeded, which the tests poll.
    void SetUp() override
    {
        ASSERT_TRUE(Folder.isValid());
        ASSERT_TRUE(MapCom1(SettingsIn(Folder), Pty.SlavePath()));
        Form = new TTermForm(ServicesIn(Folder, Answers.Services()));
        DefMakro = new TDefMakro(Form, SettingsIn(Folder), Form->Boxes());
        Form->AttachMacroEditor(DefMakro);
        DefMakro->Macros.SetText(0, QStringLiteral("macro"));
        // Setting the text alone leaves the menu item as it was. It has to be enabled here,
        // because triggering a disabled QAction does nothing and the macro steps below would then
        // test nothing.
        Form->UpdateMacroCommands(*DefMakro);
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form));
        Form->sbOpen->click();
        ASSERT_TRUE(Form->Comm1->IsOpen());
        // Keeps the highest byte count reported, so a test can compare it with the file's size
        // after the transfer has ended, whatever the state holds by then.
        QObject::connect(Form->Transfer, &TFileTransfer::Progress, [this] {
            Peak = std::max(Peak, Form->Transfer->State().Bytes);
        });
        QObject::connect(Form->Transfer, &TFileTransfer::Finished, [this](bool Ok, const QString&) {
            Ended = true;
            Succeeded = Ok;
        });
    }
    // Form is a QPointer, so it is already null when a test closed the window and the window
    // deleted itself. The delete then does nothing.
    void TearDown() override
    {
        delete Form;
        DefMakro = nullptr;
    }
    // Resizing an empty file fills it with zeros without writing them, so even 512 MiB is quick to
    // make. Zeros also let TZeroReader tell the file's bytes from typed ones. Each call uses the
    // same name and replaces the earlier file.
    QString ZeroFile(qint64 Size)
    {
        const QString Path = Folder.filePath(QStringLiteral("zeros"));
        QFile File(Path);
        EXPECT_TRUE(File.open(QIODevice::WriteOnly) && File.resize(Size));
        return Path;
    }

    TAnswers Answers;
    TPty Pty;
    QTemporaryDir Folder;
    QPointer<TTermForm> Form;
    qint64 Peak = 0;
    bool Ended = false;
    bool Succeeded = false;
};

TEST_F(FileTransferWindow, CommandsComeAfterTheModemLinesOnes)
{
    const QList<QAction*> Items = Form->Poczenie1->actions();
    const qsizetype Break = Items.indexOf(Form->mnuBreak);
    // indexOf gives -1 for an action that is not in the menu, and the later comparison with Break
    // would then pass without proving an order.
    ASSERT_GE(Break, 0);
    EXPECT_EQ(Items.mid(Items.size() - 3),
              (QList<QAction*>{Form->mnuSendFile, Form->mnuSendProtocol, Form->mnuReceiveProtocol}));
    EXPECT_GT(Items.indexOf(Form->mnuSendFile), Break);
    EXPECT_EQ(Form->mnuSendFile->text(), QStringLiteral("Wyślij &plik..."));
    EXPECT_EQ(Form->mnuSendProtocol->text(), QStringLiteral("Wyślij plik X/&YMODEM..."));
    EXPECT_EQ(Form->mnuReceiveProtocol->text(), QStringLiteral("Odbierz plik X/YMODEM..."));
}

// The file is sent with one key typed into it, so the far end must count 67108864 + 1 bytes, of
// which just the key's is not zero.
TEST_F(FileTransferWindow, RawSendOf64MiBReachesItsSizeWhileKeysGoOutBetweenChunks)
{
    constexpr qint64 Size = 64 * 1024 * 1024;
    TZeroReader Reader(Pty.Master());
    Form->SendFileRaw(ZeroFile(Size), {});
    ASSERT_TRUE(Form->Transfer->Running());
    EXPECT_TRUE(Form->TransferPanel->isVisible());
    EXPECT_EQ(Form->TransferStop->text(), QStringLiteral("Przerwij"));
    // A key goes out among the file's bytes; a macro and a second file are refused with a beep.
    QTest::keyClick(Form->Memo1, Qt::Key_K);
    Form->MacroMenuItems[0]->trigger();
    Form->mnuSendFile->trigger();
    // One beep for the macro and one for the second file. The key gave none, as it was let
    // through.
    EXPECT_EQ(Answers.Beeps, 2);
    ASSERT_TRUE(WaitUntil([&] { return Ended; }, 120000));
    EXPECT_TRUE(Succeeded);
    // The progress counts the file's bytes alone: the key that went out among them is not part of
    // it.
    EXPECT_EQ(Peak, Size);
    EXPECT_FALSE(Form->TransferPanel->isVisible());
    // The transfer may end while its last bytes are still on their way to the reading thread, so
    // the count gets a wait of its own. The exact comparison after it catches a byte too many.
    ASSERT_TRUE(WaitUntil([&] { return Reader.Count() >= Size + 1; }, 60000));
    EXPECT_EQ(Reader.Count(), Size + 1);
    EXPECT_EQ(Reader.Other(), QByteArray("k"));
    EXPECT_EQ(Answers.Errors, QStringList());
    EXPECT_EQ(Answers.Questions, QStringList());
}

TEST_F(FileTransferWindow, PrzerwijAndEscapeStopTheSendAndTheWindowGoesOn)
{
    // Both ways of stopping run in one window, so the second pass also shows that a new transfer
    // can start after one was stopped. Ended is cleared by hand, as the fixture lives through both
    // passes, while the reader is new each time and starts with nothing collected.
    for (const bool Escape : {false, true}) {
        SCOPED_TRACE(Escape);
        Ended = false;
        TZeroReader Reader(Pty.Master());
        Form->SendFileRaw(ZeroFile(512LL * 1024 * 1024), {});
        // Waits until more than 4 MiB have arrived, so that the stop falls in the middle of the
        // file and not before its first chunk.
        ASSERT_TRUE(WaitUntil([&] { return Reader.Count() > 4 * 1024 * 1024; }, 60000));
        if (Escape) {
            Form->TransferStop->setFocus();
            QTest::keyClick(Form->TransferStop, Qt::Key_Escape);
        } else {
            Form->TransferStop->click();
        }
        // Checked without a wait: the stop must have reported its end by the time the click or key
        // returns.
        EXPECT_TRUE(Ended);
        EXPECT_FALSE(Succeeded);
        EXPECT_FALSE(Form->TransferPanel->isVisible());
        EXPECT_FALSE(Form->Transmitter->MacroRunning());
        EXPECT_EQ(Answers.Errors, QStringList());
    EXPECT_EQ(Answers.Questions, QStringList());
        // What was on its way settles, and then the window sends as before.
        qint64 Settled = -1;
        // Each try compares the count with the one before it and then waits 200 ms. The first try
        // cannot succeed, as Settled starts at -1; a later one does when no byte arrived in
        // between.
        ASSERT_TRUE(WaitUntil(
            [&] {
                const bool Still = Reader.Count() == Settled;
                Settled = Reader.Count();
                QTest::qWait(200);
                return Still;
            },
            30000));
        // Fewer bytes than the file holds prove that the send was cut short and did not just run
        // to its end.
        EXPECT_LT(Settled, 512LL * 1024 * 1024);
        // The Escape pass left the focus on the stop button, so it is put back on the screen
        // before the key is typed.
        Form->Memo1->setFocus();
        QTest::keyClick(Form->Memo1, Qt::Key_K);
        Form->MacroMenuItems[0]->trigger();
        // The reader leaves out zeros, so what remains is the key followed by the macro, in the
        // order they were sent, whatever part of the file went before.
        ASSERT_TRUE(WaitUntil([&] { return Reader.Other() == "kmacro"; }));
    }
}

TEST_F(FileTransferWindow, AFileIsNotEchoedAndALostPortEndsItWithABox)
{
    Form->mnuEcho->trigger();
    ASSERT_TRUE(Form->Session->Echo());
    TZeroReader Reader(Pty.Master());
    Form->SendFileRaw(ZeroFile(512LL * 1024 * 1024), {});
    ASSERT_TRUE(WaitUntil([&] { return Reader.Count() > 1024 * 1024; }, 60000));
    // With echo on, typed bytes are shown locally. The file consists of zeros, so a single zero
    // byte on the screen would mean that the file was echoed too.
    EXPECT_EQ(ScreenBytes(*Form->Memo1).count('\0'), 0);
    Pty.CloseMaster();
    ASSERT_TRUE(WaitUntil([&] { return Ended; }, 30000));
    EXPECT_FALSE(Succeeded);
    // An error box goes to the window's boxes, as a question does.
    EXPECT_EQ(Answers.Questions, QStringList{QStringLiteral("Port został zamknięty.")});
    EXPECT_FALSE(Form->TransferPanel->isVisible());
}

TEST_F(FileTransferWindow, ClosingTheWindowStopsATransfer)
{
    TZeroReader Reader(Pty.Master());
    Form->SendFileRaw(ZeroFile(512LL * 1024 * 1024), {});
    ASSERT_TRUE(WaitUntil([&] { return Reader.Count() > 1024 * 1024; }, 60000));
    Form->close();
    // The QPointer turns null when the window is really deleted, not just hidden. Ended belongs to
    // the fixture, so it can still be read afterwards.
    ASSERT_TRUE(WaitUntil([&] { return Form.isNull(); }, 30000));
    EXPECT_TRUE(Ended);
}

TEST_F(FileTransferWindow, AProtocolOwnsTheLineUntilItEnds)
{
    ASSERT_TRUE(QDir(Folder.path()).mkpath(QStringLiteral("in")));
    Form->ReceiveByProtocol(Folder.filePath(QStringLiteral("in")), TProtocolKind::Ymodem);
    ASSERT_TRUE(Form->Transfer->OwnsLine());
    // The receiver speaks first, asking for CRC packets. Taking that byte off the line shows that
    // the protocol has started.
    ASSERT_EQ(Pty.Receive(1), QByteArray(1, Xmodem::CRC));
    // Keys, macros and a line of the send field are refused, with a beep and the reason.
    QTest::keyClick(Form->Memo1, Qt::Key_K);
    Form->MacroMenuItems[0]->trigger();
    Form->SendFieldLine(QStringLiteral("AT"), true);
    EXPECT_EQ(Answers.Beeps, 3);
    EXPECT_TRUE(Form->sbStatus->currentMessage().startsWith(QStringLiteral("Linię zajmuje przesyłanie pliku")));
    // What the far end sends is the protocol's: the screen shows none of it.
    Pty.Send("noise");
    // Runs the event loop for a while, so the noise is read and would be on the screen by now if
    // it were passed there.
    QTest::qWait(100);
    EXPECT_FALSE(ScreenBytes(*Form->Memo1).contains("noise"));
    Form->TransferStop->click();
    EXPECT_FALSE(Form->Transfer->Running());
    // Looks for two cancel bytes in a row anywhere in what came, since other bytes of the protocol
    // may stand before them. Reading up to 16 bytes also clears the line for the key's check that
    // follows.
    EXPECT_TRUE(Pty.Receive(16).contains(QByteArray(2, Xmodem::CAN)));
    // Then the line is the window's again.
    QTest::keyClick(Form->Memo1, Qt::Key_K);
    EXPECT_EQ(Pty.Receive(1), QByteArray("k"));
    // Hidden files are listed as well, so a leftover of the stopped reception under a dotted name
    // would be found too.
    EXPECT_EQ(QDir(Folder.filePath(QStringLiteral("in"))).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(FileTransferWindow, AFileFromSbArrivesAndNoneOfItsPacketsShow)
{
    const QString Sb = FindProgram(QStringLiteral("sb"));
    if (Sb.isEmpty())
        CANNOT_RUN("lrzsz's sb is not installed");
    ASSERT_TRUE(QDir(Folder.path()).mkpath(QStringLiteral("peer")));
    ASSERT_TRUE(QDir(Folder.path()).mkpath(QStringLiteral("in")));
    // The pattern repeats after 251 bytes, which does not divide a 128 or 1024 byte block, so a
    // lost, doubled or swapped block changes the data. As 5000 = 4 * 1024 + 904, the last block is
    // not full, and padding left in the file would show as well.
    QByteArray Data;
    for (int N = 0; N < 5000; ++N)
        Data += char(N % 251);
    QFile Source(Folder.filePath(QStringLiteral("peer/data.bin")));
    ASSERT_TRUE(Source.open(QIODevice::WriteOnly) && Source.write(Data) == Data.size());
    // Closing writes out what QFile still buffers; sb must find the whole file when it starts.
    Source.close();
    TFarEnd Peer(Pty.Master(), Sb, {QStringLiteral("data.bin")}, Folder.filePath(QStringLiteral("peer")));
    Form->ReceiveByProtocol(Folder.filePath(QStringLiteral("in")), TProtocolKind::Ymodem);
    ASSERT_TRUE(WaitUntil([&] { return Ended; }, 120000));
    EXPECT_TRUE(Succeeded) << Answers.Errors.join(' ').toStdString();
    // The far end must be content too: a file that arrived whole is not enough if sb was left
    // without a proper end of the session.
    EXPECT_EQ(Peer.Wait(30000), 0);
    EXPECT_EQ(FileBytes(Folder.filePath(QStringLiteral("in/data.bin"))), Data);
    // The file's name travels in YMODEM's first packet, so it would appear here if packets reached
    // the screen.
    EXPECT_FALSE(ScreenBytes(*Form->Memo1).contains("data.bin"));
}

} // namespace
