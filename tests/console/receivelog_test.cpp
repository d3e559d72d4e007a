// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The receive path and the capture log over a pty and real files: what reaches the screen and the
// log, the log command with its dialog, and how failures are reported.
#include "console/main.h"
#include "storage/CaptureLog.h"
#include "dialogs/PlacesOpenDialog.h"
#include "ui/ErrorBox.h"
#include "base/InOutError.h"
#include "storage/IniFile.h"
#include "ui/MessageBoxes.h"
#include "screen/ScreenText.h"
#include "support/Modal.h"
#include "support/TestSupport.h"
#include "support/WindowGlobals.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

namespace {

const QString LogFilter = QStringLiteral("Pliki typu log (*.log)|*.log|Wszystkie pliki (*.*)|*.*");

class ReceiveLogTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Folder.isValid());
        LogPath = Folder.filePath(QStringLiteral("odbiór.log"));
        Recorder.Exception = [this](const QString& Message) {
            Errors.append(Message);
            ScreenAtError.append(Screen());
        };
        // A question would otherwise wait for a user; none is expected here.
        Recorder.Message = FailOnMessageBox;
        OtherInstanceRunning = 0;
    }
    void TearDown() override { delete Form; }

    // Com1 stands for the pty; Options, when given, is the body of section "Opcje".
    void WriteSettings(const QByteArray& Options = {})
    {
        QFile Ini(SettingsIn(Folder));
        ASSERT_TRUE(Ini.open(QIODevice::WriteOnly));
        Ini.write("[Porty]\nCom1=" + QFile::encodeName(Pty.SlavePath()) + "\n");
        if (!Options.isEmpty())
            Ini.write("[Opcje]\n" + Options);
    }
    static QByteArray CaptureOptions(const QString& Log, const char* Mode = "ASCII")
    {
        return "Varkolen=" + QByteArray(Mode) + "\nLog=" + QFile::encodeName(Log) + "\n";
    }
    void Create() { Form = new TTermForm(ServicesIn(Folder, Recorder)); }
    void Open()
    {
        Form->btOpenClick(Form->sbOpen);
        ASSERT_TRUE(Form->Comm1->IsOpen());
    }
    // A window started with capture into LogPath in Mode, its port open on the pty.
    void StartCapturing(const char* Mode = "ASCII")
    {
        WriteSettings(CaptureOptions(LogPath, Mode));
        Create();
        ASSERT_TRUE(Form->mnuLog->isChecked());
        Open();
    }

    QByteArray ReadLog() const
    {
        QFile Log(LogPath);
        return Log.open(QIODevice::ReadOnly) ? Log.readAll() : QByteArray();
    }
    qint64 LogSize() const { return QFileInfo(LogPath).size(); }
    QByteArray Screen() const
    {
        QByteArray Text;
        for (int N = 0; N < Form->Memo1->Model().LineCount(); ++N)
            Text += Form->Memo1->Model().Line(N) + '\n';
        return Text;
    }
    QString Panel5() const { return Form->StatusPanels[5]->text(); }
    QByteArray StoredLogName() const
    {
        return TIniFile(SettingsIn(Folder)).ReadString(QStringLiteral("Opcje"), QStringLiteral("Log"), "<brak>");
    }
    int Waiting() const { return Form->Comm1->ReceivedWaiting(); }

    TPty Pty;
    QTemporaryDir Folder;
    QString LogPath;
    // The window's boxes: errors noted in Errors, no message box.
    TBoxes Recorder;
    QPointer<TTermForm> Form;
    QStringList Errors;
    QList<QByteArray> ScreenAtError;
};

TEST_F(ReceiveLogTest, MissingLogIsCreatedWithExactlyTheReceivedBytes)
{
    StartCapturing();
    ASSERT_FALSE(QFile::exists(LogPath));
    const QByteArray Data("Ala\r\nma kota\0\xff", 14);
    Pty.Send(Data);
    ASSERT_TRUE(WaitUntil([&] { return LogSize() == Data.size(); }));
    EXPECT_EQ(ReadLog(), Data);
    EXPECT_TRUE(Screen().contains("ma kota"));
    EXPECT_TRUE(Errors.isEmpty());
}

TEST_F(ReceiveLogTest, ExistingLogIsAppendedToBlockAfterBlock)
{
    QFile Old(LogPath);
    ASSERT_TRUE(Old.open(QIODevice::WriteOnly));
    Old.write("stare\n");
    Old.close();
    StartCapturing();
    Pty.Send("nowe");
    ASSERT_TRUE(WaitUntil([&] { return ReadLog() == "stare\nnowe"; }));
    Pty.Send("!");
    ASSERT_TRUE(WaitUntil([&] { return ReadLog() == "stare\nnowe!"; }));
}

TEST_F(ReceiveLogTest, FastGrowsTheLogAndLeavesTheScreenAlone)
{
    StartCapturing("FAST");
    ASSERT_TRUE(Form->mnuFast->isChecked());
    Form->DisplayChar('e');
    const QByteArray Before = Screen();
    Pty.Send("niewidoczne");
    ASSERT_TRUE(WaitUntil([&] { return ReadLog() == "niewidoczne"; }));
    EXPECT_EQ(Screen(), Before);
}

TEST_F(ReceiveLogTest, EchoedBytesGoToTheScreenOnly)
{
    StartCapturing();
    Form->DisplayChar('x');
    EXPECT_TRUE(Screen().contains('x'));
    EXPECT_FALSE(QFile::exists(LogPath));
    Pty.Send("y");
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(LogPath); }));
    EXPECT_EQ(ReadLog(), "y");
}

TEST_F(ReceiveLogTest, LogCommandWhileCheckedStopsCaptureAtOnceAndStoresAnEmptyName)
{
    StartCapturing();
    EXPECT_EQ(Panel5(), LogPath);
    Pty.Send("a");
    ASSERT_TRUE(WaitUntil([&] { return ReadLog() == "a"; }));
    Form->mnuLog->trigger();
    EXPECT_FALSE(Form->mnuLog->isChecked());
    EXPECT_TRUE(Form->Session->LogFileName().isEmpty());
    EXPECT_EQ(Panel5(), QString());
    EXPECT_EQ(StoredLogName(), QByteArray());
    Pty.Send("b");
    ASSERT_TRUE(WaitUntil([&] { return Screen().contains("ab"); }));
    EXPECT_EQ(ReadLog(), "a");
}

TEST_F(ReceiveLogTest, CancelledDialogChangesNothing)
{
    WriteSettings();
    Create();
    QFile Ini(SettingsIn(Folder));
    ASSERT_TRUE(Ini.open(QIODevice::ReadOnly));
    const QByteArray Settings = Ini.readAll();
    Ini.close();
    // What another command left in the dialog is replaced by the log command's own.
    Form->odOpenLog->SetFilter(QStringLiteral("Pliki makro (*.mkr)|*.mkr"));
    Form->odOpenLog->SetDefaultExt(QStringLiteral("mkr"));
    Form->odOpenLog->SetFileName(QStringLiteral("*.mkr"));
    QString Filter, DefaultExt, Name;
    WhenModal<TPlacesOpenDialog>([&](TPlacesOpenDialog* Dialog) {
        Filter = Dialog->Filter();
        DefaultExt = Dialog->DefaultExt();
        Name = Dialog->FileName();
        Dialog->reject();
    });
    Form->mnuLog->trigger();
    EXPECT_EQ(Filter, LogFilter);
    EXPECT_EQ(DefaultExt, QStringLiteral("log"));
    EXPECT_EQ(Name, QStringLiteral("*.log"));
    EXPECT_FALSE(Form->mnuLog->isChecked());
    EXPECT_TRUE(Form->Session->LogFileName().isEmpty());
    EXPECT_EQ(Panel5(), QString());
    ASSERT_TRUE(Ini.open(QIODevice::ReadOnly));
    EXPECT_EQ(Ini.readAll(), Settings);
}

TEST_F(ReceiveLogTest, NameTypedInTheDialogIsTakenAndTheFirstBlockCreatesTheFile)
{
    WriteSettings();
    Create();
    const QString Typed = Folder.filePath(QStringLiteral("nowy"));
    const QString Chosen = Typed + QStringLiteral(".log");
    WhenModal<TPlacesOpenDialog>([&](TPlacesOpenDialog* Dialog) {
        auto* Edit = Dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(Edit, nullptr);
        Edit->setText(Typed);
        QTest::keyClick(Edit, Qt::Key_Return);
    });
    Form->mnuLog->trigger();
    EXPECT_TRUE(Form->mnuLog->isChecked());
    EXPECT_EQ(Form->Session->LogFileName(), Chosen);
    EXPECT_EQ(Panel5(), Chosen);
    EXPECT_EQ(StoredLogName(), QFile::encodeName(Chosen));
    EXPECT_FALSE(QFile::exists(Chosen));
    Open();
    Pty.Send("pierwszy");
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(Chosen); }));
    QFile Log(Chosen);
    ASSERT_TRUE(Log.open(QIODevice::ReadOnly));
    EXPECT_EQ(Log.readAll(), "pierwszy");
}

// A read with nothing waiting still opens the log, creating it when missing, and adds nothing.
class EmptyReadTest : public ReceiveLogTest, public testing::WithParamInterface<bool> {};

TEST_P(EmptyReadTest, ReadOfNoBytesDrawsNothingAndLeavesTheLogAsItWas)
{
    const bool Existing = GetParam();
    if (Existing) {
        QFile Old(LogPath);
        ASSERT_TRUE(Old.open(QIODevice::WriteOnly));
        Old.write("stare");
    }
    StartCapturing();
    const QByteArray Before = Screen();
    Form->Comm1RxChar(Form->Comm1, 8);
    EXPECT_TRUE(QFile::exists(LogPath));
    EXPECT_EQ(ReadLog(), Existing ? QByteArray("stare") : QByteArray());
    EXPECT_EQ(Screen(), Before);
    EXPECT_FALSE(Form->Session->RxBusy());
}

INSTANTIATE_TEST_SUITE_P(Log, EmptyReadTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& Info) {
                             return Info.param ? "Existing" : "Missing";
                         });

TEST_F(ReceiveLogTest, MoreWaitingThanOneBufferArrivesInBlocksOfAtMostReadBufSize)
{
    WriteSettings(CaptureOptions(LogPath));
    Create();
    Form->Comm1->SetReadBufSize(16);
    Open();
    QList<qint64> Blocks;
    Form->Comm1->OnRxChar = [&](QObject* Sender, int Count) {
        const qint64 Before = LogSize();
        Guarded(Form->Boxes(), [&] { Form->Comm1RxChar(Sender, Count); });
        Blocks.append(LogSize() - Before);
    };
    QByteArray Data;
    for (int N = 0; N < 1000; ++N)
        Data += char('a' + N % 26);
    // Sent once: what the first events leave must come without any further byte arriving.
    Pty.Send(Data);
    ASSERT_TRUE(WaitUntil([&] { return LogSize() == Data.size(); }, 20000));
    EXPECT_EQ(ReadLog(), Data);
    EXPECT_GE(Blocks.size(), Data.size() / 16);
    for (const qint64 Size : Blocks)
        EXPECT_LE(Size, 16);
}

TEST_F(ReceiveLogTest, BusyHandlerReadsNothingAndTheBytesWaitForTheNextEvent)
{
    StartCapturing();
    Form->Session->SetRxBusy(true);
    Pty.Send("abc");
    // The event loop must not run here, or the event thread's own call would meet RxBusy.
    const QDeadlineTimer Deadline(5000);
    while (Waiting() != 3 && !Deadline.hasExpired())
        QThread::msleep(1);
    ASSERT_EQ(Waiting(), 3);
    const QByteArray Before = Screen();
    Form->Comm1RxChar(Form->Comm1, 3);
    EXPECT_EQ(Waiting(), 3);
    EXPECT_EQ(Screen(), Before);
    EXPECT_FALSE(QFile::exists(LogPath));
    Form->Session->SetRxBusy(false);
    ASSERT_TRUE(WaitUntil([&] { return ReadLog() == "abc"; }));
}

TEST_F(ReceiveLogTest, FailingReadDrawsAndLogsNothingAndClearsRxBusy)
{
    WriteSettings(CaptureOptions(LogPath));
    Create();
    // The port is closed: the read itself fails.
    EXPECT_THROW(Form->Comm1RxChar(Form->Comm1, 5), ECommError);
    EXPECT_FALSE(Form->Session->RxBusy());
    EXPECT_EQ(Form->Memo1->Model().LineCount(), 0);
    EXPECT_FALSE(QFile::exists(LogPath));
}

// A read-only log with the line sending all the time: the first failing block gives one box, and
// while the failure lasts no other; every block is still drawn, and panel 5 says that capture
// fails. Once the file can be written again, blocks are appended and the mark goes; the next
// failure is reported anew.
TEST_F(ReceiveLogTest, ReadOnlyLogIsReportedOncePerRunOfFailures)
{
    QFile Old(LogPath);
    ASSERT_TRUE(Old.open(QIODevice::WriteOnly));
    Old.write("stare");
    Old.close();
    const QByteArray Path = QFile::encodeName(LogPath);
    ASSERT_EQ(chmod(Path.constData(), 0444), 0);
    ASSERT_EQ(chmod(QFile::encodeName(Folder.path()).constData(), 0755), 0);
    // Root ignores permissions: the file goes to the user the test then runs as, who may change
    // its mode.
    if (geteuid() == 0)
        ASSERT_EQ(chown(Path.constData(), 65534, 65534), 0);
    StartCapturing();
    const TUnprivileged User;
    ASSERT_TRUE(User.Ok());
    const TSteadySender Line(Pty.Master());
    auto ScreenGrowsBy = [&](int Bytes) {
        const int Lines = Form->Memo1->Model().LineCount();
        return WaitUntil([&] { return Form->Memo1->Model().LineCount() >= Lines + Bytes / MaxAsciiColumn; }, 20000);
    };

    ASSERT_TRUE(WaitUntil([&] { return Errors.size() == 1; }));
    EXPECT_TRUE(ScreenAtError[0].contains("abc"));
    EXPECT_TRUE(Errors[0].startsWith(QStringLiteral("Nie można otworzyć pliku ") + LogPath + ':'))
        << Errors[0].toStdString();
    EXPECT_TRUE(Errors[0].endsWith(QStringLiteral("(%1)").arg(EACCES))) << Errors[0].toStdString();
    ASSERT_TRUE(ScreenGrowsBy(4096));
    EXPECT_EQ(Errors.size(), 1);
    EXPECT_EQ(Panel5(), QStringLiteral("Błąd zapisu: ") + LogPath);
    EXPECT_EQ(Form->StatusPanels[5]->toolTip(), Errors[0]);
    EXPECT_EQ(Form->Session->LogFileName(), LogPath);
    EXPECT_TRUE(Form->mnuLog->isChecked());
    EXPECT_EQ(ReadLog(), "stare");

    ASSERT_EQ(chmod(Path.constData(), 0644), 0);
    ASSERT_TRUE(WaitUntil([&] { return LogSize() > 5 + 256; }, 20000));
    ASSERT_TRUE(WaitUntil([&] { return Panel5() == LogPath; }));
    EXPECT_TRUE(Form->StatusPanels[5]->toolTip().isEmpty());
    EXPECT_EQ(Errors.size(), 1);

    ASSERT_EQ(chmod(Path.constData(), 0444), 0);
    ASSERT_TRUE(WaitUntil([&] { return Errors.size() == 2; }, 20000));
    ASSERT_TRUE(ScreenGrowsBy(4096));
    EXPECT_EQ(Errors.size(), 2);
    EXPECT_EQ(Panel5(), QStringLiteral("Błąd zapisu: ") + LogPath);
    const QByteArray Log = ReadLog();
    EXPECT_TRUE(Log.startsWith("stare"));
    EXPECT_TRUE(StreamPiece(Log.mid(5))) << "the log holds what was written while it could be";
    EXPECT_FALSE(Form->Session->RxBusy());
}

// A disk that takes a block only in part (here the process's file size limit, as a full disk or
// quota would): the part is cut off again, so the log stays a sequence of whole blocks and what
// the failure cost is whole blocks.
TEST_F(ReceiveLogTest, ABlockTheDiskTakesOnlyInPartIsNotLeftInTheLog)
{
    WriteSettings(CaptureOptions(LogPath));
    Create();
    const auto Block = [](int N) { return QByteArray(300, char('A' + N)); };
    signal(SIGXFSZ, SIG_IGN);
    const auto Restore = qScopeGuard([] {
        struct rlimit Unlimited{RLIM_INFINITY, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &Unlimited);
        signal(SIGXFSZ, SIG_DFL);
    });
    struct rlimit Limit{1000, RLIM_INFINITY};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &Limit), 0);
    int Failed = 0;
    for (int N = 0; N < 5; ++N) {
        const TCaptureOutcome Outcome = AppendToCapture(Form->Session->LogFileName(), Block(N));
        if (!Outcome.ok()) {
            ++Failed;
            EXPECT_EQ(Outcome.error().Code, EFBIG);
        }
    }
    EXPECT_EQ(Failed, 2);
    EXPECT_EQ(ReadLog(), Block(0) + Block(1) + Block(2));
    Limit.rlim_cur = RLIM_INFINITY;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &Limit), 0);
    EXPECT_TRUE(AppendToCapture(Form->Session->LogFileName(), Block(5)).ok());
    EXPECT_EQ(ReadLog(), Block(0) + Block(1) + Block(2) + Block(5));
}

// A failure belongs to the capture it happened in: a log chosen anew starts with no mark, and its
// own failure gets a box of its own.
TEST_F(ReceiveLogTest, ANewLogAfterAFailingOneClearsTheMarkAndItsOwnFailureGetsABox)
{
    LogPath = QStringLiteral("/dev/full");
    StartCapturing();
    Pty.Send("a");
    ASSERT_TRUE(WaitUntil([&] { return Errors.size() == 1; }));
    EXPECT_EQ(Panel5(), QStringLiteral("Błąd zapisu: /dev/full"));

    const QString Second = Folder.filePath(QStringLiteral("brak/nowy.log"));
    Form->mnuLog->trigger();
    WhenModal<TPlacesOpenDialog>([&](TPlacesOpenDialog* Dialog) {
        auto* Edit = Dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(Edit, nullptr);
        Edit->setText(Second);
        QTest::keyClick(Edit, Qt::Key_Return);
    });
    Form->mnuLog->trigger();
    ASSERT_EQ(Form->Session->LogFileName(), Second);
    EXPECT_TRUE(Form->Session->LogError().isEmpty());
    EXPECT_EQ(Panel5(), Second);
    Pty.Send("b");
    ASSERT_TRUE(WaitUntil([&] { return Errors.size() == 2; }));
    EXPECT_TRUE(Errors[1].startsWith(QStringLiteral("Nie można otworzyć pliku ") + Second + ':')) << Errors[1].toStdString();
    EXPECT_EQ(Panel5(), QStringLiteral("Błąd zapisu: ") + Second);
}

// The log on a full disk while the line keeps sending, in the window as the user has it: one box,
// which holds nothing up (bytes keep reaching the screen, no second box comes, up or closed), and
// with it up or closed the user can stop the capture, close the port or close the window.
enum class TUserAction { StopCapture, ClosePort, CloseWindow };

struct TFullDisk {
    const char* Name;
    bool CloseTheBox;
    TUserAction Action;
};

void PrintTo(const TFullDisk& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class FullDiskTest : public ReceiveLogTest, public testing::WithParamInterface<TFullDisk> {
protected:
    QList<QMessageBox*> Boxes() const { return Form ? Form->findChildren<QMessageBox*>() : QList<QMessageBox*>(); }
    // Waits until another Bytes received bytes are on the screen.
    bool ScreenGrowsBy(int Bytes)
    {
        const int Lines = Form->Memo1->Model().LineCount();
        return WaitUntil([&] { return Form->Memo1->Model().LineCount() >= Lines + Bytes / MaxAsciiColumn; }, 20000);
    }
};

TEST_P(FullDiskTest, OneBoxThatHoldsNothingUp)
{
    // The real box, as the user sees it.
    Recorder.Exception = nullptr;
    const TNoModalWindows NotModal;
    LogPath = QStringLiteral("/dev/full");
    StartCapturing();
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form));
    const TSteadySender Line(Pty.Master());

    ASSERT_TRUE(WaitUntil([&] { return !Boxes().isEmpty(); }));
    const QPointer<QMessageBox> Box = Boxes().value(0);
    EXPECT_TRUE(Box->isVisible());
    EXPECT_EQ(Box->windowTitle(), QStringLiteral("Varkolen"));
    EXPECT_TRUE(Box->text().startsWith(QStringLiteral("Nie można zapisać pliku /dev/full:"))) << Box->text().toStdString();
    EXPECT_TRUE(Box->text().endsWith(QStringLiteral("(%1)").arg(ENOSPC))) << Box->text().toStdString();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(Panel5(), QStringLiteral("Błąd zapisu: /dev/full"));
    ASSERT_TRUE(ScreenGrowsBy(4096));
    EXPECT_EQ(Boxes().size(), 1);

    if (GetParam().CloseTheBox) {
        Box->button(QMessageBox::Ok)->click();
        ASSERT_TRUE(WaitUntil([&] { return Box.isNull(); }));
        ASSERT_TRUE(ScreenGrowsBy(4096));
        EXPECT_TRUE(Boxes().isEmpty()) << "a second box for the same run of failures";
    }
    // The user comes back to the window, as with a click on it. (A window counts as active while
    // a box of its own has the focus, so the wait is for the focus itself.)
    Form->activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWindow() == Form->windowHandle(); }));

    switch (GetParam().Action) {
    case TUserAction::StopCapture:
        QTest::keyClick(Form, Qt::Key_F1, Qt::AltModifier);
        EXPECT_FALSE(Form->mnuLog->isChecked());
        EXPECT_TRUE(Form->Session->LogFileName().isEmpty());
        EXPECT_EQ(Panel5(), QString());
        ASSERT_TRUE(ScreenGrowsBy(4096));
        EXPECT_EQ(Boxes().size(), GetParam().CloseTheBox ? 0 : 1);
        break;
    case TUserAction::ClosePort:
        QTest::keyClick(Form, Qt::Key_O, Qt::AltModifier);
        EXPECT_FALSE(Form->Comm1->IsOpen());
        EXPECT_FALSE(Form->mnuStart->isChecked());
        EXPECT_EQ(Boxes().size(), GetParam().CloseTheBox ? 0 : 1);
        break;
    case TUserAction::CloseWindow:
        QTest::keyClick(Form, Qt::Key_F4, Qt::AltModifier);
        ASSERT_TRUE(WaitUntil([&] { return Form.isNull(); }));
        EXPECT_TRUE(Box.isNull());
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FullDiskTest,
    testing::Values(TFullDisk{"BoxUpStopCapture", false, TUserAction::StopCapture},
                    TFullDisk{"BoxClosedStopCapture", true, TUserAction::StopCapture},
                    TFullDisk{"BoxUpClosePort", false, TUserAction::ClosePort},
                    TFullDisk{"BoxClosedClosePort", true, TUserAction::ClosePort},
                    TFullDisk{"BoxUpCloseWindow", false, TUserAction::CloseWindow},
                    TFullDisk{"BoxClosedCloseWindow", true, TUserAction::CloseWindow}),
    [](const testing::TestParamInfo<TFullDisk>& Info) { return std::string(Info.param.Name); });

// Every way a log write can fail: the error names the action, the file, the system's reason and
// its code, the file is not left open, and capture stays set for the next block.
struct TLogFailure {
    const char* Name;
    const char* Action;
    int Code;
};

class LogFailureTest : public ReceiveLogTest, public testing::WithParamInterface<TLogFailure> {
protected:
    QString FailingPath()
    {
        const QString Case = QString::fromLatin1(GetParam().Name);
        if (Case == QLatin1String("MissingFolder"))
            return Folder.filePath(QStringLiteral("brak/odbior.log"));
        if (Case == QLatin1String("Folder"))
            return Folder.path();
        if (Case == QLatin1String("FullDisk"))
            return QStringLiteral("/dev/full");
        if (Case == QLatin1String("PipeWithoutReader")) {
            const QString Pipe = Folder.filePath(QStringLiteral("potok.log"));
            EXPECT_EQ(mkfifo(QFile::encodeName(Pipe).constData(), 0666), 0);
            EXPECT_EQ(chmod(QFile::encodeName(Pipe).constData(), 0666), 0);
            return Pipe;
        }
        QFile Log(LogPath);
        EXPECT_TRUE(Log.open(QIODevice::WriteOnly));
        EXPECT_TRUE(Log.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        return LogPath;
    }
};

// Counted by target, not in total: Qt's own threads open and close descriptors of their own meanwhile.
int DescriptorsOn(const QString& Path)
{
    const QString Canonical = QFileInfo(Path).canonicalFilePath();
    const QString Target = Canonical.isEmpty() ? Path : Canonical;
    const QDir Fds(QStringLiteral("/proc/self/fd"));
    int Count = 0;
    for (const QString& Fd : Fds.entryList(QDir::Files | QDir::System))
        if (QFileInfo(Fds.filePath(Fd)).symLinkTarget() == Target)
            ++Count;
    return Count;
}

TEST_P(LogFailureTest, FailureIsAnInOutErrorNamingFileReasonAndCode)
{
    ASSERT_EQ(chmod(QFile::encodeName(Folder.path()).constData(), 0755), 0);
    const QString Path = FailingPath();
    WriteSettings(CaptureOptions(Path));
    Create();
    const TUnprivileged User;
    ASSERT_TRUE(User.Ok());
    const TCaptureOutcome Outcome = AppendToCapture(Form->Session->LogFileName(), "dane");
    EXPECT_TRUE(!Outcome.ok()) << "no error";
    if (!Outcome.ok()) {
        const int Code = GetParam().Code;
        EXPECT_EQ(Outcome.error().Code, Code);
        EXPECT_EQ(CaptureFailure(Outcome, Path), QString::fromUtf8(GetParam().Action) + QLatin1Char(' ') + Path + QStringLiteral(": ") +
                                   ErrorReason(Code) + QStringLiteral(" (%1)").arg(Code));
    }
    EXPECT_EQ(DescriptorsOn(Path), 0);
    EXPECT_EQ(Form->Session->LogFileName(), Path);
    EXPECT_TRUE(Form->mnuLog->isChecked());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, LogFailureTest,
    testing::Values(TLogFailure{"MissingFolder", "Nie można otworzyć pliku", ENOENT},
                    TLogFailure{"ReadOnly", "Nie można otworzyć pliku", EACCES},
                    TLogFailure{"Folder", "Nie można otworzyć pliku", EISDIR},
                    TLogFailure{"FullDisk", "Nie można zapisać pliku", ENOSPC},
                    TLogFailure{"PipeWithoutReader", "Nie można otworzyć pliku", ENXIO}),
    [](const testing::TestParamInfo<TLogFailure>& Info) { return std::string(Info.param.Name); });

TEST_F(ReceiveLogTest, MissingFolderIsReportedThroughTheReceivePathAndNotCreated)
{
    const QString Path = Folder.filePath(QStringLiteral("brak/odbior.log"));
    WriteSettings(CaptureOptions(Path));
    Create();
    Open();
    Pty.Send("x");
    ASSERT_TRUE(WaitUntil([&] { return Errors.size() == 1; }));
    EXPECT_TRUE(Errors[0].contains(Path)) << Errors[0].toStdString();
    EXPECT_TRUE(Screen().contains('x'));
    EXPECT_FALSE(QFileInfo::exists(Folder.filePath(QStringLiteral("brak"))));
    EXPECT_EQ(Form->Session->LogFileName(), Path);
    EXPECT_FALSE(Form->Session->RxBusy());
}

// A megabyte holding every byte value, through the whole receive path in each display mode.
class MegabyteTest : public ReceiveLogTest, public testing::WithParamInterface<const char*> {};

TEST_P(MegabyteTest, EveryByteValueArrivesInTheLogUnchanged)
{
    StartCapturing(GetParam());
    ASSERT_EQ(Form->ModeName(), QString::fromLatin1(GetParam()));
    QByteArray Data(1 << 20, Qt::Uninitialized);
    for (int N = 0; N < Data.size(); ++N)
        Data[N] = char(N & 0xff);
    // The writer gives up when the test does, so a fault cannot leave it blocked on a full pty.
    fcntl(Pty.Master(), F_SETFL, fcntl(Pty.Master(), F_GETFL) | O_NONBLOCK);
    std::atomic<bool> GiveUp{false};
    std::thread Writer([&] {
        qsizetype Sent = 0;
        while (Sent < Data.size() && !GiveUp.load()) {
            const ssize_t N = write(Pty.Master(), Data.constData() + Sent, size_t(Data.size() - Sent));
            if (N > 0) {
                Sent += N;
            } else {
                pollfd P{Pty.Master(), POLLOUT, 0};
                poll(&P, 1, 100);
            }
        }
    });
    const bool Arrived = WaitUntil([&] { return LogSize() >= Data.size(); }, 120000);
    GiveUp.store(true);
    Writer.join();
    ASSERT_TRUE(Arrived) << LogSize() << " bytes in the log";
    const QByteArray Log = ReadLog();
    ASSERT_EQ(Log.size(), Data.size());
    const auto Differ = std::mismatch(Log.begin(), Log.end(), Data.begin());
    EXPECT_EQ(Differ.first, Log.end()) << "first difference at offset " << (Differ.first - Log.begin());
    EXPECT_TRUE(Errors.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Modes, MegabyteTest, testing::Values("ASCII", "HEX", "FAST"),
                         [](const testing::TestParamInfo<const char*>& Info) {
                             return std::string(Info.param);
                         });

} // namespace
