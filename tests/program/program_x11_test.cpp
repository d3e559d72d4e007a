// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The whole program as its users drive it: the real binary on a real X server (an Xvfb of each
// test's own), real key and mouse events sent through the server with xdotool, a pty at the far
// end of the line. What the screen shows is read back the way a user copies it: the context menu's
// "Zaznacz wszystko", then Ctrl+Insert, and the X clipboard as its owner gives it; a picture of the
// window is kept under build/artifacts/ for a person to look at, not compared.
#include "base/Cp1250.h"
#include "storage/IniFile.h"
#include "support/CannotRun.h"
#include "support/CoreSupport.h"
#include "support/ProgramOnX.h"
#include "support/XServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int DeadlineMs = 30000;

QByteArray ReadFile(const QString& Path)
{
    QFile File(Path);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// The bytes of a hex dump as the screen draws it: per line up to 16 two-digit values at columns
// 3(n-1), one more after the eighth, the byte's character at column 52 + n (+1 after the
// eighth), a dot for a control byte. A cell that does not match stops the line; a character that
// does not match its byte is a fault of the dump and is reported in Faults.
QByteArray HexDumpBytes(const QString& Text, QStringList& Faults)
{
    QByteArray Bytes;
    for (const QString& Line : Text.split(QLatin1Char('\n'))) {
        for (int N = 1; N <= 16; ++N) {
            const int Gap = N > 8 ? 1 : 0;
            bool Ok = false;
            const int Value = Line.mid(3 * (N - 1) + Gap, 2).toInt(&Ok, 16);
            if (!Ok || Line.mid(3 * (N - 1) + Gap, 2).trimmed().size() != 2)
                break;
            Bytes.append(char(Value));
            const int At = N + 51 + Gap;
            const QChar Shown = At < Line.size() ? Line.at(At) : QChar();
            // A byte without a visible character (a control, the soft hyphen) is copied as ".".
            const QChar Char = AnsiChar(uchar(Value));
            const bool Invisible = Char.category() == QChar::Other_Control || Char.category() == QChar::Other_Format;
            const QChar Expected = Value < 32 || Invisible ? QLatin1Char('.') : Char;
            if (Shown != Expected)
                Faults << QStringLiteral("byte %1 shown as U+%2").arg(Value, 2, 16, QLatin1Char('0'))
                              .arg(Shown.unicode(), 4, 16, QLatin1Char('0'));
        }
    }
    return Bytes;
}

// True when A and B show the same picture. Qt keeps pictures premultiplied, so the colour of a
// nearly transparent pixel comes back a little off: each pixel's alpha must match and its colour,
// weighted by that alpha, be within one step.
bool SamePicture(const QImage& A, const QImage& B)
{
    if (A.size() != B.size())
        return false;
    for (int Y = 0; Y < A.height(); ++Y) {
        for (int X = 0; X < A.width(); ++X) {
            const QRgb P = A.pixel(X, Y), Q = B.pixel(X, Y);
            if (qAlpha(P) != qAlpha(Q))
                return false;
            for (int Shift : {16, 8, 0})
                if (std::abs(int((P >> Shift) & 0xff) - int((Q >> Shift) & 0xff)) * qAlpha(P) > 255)
                    return false;
        }
    }
    return true;
}

// Bytes read from a pty's master side, with the time each read arrived.
struct TArrival {
    QByteArray Bytes;
    qint64 AtMs;
};

std::vector<TArrival> ReadArrivals(int Master, int Count, const QElapsedTimer& Clock)
{
    std::vector<TArrival> Arrivals;
    int Total = 0;
    QDeadlineTimer Deadline(DeadlineMs);
    while (Total < Count && !Deadline.hasExpired()) {
        pollfd Fd{Master, POLLIN, 0};
        if (poll(&Fd, 1, 100) <= 0)
            continue;
        char Buffer[256];
        const ssize_t Got = read(Master, Buffer, sizeof Buffer);
        if (Got <= 0)
            continue;
        Arrivals.push_back({QByteArray(Buffer, int(Got)), Clock.elapsed()});
        Total += int(Got);
    }
    return Arrivals;
}

class ProgramOnX : public testing::Test {
protected:
    void SetUp() override
    {
        QString Why;
        if (!X.Start(Why))
            CANNOT_RUN(Why.toStdString());
        ASSERT_TRUE(X.Connect(Why)) << Why.toStdString();
        ASSERT_TRUE(Folder.isValid());
        // A copy of the program of its own: the settings file lives beside the program.
        Program = CopyProgram(QStringLiteral(VARKOLEN_PROGRAM), Folder.path());
        ASSERT_FALSE(Program.isEmpty());
        // The instance marker's folder: this test's copies see each other and no one else's.
        Runtime = Folder.filePath(QStringLiteral("runtime"));
        ASSERT_EQ(mkdir(QFile::encodeName(Runtime).constData(), 0700), 0);
    }
    void TearDown() override
    {
        const QString Name = QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name());
        // One picture of every copy still running, numbered in the order they started.
        for (size_t N = 0; N < Shown.size(); ++N)
            if (Shown[N].first->state() == QProcess::Running)
                KeepPicture(Shown[N].second, QStringLiteral("%1-%2").arg(Name).arg(N + 1));
        // Each copy still running is stopped by its own process id.
        for (const auto& Run : Runs) {
            if (Run->state() != QProcess::NotRunning) {
                Run->kill();
                Run->waitForFinished(DeadlineMs);
            }
        }
        Runs.clear();
    }

    QString Settings() const { return Folder.filePath(QStringLiteral("varkolen.ini")); }
    QString Path(const char* Name) const { return Folder.filePath(QString::fromLatin1(Name)); }
    void WriteSettings(const QByteArray& Text)
    {
        QFile File(Settings());
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        ASSERT_EQ(File.write(Text), Text.size());
    }
    QByteArray Setting(const char* Section, const char* Key, const QString& File = QString()) const
    {
        return TIniFile(File.isEmpty() ? Settings() : File)
            .ReadString(QString::fromLatin1(Section), QString::fromLatin1(Key), "<none>");
    }

    // Starts a copy of the program and gives its main window once it shows.
    quint64 Start(QProcess*& Started)
    {
        auto Run = std::make_unique<QProcess>();
        QProcessEnvironment Env = ProgramEnvironment(X, Runtime, Path("config"));
        for (auto It = Extra.cbegin(); It != Extra.cend(); ++It)
            Env.insert(It.key(), It.value());
        Run->setProcessEnvironment(Env);
        Run->setProcessChannelMode(QProcess::ForwardedChannels);
        EndsWithTest(*Run);
        Run->start(Program, {});
        Started = Run.get();
        Runs.push_back(std::move(Run));
        if (!Started->waitForStarted(DeadlineMs))
            return 0;
        QList<quint64> Found;
        WaitFor([&] {
            Found = X.Windows(Started->processId(), QStringLiteral("^Varkolen$"));
            return !Found.isEmpty() || Started->state() != QProcess::Running;
        });
        if (Found.isEmpty())
            return 0;
        Shown.emplace_back(Started, Found.first());
        return Found.first();
    }
    // A copy of the program with Com1 bound to Pty, its port opened with Alt+O.
    void StartOnPort(const TPty& Pty, QProcess*& Run, quint64& Window)
    {
        WriteSettings("[Porty]\nCom1=" + QFile::encodeName(Pty.SlavePath()) + "\n");
        Window = Start(Run);
        ASSERT_NE(Window, 0u) << "the main window did not show";
        ASSERT_TRUE(X.Keys(Window, {QStringLiteral("alt+o")}));
        ASSERT_TRUE(WaitFor([&] { return PortHeld(Pty.SlavePath()); })) << "Alt+O did not open the port";
    }
    // Alt+F4, and the process ends.
    bool Quit(QProcess* Run, quint64 Window)
    {
        return X.Keys(Window, {QStringLiteral("alt+F4")}) && Run->waitForFinished(DeadlineMs) &&
               Run->exitStatus() == QProcess::NormalExit && Run->exitCode() == 0;
    }
    // A window of the process other than the main one, once it shows: a dialog or a menu.
    quint64 OtherWindow(QProcess* Run, quint64 Main)
    {
        quint64 Other = 0;
        WaitFor([&] {
            for (quint64 W : X.Windows(Run->processId()))
                if (W != Main)
                    Other = W;
            return Other != 0;
        });
        return Other;
    }
    // Chooses the capture log through "Plik log..." (Alt+F1) and its file dialog.
    void ChooseLog(QProcess* Run, quint64 Window, const QString& Log)
    {
        ASSERT_TRUE(X.Keys(Window, {QStringLiteral("alt+F1")}));
        const quint64 Dialog = OtherWindow(Run, Window);
        ASSERT_NE(Dialog, 0u) << "the file dialog did not show";
        ASSERT_TRUE(X.Keys(Dialog, {QStringLiteral("ctrl+a")}));
        ASSERT_TRUE(X.Xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), Log}));
        ASSERT_TRUE(X.Xdo({QStringLiteral("key"), QStringLiteral("Return")}));
        EXPECT_TRUE(WaitFor([&] { return Setting("Opcje", "Log") == QFile::encodeName(Log); }))
            << "the chosen log was not saved";
        ASSERT_TRUE(WaitFor([&] { return X.Windows(Run->processId()).size() == 1; }));
    }
    // Everything on the screen, as "Zaznacz wszystko" from its context menu and Ctrl+Insert copy it.
    QString ScreenText(QProcess* Run, quint64 Window)
    {
        if (!X.Xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(Window),
                    QStringLiteral("300"), QStringLiteral("180"), QStringLiteral("click"), QStringLiteral("3")}))
            return QString();
        if (OtherWindow(Run, Window) == 0)
            return QString();
        // The menu holds "Kopiuj" and "Zaznacz wszystko": Up comes round to the last one.
        if (!X.Xdo({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30"),
                    QStringLiteral("Up"), QStringLiteral("Return")}) ||
            !WaitFor([&] { return X.Windows(Run->processId()).size() == 1; }) ||
            !X.Keys(Window, {QStringLiteral("ctrl+Insert")}))
            return QString();
        std::optional<QString> Text;
        WaitFor([&] { return (Text = X.Clipboard()).has_value(); });
        return Text.value_or(QString());
    }
    void KeepPicture(quint64 Window, const QString& Name)
    {
        const QImage Picture = X.Grab(Window);
        QDir().mkpath(QStringLiteral(VARKOLEN_ARTIFACTS));
        if (!Picture.isNull())
            Picture.save(QStringLiteral(VARKOLEN_ARTIFACTS "/") + Name + QStringLiteral(".png"));
    }

    TXServer X;
    // Set in the environment of the copies started after.
    QMap<QString, QString> Extra;
    QTemporaryDir Folder;
    QString Program;
    QString Runtime;
    std::vector<std::unique_ptr<QProcess>> Runs;
    std::vector<std::pair<QProcess*, quint64>> Shown;
};

TEST_F(ProgramOnX, EveryReceivedByteShowsInTheHexDumpAndGoesToTheLogByteForByte)
{
    TPty Pty;
    WriteSettings("[Porty]\nCom1=" + QFile::encodeName(Pty.SlavePath()) + "\n");
    QProcess* Run = nullptr;
    const quint64 Window = Start(Run);
    ASSERT_NE(Window, 0u) << "the main window did not show";
    // HEX from the menu "Varkolen" (Alt+V, &Hex), a log chosen in the file dialog.
    ASSERT_TRUE(X.Keys(Window, {QStringLiteral("alt+v"), QStringLiteral("h")}));
    ASSERT_TRUE(WaitFor([&] { return Setting("Opcje", "Varkolen") == "HEX"; }));
    const QString Log = Path("capture.log");
    ChooseLog(Run, Window, Log);
    ASSERT_TRUE(X.Keys(Window, {QStringLiteral("alt+o")}));
    ASSERT_TRUE(WaitFor([&] { return PortHeld(Pty.SlavePath()); })) << "Alt+O did not open the port";

    QByteArray Every;
    for (int Value = 0; Value < 256; ++Value)
        Every.append(char(Value));
    Pty.Send(Every);
    EXPECT_TRUE(WaitFor([&] { return QFileInfo(Log).size() >= Every.size(); }));
    EXPECT_EQ(ReadFile(Log), Every);

    QStringList Faults;
    const QString Screen = ScreenText(Run, Window);
    EXPECT_EQ(HexDumpBytes(Screen, Faults), Every) << Screen.toStdString();
    EXPECT_TRUE(Faults.isEmpty()) << Faults.join(QStringLiteral("; ")).toStdString();
}

TEST_F(ProgramOnX, TypedKeysAndAMacroReachTheLineExactlyWithThePauseHeld)
{
    TPty Pty;
    // Alt+1 plays: "ab", a null and 0xFF, a pause of 900 ms, then "~" and CR.
    WriteSettings("[Porty]\nCom1=" + QFile::encodeName(Pty.SlavePath()) +
                  "\n[Makroinstrukcje]\nAlt1=ab&00&ff~9&7E&0D\n");
    QProcess* Run = nullptr;
    const quint64 Window = Start(Run);
    ASSERT_NE(Window, 0u) << "the main window did not show";
    ASSERT_TRUE(X.Keys(Window, {QStringLiteral("alt+o")}));
    ASSERT_TRUE(WaitFor([&] { return PortHeld(Pty.SlavePath()); })) << "Alt+O did not open the port";

    ASSERT_TRUE(X.Xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
                       QStringLiteral("Zażółć 1!")}));
    ASSERT_TRUE(X.Keys(Window, {QStringLiteral("Return"), QStringLiteral("BackSpace"),
                                QStringLiteral("Tab"), QStringLiteral("ctrl+c")}));
    const QByteArray Typed = ToAnsi(QStringLiteral("Zażółć 1!")) + "\r\b\t\x03";
    EXPECT_EQ(Pty.Receive(Typed.size(), DeadlineMs), Typed);

    QElapsedTimer Clock;
    Clock.start();
    ASSERT_TRUE(X.Keys(Window, {QStringLiteral("alt+1")}));
    const QByteArray Before("ab\0\xff", 4);
    const QByteArray After("~\r");
    const std::vector<TArrival> Arrivals = ReadArrivals(Pty.Master(), Before.size() + After.size(), Clock);
    QByteArray All;
    qint64 LastBefore = -1;
    qint64 FirstAfter = -1;
    for (const TArrival& A : Arrivals) {
        for (char Byte : A.Bytes) {
            if (All.size() < Before.size())
                LastBefore = A.AtMs;
            else if (FirstAfter < 0)
                FirstAfter = A.AtMs;
            All.append(Byte);
        }
    }
    ASSERT_EQ(All, Before + After);
    // Nine tenths of a second in ticks of 50 ms; a read that came late can only shorten what is
    // seen here, so the bound holds room for a loaded machine.
    EXPECT_GE(FirstAfter - LastBefore, 600) << "the pause was not held";
}

// SIGTERM while a modal dialog is open: the dialog goes as Escape would close it, then the window,
// and the program ends by itself with its normal exit, leaving the port free.
TEST_F(ProgramOnX, SigtermWithTheLineDialogOpenEndsTheProgramCleanly)
{
    TPty Pty;
    WriteSettings("[Porty]\nCom1=" + QFile::encodeName(Pty.SlavePath()) + "\n");
    QProcess* Run = nullptr;
    const quint64 Window = Start(Run);
    ASSERT_NE(Window, 0u) << "the main window did not show";
    ASSERT_TRUE(X.Keys(Window, {QStringLiteral("alt+l")}));
    ASSERT_NE(OtherWindow(Run, Window), 0u) << "the line parameters dialog did not show";
    Run->terminate();
    ASSERT_TRUE(Run->waitForFinished(DeadlineMs)) << "the program did not end";
    EXPECT_EQ(Run->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Run->exitCode(), 0);
    EXPECT_FALSE(PortHeld(Pty.SlavePath()));
}

TEST_F(ProgramOnX, StartedAgainItComesBackWithPortModeEchoAndLog)
{
    TPty First;
    TPty Second;
    WriteSettings("[Porty]\nCom1=" + QFile::encodeName(First.SlavePath()) +
                  "\nCom2=" + QFile::encodeName(Second.SlavePath()) + "\n");
    const QString Log = Path("restart.log");
    {
        QProcess* Run = nullptr;
        const quint64 Window = Start(Run);
        ASSERT_NE(Window, 0u) << "the main window did not show";
        // "Linia..." (Alt+L): the port list has the focus; Down takes Com2, Return is OK.
        ASSERT_TRUE(X.Keys(Window, {QStringLiteral("alt+l")}));
        const quint64 Dialog = OtherWindow(Run, Window);
        ASSERT_NE(Dialog, 0u) << "the line parameters dialog did not show";
        ASSERT_TRUE(X.Keys(Dialog, {QStringLiteral("Down"), QStringLiteral("Return")}));
        ASSERT_TRUE(WaitFor([&] { return Setting("Port", "Numer") == "2"; }));
        ASSERT_TRUE(WaitFor([&] { return X.Windows(Run->processId()).size() == 1; }));
        ASSERT_TRUE(X.Keys(Window, {QStringLiteral("alt+e")}));
        ASSERT_TRUE(WaitFor([&] { return Setting("Opcje", "Echo") == "1"; }));
        ASSERT_TRUE(X.Keys(Window, {QStringLiteral("alt+v"), QStringLiteral("h")}));
        ASSERT_TRUE(WaitFor([&] { return Setting("Opcje", "Varkolen") == "HEX"; }));
        ChooseLog(Run, Window, Log);
        ASSERT_TRUE(Quit(Run, Window));
    }
    QProcess* Run = nullptr;
    const quint64 Window = Start(Run);
    ASSERT_NE(Window, 0u) << "the main window did not show again";
    ASSERT_TRUE(X.Keys(Window, {QStringLiteral("alt+o")}));
    ASSERT_TRUE(WaitFor([&] { return PortHeld(Second.SlavePath()); })) << "Com2 was not opened";
    EXPECT_FALSE(PortHeld(First.SlavePath()));
    Second.Send("\x01\x02" "AB");
    // The log is still chosen: received bytes go to it.
    EXPECT_TRUE(WaitFor([&] { return ReadFile(Log) == "\x01\x02" "AB"; })) << ReadFile(Log).toHex().constData();
    ASSERT_TRUE(X.Keys(Window, {QStringLiteral("k")}));
    EXPECT_EQ(Second.Receive(1, DeadlineMs), "k");
    // HEX is in force and echo is on: the typed key is drawn after the received bytes.
    QStringList Faults;
    const QString Screen = ScreenText(Run, Window);
    EXPECT_EQ(HexDumpBytes(Screen, Faults), QByteArray("\x01\x02" "ABk")) << Screen.toStdString();
    EXPECT_TRUE(Faults.isEmpty()) << Faults.join(QStringLiteral("; ")).toStdString();
}

// Ctrl+F is a byte for the line; Ctrl+Shift+F opens the find bar, whose match is selected and
// copied from the screen once Escape has closed the bar.
TEST_F(ProgramOnX, CtrlShiftFFindsInTheScrollbackAndCtrlFGoesDownTheLine)
{
    TPty Pty;
    QProcess* Run = nullptr;
    quint64 Window = 0;
    ASSERT_NO_FATAL_FAILURE(StartOnPort(Pty, Run, Window));
    Pty.Send("boot ok\r\nsensor Overheat\r\nfine\r\n");
    ASSERT_TRUE(X.Keys(Window, {QStringLiteral("ctrl+f")}));
    EXPECT_EQ(Pty.Receive(1, DeadlineMs), QByteArray("\x06"));

    ASSERT_TRUE(X.Keys(Window, {QStringLiteral("ctrl+shift+f")}));
    ASSERT_TRUE(X.Xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                       QStringLiteral("overheat")}));
    ASSERT_TRUE(X.Xdo({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30"),
                       QStringLiteral("Escape"), QStringLiteral("ctrl+Insert")}));
    std::optional<QString> Copied;
    EXPECT_TRUE(WaitFor([&] { return (Copied = X.Clipboard()).has_value() && *Copied == QStringLiteral("Overheat"); }))
        << Copied.value_or(QStringLiteral("<nothing>")).toStdString();
    // Nothing of the search went down the line.
    ASSERT_TRUE(X.Keys(Window, {QStringLiteral("k")}));
    EXPECT_EQ(Pty.Receive(1, DeadlineMs), QByteArray("k"));
}

TEST_F(ProgramOnX, ASecondCopyBesideTheFirstLeavesTheSettingsFileUntouched)
{
    TPty First;
    TPty Second;
    WriteSettings("[Porty]\nCom1=" + QFile::encodeName(First.SlavePath()) +
                  "\nCom2=" + QFile::encodeName(Second.SlavePath()) + "\n");
    QProcess* FirstRun = nullptr;
    const quint64 FirstWindow = Start(FirstRun);
    ASSERT_NE(FirstWindow, 0u) << "the first copy's window did not show";
    const QByteArray Before = ReadFile(Settings());

    QProcess* SecondRun = nullptr;
    const quint64 SecondWindow = Start(SecondRun);
    ASSERT_NE(SecondWindow, 0u) << "the second copy's window did not show";
    ASSERT_TRUE(X.Keys(SecondWindow, {QStringLiteral("alt+e"), QStringLiteral("alt+v"), QStringLiteral("h"),
                                      QStringLiteral("alt+l")}));
    const quint64 Dialog = OtherWindow(SecondRun, SecondWindow);
    ASSERT_NE(Dialog, 0u) << "the line parameters dialog did not show";
    ASSERT_TRUE(X.Keys(Dialog, {QStringLiteral("Down"), QStringLiteral("Return")}));
    ASSERT_TRUE(WaitFor([&] { return X.Windows(SecondRun->processId()).size() == 1; }));
    // Opening Com2 shows that the copy took every command before it.
    ASSERT_TRUE(X.Keys(SecondWindow, {QStringLiteral("alt+o")}));
    ASSERT_TRUE(WaitFor([&] { return PortHeld(Second.SlavePath()); })) << "Com2 was not opened";
    EXPECT_EQ(ReadFile(Settings()), Before);
    ASSERT_TRUE(Quit(SecondRun, SecondWindow));
    EXPECT_EQ(ReadFile(Settings()), Before);

    // The first copy does write: the file above would have shown a write.
    ASSERT_TRUE(X.Keys(FirstWindow, {QStringLiteral("alt+e")}));
    EXPECT_TRUE(WaitFor([&] { return Setting("Opcje", "Echo") == "1"; }));
}

TEST_F(ProgramOnX, TheWindowBelongsToItsDesktopEntryAndShowsItsIcon)
{
    QProcess* Run = nullptr;
    const quint64 Window = Start(Run);
    ASSERT_NE(Window, 0u) << "the main window did not show";
    // A desktop matches the window to its entry by the entry's StartupWMClass.
    const QByteArray Entry = ReadFile(QStringLiteral(VARKOLEN_DESKTOP_ENTRY));
    const qsizetype At = Entry.indexOf("\nStartupWMClass=");
    ASSERT_GE(At, 0) << "the desktop entry names no StartupWMClass";
    const QByteArray Class = Entry.mid(At + 16, Entry.indexOf('\n', At + 1) - At - 16);
    EXPECT_EQ(X.WmClass(Window), QStringList({QStringLiteral("varkolen"), QString::fromUtf8(Class)}));

    QImage Icon(QStringLiteral(VARKOLEN_ICON));
    ASSERT_FALSE(Icon.isNull());
    const QList<QImage> Shown = X.Icons(Window);
    ASSERT_FALSE(Shown.isEmpty()) << "the window has no _NET_WM_ICON";
    EXPECT_TRUE(std::any_of(Shown.begin(), Shown.end(), [&](const QImage& P) { return SamePicture(P, Icon); }))
        << "no picture of _NET_WM_ICON is the program's icon";
}

TEST_F(ProgramOnX, AnInstalledCopyKeepsItsSettingsInTheUsersConfigFolder)
{
    // cmake --install into a folder of the test's own, as a package would lay it out.
    const QString Root = Path("root");
    QProcess Install;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QStringLiteral("DESTDIR"), Root);
    Install.setProcessEnvironment(Env);
    Install.start(QStringLiteral("cmake"), {QStringLiteral("--install"), QStringLiteral(VARKOLEN_BUILD_DIR),
                                            QStringLiteral("--prefix"), QStringLiteral("/usr")});
    ASSERT_TRUE(Install.waitForFinished(DeadlineMs));
    ASSERT_EQ(Install.exitCode(), 0) << Install.readAllStandardError().constData();
    Program = Root + QStringLiteral("/usr/bin/varkolen");

    QProcess* Run = nullptr;
    const quint64 Window = Start(Run);
    ASSERT_NE(Window, 0u) << "the installed program's window did not show";
    ASSERT_TRUE(X.Keys(Window, {QStringLiteral("alt+e")}));
    const QString Config = Path("config/varkolen/varkolen.ini");
    EXPECT_TRUE(WaitFor([&] { return Setting("Opcje", "Echo", Config) == "1"; }));
    EXPECT_FALSE(QFile::exists(Root + QStringLiteral("/usr/bin/varkolen.ini")));
}

} // namespace

namespace {

// A session bus of the test's own, with the accessibility bus started on it, for copies of the
// program that assistive technology reads.
class AccessibleProgramOnX : public ProgramOnX {
protected:
    void SetUp() override
    {
        ProgramOnX::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        QString Why;
        const TAccessibilityBus::TStarted Started = Bus.Start(Why);
        if (Started == TAccessibilityBus::CannotRun)
            CANNOT_RUN(Why.toStdString());
        ASSERT_EQ(Started, TAccessibilityBus::Started) << Why.toStdString();
        for (auto It = Bus.Variables().cbegin(); It != Bus.Variables().cend(); ++It)
            Extra.insert(It.key(), It.value());
    }
    QProcessEnvironment Environment() const
    {
        QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
        for (auto It = Extra.cbegin(); It != Extra.cend(); ++It)
            Env.insert(It.key(), It.value());
        return Env;
    }
    // Starts the probe that reads Run's windows through AT-SPI.
    void StartProbe(QProcess& Probe, QProcess* Run, const char* What)
    {
        Probe.setProcessEnvironment(Environment());
        EndsWithTest(Probe);
        Probe.start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral(VARKOLEN_SOURCE_DIR "/tests/scripts/atspi_probe.py"),
                     QString::number(Run->processId()), QString::fromLatin1(What)});
    }
    QJsonObject Read(QProcess* Run)
    {
        QProcess Probe;
        StartProbe(Probe, Run, "read");
        if (!Probe.waitForFinished(DeadlineMs))
            return {};
        const QByteArray Out = Probe.readAllStandardOutput();
        EXPECT_EQ(Probe.exitCode(), 0) << Out.toStdString() << Probe.readAllStandardError().toStdString();
        return QJsonDocument::fromJson(Out).object();
    }

    TAccessibilityBus Bus;
};

TEST_F(AccessibleProgramOnX, AScreenReaderReadsTheScreenAndHearsNewLines)
{
    TPty Pty;
    QProcess* Run = nullptr;
    quint64 Window = 0;
    ASSERT_NO_FATAL_FAILURE(StartOnPort(Pty, Run, Window));
    Pty.Send("hello reader\r\nsecond row\r\n");

    QJsonObject Found;
    ASSERT_TRUE(WaitFor([&] {
        Found = Read(Run);
        return Found.value(QStringLiteral("text")).toString().contains(QStringLiteral("second row"));
    })) << QJsonDocument(Found).toJson().toStdString();
    const QString Text = Found.value(QStringLiteral("text")).toString();
    EXPECT_TRUE(Text.startsWith(QStringLiteral("hello reader"))) << Text.toStdString();
    EXPECT_FALSE(Found.value(QStringLiteral("name")).toString().isEmpty());
    // The caret stands after the last character received: the start of the third row.
    const int Stride = int(Text.indexOf(QLatin1Char('\n'))) + 1;
    EXPECT_EQ(Found.value(QStringLiteral("caret")).toInt(), 2 * Stride);
    const QJsonObject Points = Found.value(QStringLiteral("points")).toObject();
    for (auto It = Points.begin(); It != Points.end(); ++It)
        EXPECT_EQ(It.value().toInt(), It.key().toInt()) << "the offset at the middle of character " << It.key().toStdString();
    EXPECT_TRUE(Found.value(QStringLiteral("unnamed")).toArray().isEmpty())
        << QJsonDocument(Found.value(QStringLiteral("unnamed")).toArray()).toJson().toStdString();

    // "Zaznacz wszystko" is the selection the reader is told.
    EXPECT_FALSE(ScreenText(Run, Window).isEmpty());
    Found = Read(Run);
    const QJsonArray Selections = Found.value(QStringLiteral("selections")).toArray();
    ASSERT_EQ(Selections.size(), 1);
    EXPECT_EQ(Selections[0].toArray()[0].toInt(), 0);
    EXPECT_EQ(Selections[0].toArray()[1].toInt(), Found.value(QStringLiteral("text")).toString().size());

    // A line that arrives is told as text inserted where it stands.
    QProcess Listener;
    StartProbe(Listener, Run, "events");
    ASSERT_TRUE(WaitFor([&] {
        return Listener.waitForReadyRead(100) || Listener.canReadLine() || Listener.state() != QProcess::Running;
    }));
    ASSERT_EQ(Listener.readLine().trimmed(), "READY") << Listener.readAllStandardError().toStdString();
    Pty.Send("third row arrives\r\n");
    ASSERT_TRUE(Listener.waitForFinished(DeadlineMs));
    const QJsonObject Event = QJsonDocument::fromJson(Listener.readAllStandardOutput()).object();
    EXPECT_TRUE(Event.value(QStringLiteral("text")).toString().contains(QStringLiteral("third row arrives")))
        << QJsonDocument(Event).toJson().toStdString() << Listener.readAllStandardError().toStdString();
    EXPECT_GE(Event.value(QStringLiteral("offset")).toInt(), 2 * Stride);
}

} // namespace
