// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The program-information window made from real boxes on the offscreen platform: what it shows,
// its sizes with and without a picture, its links opened through the desktop's URL handlers,
// and the system information button with a tool found (or not) on PATH.
#include "dialogs/AboutBox.h"
#include "dialogs/AboutFormU.h"
#include "dialogs/MainAboutBox.h"
#include "ui/MessageBoxes.h"
#include "support/Modal.h"
#include "support/CoreSupport.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Stands in for the desktop's browser and mail program. QDesktopServices finds Record by its name,
// so it has to stay a slot of a class with Q_OBJECT; the moc include at the end of the file
// belongs to this class.
class TUrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> Urls;
public slots:
    void Record(const QUrl& Url) { Urls << Url; }
};

namespace {
class AboutBoxTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Box.SetAppName(QStringLiteral("Varkolen"));
        Box.SetUrl(QStringLiteral("https://example.org/strona"));
        Box.SetEmail(QStringLiteral("autor@example.org"));
    }

    // The window is given a pointer to the fixture's Box, so settings meant for its layout go into
    // Box before this call.
    std::unique_ptr<TAboutWnd> Make() { return std::make_unique<TAboutWnd>(&Box); }

    QTemporaryDir Dir;
    TAboutBox Box;
};

TEST_F(AboutBoxTest, NewBoxShowsItsDefaults)
{
    TAboutBox Fresh;
    TAboutWnd Wnd(&Fresh);
    // With no program name set, the caption is just its fixed tail, leading space included.
    EXPECT_EQ(Wnd.windowTitle(), QStringLiteral(" - Informacje"));
    EXPECT_EQ(Wnd.lblCopyright->text(), TAboutBox::DefaultCopyright());
    EXPECT_EQ(Wnd.lblWarning->text(), TAboutBox::DefaultWarning());
    // The window is never shown here, so isVisible() would be false for every control;
    // isVisibleTo() tells what would appear if the window were shown.
    EXPECT_FALSE(Wnd.lblUrl->isVisibleTo(&Wnd));
    EXPECT_FALSE(Wnd.lblEmail->isVisibleTo(&Wnd));
    EXPECT_TRUE(Wnd.btnSysInfo->isVisibleTo(&Wnd));
    EXPECT_FALSE(Wnd.bvlOuter->isVisibleTo(&Wnd));
}

TEST_F(AboutBoxTest, MainWindowBoxFillsTheWindow)
{
    TAboutBox Main;
    ConfigureMainAboutBox(Main);
    TAboutWnd Wnd(&Main);
    EXPECT_EQ(Wnd.windowTitle(), QStringLiteral("Varkolen - Informacje"));
    EXPECT_EQ(Wnd.lblAppName->text(), QStringLiteral("Varkolen"));
    // The project's one version, as CMakeLists.txt writes it ("1.0.1.0").
    const QStringList Project = QStringLiteral(VARKOLEN_PROJECT_VERSION).split(QLatin1Char('.'));
    ASSERT_EQ(Project.size(), 4);
    EXPECT_EQ(Wnd.lblVersion->text(), QStringLiteral("%1.%2 (Build: %3.%4)")
                                          .arg(Project[0], Project[1], Project[2], Project[3]));
    EXPECT_TRUE(Wnd.lblVersionInfo->isVisibleTo(&Wnd));
    EXPECT_EQ(Wnd.lblUrl->isVisibleTo(&Wnd), !Main.Url().isEmpty());
    EXPECT_FALSE(Wnd.lblEmail->isVisibleTo(&Wnd));
    EXPECT_NE(Wnd.lblCopyright->text(), TAboutBox::DefaultCopyright());
    EXPECT_NE(Wnd.lblWarning->text(), TAboutBox::DefaultWarning());
    // Only "OK", at its place at the right edge of a window narrowed by the 40-pixel picture.
    EXPECT_FALSE(Wnd.btnSysInfo->isVisibleTo(&Wnd));
    // The picture is 8 pixels narrower than the 48 the layout is drawn for: 297 - 8 = 289 for the
    // window and 216 - 8 = 208 for the button.
    EXPECT_EQ(Wnd.size(), QSize(289, 321));
    EXPECT_EQ(Wnd.btnOk->geometry(), QRect(208, 288, 73, 23));
}

// The "Files: *" paragraph of debian/copyright: its copyright line and its licence.
struct TCopyrightEntry {
    QString Copyright;
    QString License;
};

TCopyrightEntry PackageCopyright()
{
    QFile File(QStringLiteral(VARKOLEN_SOURCE_DIR "/debian/copyright"));
    EXPECT_TRUE(File.open(QIODevice::ReadOnly)) << File.fileName().toStdString();
    TCopyrightEntry Entry;
    bool Inside = false;
    for (const QString& Line : QString::fromUtf8(File.readAll()).split(QLatin1Char('\n'))) {
        if (Line.startsWith(QStringLiteral("Files:")))
            Inside = Line == QStringLiteral("Files: *");
        else if (Inside && Line.startsWith(QStringLiteral("Copyright: ")))
            Entry.Copyright = Line.mid(11);
        else if (Inside && Line.startsWith(QStringLiteral("License: ")))
            Entry.License = Line.mid(9);
    }
    return Entry;
}

// What the program says about itself is what its package says: the same holder and year, and
// the licence of the package's "License:" line in words.
TEST_F(AboutBoxTest, MainWindowBoxAgreesWithThePackageCopyright)
{
    const TCopyrightEntry Package = PackageCopyright();
    ASSERT_FALSE(Package.Copyright.isEmpty());
    // Maps the short licence name of the package to the sentence shown in the window. A package
    // under another licence needs its own entry here, or the assertion below ends the test before
    // at() could throw.
    const std::map<QString, QString> Sentences{
        {QStringLiteral("GPL-3+"), QStringLiteral("Wolne oprogramowanie na licencji GNU GPL w wersji 3 lub "
                                                  "późniejszej. Bez żadnej gwarancji.")}};
    ASSERT_EQ(Sentences.count(Package.License), 1u) << Package.License.toStdString();
    TAboutBox Main;
    ConfigureMainAboutBox(Main);
    TAboutWnd Wnd(&Main);
    EXPECT_EQ(Wnd.lblCopyright->text(), QStringLiteral("Copyright \u00a9 ") + Package.Copyright);
    EXPECT_EQ(Wnd.lblWarning->text(), Sentences.at(Package.License));
    // The licence is read whole: it fits the warning's fixed box.
    EXPECT_LE(Wnd.lblWarning->heightForWidth(Wnd.lblWarning->width()), Wnd.lblWarning->height());
}

// Every text of the box is true of this program: nothing forbids copying, no made-up address,
// and the one link names a file that is there.
TEST_F(AboutBoxTest, MainWindowBoxLeadsOnlyToWhatExists)
{
    TAboutBox Main;
    ConfigureMainAboutBox(Main);
    for (const QString& Text : {Main.Copyright(), Main.Warning(), Main.Url(), Main.UrlHint(), Main.Email(),
                                Main.EmailHint(), Main.EmailSubject(), Main.EmailBody()}) {
        EXPECT_FALSE(Text.contains(QStringLiteral("example"), Qt::CaseInsensitive)) << Text.toStdString();
        EXPECT_FALSE(Text.contains(QStringLiteral("zabronione"), Qt::CaseInsensitive)) << Text.toStdString();
    }
    EXPECT_TRUE(Main.Email().isEmpty());
    // Empty when no licence text is found on this system, which is accepted: the checks below then
    // have nothing to look at.
    EXPECT_EQ(Main.Url(), InstalledLicenceFile(QCoreApplication::applicationDirPath()));
    if (!Main.Url().isEmpty()) {
        EXPECT_TRUE(QFileInfo(Main.Url()).isFile()) << Main.Url().toStdString();
        EXPECT_TRUE(QUrl::fromUserInput(Main.Url()).isLocalFile());
    }
}

// A prefix laid out as the package installs it, or with its copyright file missing or replaced
// by a folder: the link is the package's file where it is there, else the system's licence text.
class LicenceFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Prefix.isValid());
        // The program's folder and the documentation are siblings under one prefix, so the lookup
        // has to go from bin up to the prefix and down into share.
        ASSERT_TRUE(QDir(Prefix.path()).mkpath(QStringLiteral("bin")));
        ASSERT_TRUE(QDir(Prefix.path()).mkpath(QStringLiteral("share/doc/varkolen")));
    }
    QString ProgramDir() const { return Prefix.filePath(QStringLiteral("bin")); }
    QString PackageFile() const { return Prefix.filePath(QStringLiteral("share/doc/varkolen/copyright")); }
    // What is found without the package's file: the system's text if this system has one.
    static QString SystemText()
    {
        // Computed at run time because the expected answer depends on the machine: a system
        // without this file must give an empty link, not a failure.
        const QString Text = QStringLiteral("/usr/share/common-licenses/GPL-3");
        return QFileInfo(Text).isFile() ? Text : QString();
    }
    QTemporaryDir Prefix;
};

TEST_F(LicenceFileTest, PackageFileBesideThePrefixComesFirst)
{
    // Opening for writing creates an empty file, which is enough: the lookup goes by the file
    // being there, not by its content.
    QFile File(PackageFile());
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.close();
    // The paths are compared as text, so the result must come back without a "bin/.." left in it.
    EXPECT_EQ(InstalledLicenceFile(ProgramDir()), PackageFile());
}

TEST_F(LicenceFileTest, WithoutThePackageFileTheSystemTextOrNothing)
{
    EXPECT_EQ(InstalledLicenceFile(ProgramDir()), SystemText());
    // Now a folder stands under the file's name. A lookup that asked only whether the path exists
    // would return it, so the answer must stay the same as before.
    ASSERT_TRUE(QDir().mkpath(PackageFile()));
    EXPECT_EQ(InstalledLicenceFile(ProgramDir()), SystemText());
}

TEST_F(AboutBoxTest, MainWindowPictureIsFortySquareWithTransparentBackground)
{
    const QImage Picture = VarkolenPicture().toImage();
    EXPECT_EQ(Picture.size(), QSize(40, 40));
    EXPECT_EQ(qAlpha(Picture.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(Picture.pixel(39, 39)), 0);
    EXPECT_EQ(qAlpha(Picture.pixel(8, 16)), 255); // inside the left box
}

TEST_F(AboutBoxTest, EmptyUrlHidesTheWebLinkAndTheMailLinkStays)
{
    Box.SetUrl(QString());
    auto Wnd = Make();
    EXPECT_FALSE(Wnd->lblUrl->isVisibleTo(Wnd.get()));
    EXPECT_TRUE(Wnd->lblEmail->isVisibleTo(Wnd.get()));
    EXPECT_EQ(Wnd->lblEmail->text(), QStringLiteral("autor@example.org"));
    // The mail link keeps its own row and doesn't move up to the web link's place at 80.
    EXPECT_EQ(Wnd->lblEmail->y(), 100);
}

TEST_F(AboutBoxTest, EmptyEmailHidesTheMailLinkAndTheWebLinkStays)
{
    Box.SetEmail(QString());
    auto Wnd = Make();
    EXPECT_FALSE(Wnd->lblEmail->isVisibleTo(Wnd.get()));
    EXPECT_TRUE(Wnd->lblUrl->isVisibleTo(Wnd.get()));
    EXPECT_EQ(Wnd->lblUrl->y(), 80);
}

TEST_F(AboutBoxTest, ShowSysInfoFalseLeavesOnlyOk)
{
    Box.SetShowSysInfo(false);
    auto Wnd = Make();
    EXPECT_FALSE(Wnd->btnSysInfo->isVisibleTo(Wnd.get()));
    EXPECT_TRUE(Wnd->btnOk->isVisibleTo(Wnd.get()));
    EXPECT_EQ(Wnd->btnOk->geometry(), QRect(216, 288, 73, 23));
}

// In the cases below, Shift is the picture's width less 48, and Drop is its height less 200 but
// not below zero. The window is 297 + Shift by 321 + Drop, and the frame is 2 pixels larger than
// the picture each way.
struct TPictureCase {
    const char* Name;
    QSize Picture; // empty: no picture
    QSize Window;
    QSize Frame;   // of the visible frame; empty: the frame is hidden
    int Shift;     // how far the right-anchored controls move
    int Drop;      // how far the bottom-anchored controls move
};

// AboutBoxTest is already a testing::Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class PictureSizeTest : public AboutBoxTest, public testing::WithParamInterface<TPictureCase> {};

TEST_P(PictureSizeTest, WindowFollowsThePicture)
{
    const TPictureCase& C = GetParam();
    // A default QSize is -1 by -1, which isEmpty() counts as empty, so the "None" case leaves the
    // box without a picture.
    if (!C.Picture.isEmpty()) {
        QPixmap Picture(C.Picture);
        Picture.fill(Qt::darkGray);
        Box.SetPicture(Picture);
    }
    auto Wnd = Make();
    EXPECT_EQ(Wnd->size(), C.Window);
    // The picture starts one pixel inside the frame at (8, 8). Without a picture the expected size
    // is spelled out as 0 by 0, because the -1 by -1 of the case is not what the control has.
    EXPECT_EQ(Wnd->imgApp->geometry(), QRect(QPoint(9, 9), C.Picture.isEmpty() ? QSize(0, 0) : C.Picture));
    EXPECT_EQ(Wnd->bvlOuter->isVisibleTo(Wnd.get()), !C.Frame.isEmpty());
    if (!C.Frame.isEmpty())
        EXPECT_EQ(Wnd->bvlOuter->geometry(), QRect(QPoint(8, 8), C.Frame));
    EXPECT_EQ(Wnd->lblCopyright->geometry(), QRect(64 + C.Shift, 48, 225, 25));
    EXPECT_EQ(Wnd->lblUrl->pos(), QPoint(64 + C.Shift, 80));
    // The warning and the separator keep their left edge and stretch instead of moving: for "Wide"
    // the width is 281 + 52 = 333.
    EXPECT_EQ(Wnd->lblWarning->geometry(), QRect(8, 224 + C.Drop, 281 + C.Shift, 61));
    EXPECT_EQ(Wnd->bvlSep->geometry(), QRect(8, 216 + C.Drop, 281 + C.Shift, 9));
    EXPECT_EQ(Wnd->btnSysInfo->geometry(), QRect(80 + C.Shift, 288 + C.Drop, 128, 23));
    EXPECT_EQ(Wnd->btnOk->geometry(), QRect(216 + C.Shift, 288 + C.Drop, 73, 23));
}

// "Forty" and "Wide" show that a picture lower than 200 doesn't shorten the window, while "Tall"
// adds 300 - 200 = 100 to its height. Names become part of the test names, so they must be unique
// and free of spaces.
INSTANTIATE_TEST_SUITE_P(Pictures, PictureSizeTest, testing::Values(
    TPictureCase{"None", QSize(), QSize(297, 321), QSize(), 0, 0},
    TPictureCase{"Forty", QSize(40, 40), QSize(289, 321), QSize(42, 42), -8, 0},
    TPictureCase{"Designed", QSize(48, 200), QSize(297, 321), QSize(50, 202), 0, 0},
    TPictureCase{"Tall", QSize(48, 300), QSize(297, 421), QSize(50, 302), 0, 100},
    TPictureCase{"Wide", QSize(100, 20), QSize(349, 321), QSize(102, 22), 52, 0}),
    [](const testing::TestParamInfo<TPictureCase>& Info) { return std::string(Info.param.Name); });

struct TMailCase {
    const char* Subject;
    const char* Body;
    const char* Link;
};

class MailtoTest : public testing::TestWithParam<TMailCase> {};

// The first part present follows "?" and a second one follows "&"; an empty part is left out
// together with its key. Spaces and Polish letters stay unencoded in this text.
TEST_P(MailtoTest, LinkHasTheSubjectAndBodyAsTheyStand)
{
    EXPECT_EQ(MailtoLink(QStringLiteral("autor@example.org"), QString::fromUtf8(GetParam().Subject),
                         QString::fromUtf8(GetParam().Body)),
              QString::fromUtf8(GetParam().Link));
}

INSTANTIATE_TEST_SUITE_P(Forms, MailtoTest, testing::Values(
    TMailCase{"Uwagi", "Dzień dobry", "mailto:autor@example.org?subject=Uwagi&body=Dzień dobry"},
    TMailCase{"", "Dzień dobry", "mailto:autor@example.org?body=Dzień dobry"},
    TMailCase{"Uwagi", "", "mailto:autor@example.org?subject=Uwagi"},
    TMailCase{"", "", "mailto:autor@example.org"}),
    [](const testing::TestParamInfo<TMailCase>& Info) { return "Case" + std::to_string(Info.index); });

// Routes the link schemes to Recorder, so a click starts no real browser or mail program. The
// handlers are registered for the whole process, and TearDown has to remove them before Recorder
// is destroyed with the fixture.
class LinkClickTest : public AboutBoxTest {
protected:
    void SetUp() override
    {
        AboutBoxTest::SetUp();
        for (const char* Scheme : {"mailto", "http", "https"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(Scheme), &Recorder, "Record");
    }
    void TearDown() override
    {
        for (const char* Scheme : {"mailto", "http", "https"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(Scheme));
    }
    TUrlRecorder Recorder;
};

TEST_F(LinkClickTest, WebLinkOpensTheShownAddressAndRestoresTheCursor)
{
    auto Wnd = Make();
    Wnd->show();
    QTest::mouseClick(Wnd->lblUrl, Qt::LeftButton);
    ASSERT_EQ(Recorder.Urls.size(), 1);
    EXPECT_EQ(Recorder.Urls.first(), QUrl(QStringLiteral("https://example.org/strona")));
    // Override cursors belong to the application, so one left behind would outlast this window and
    // reach later tests.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The subject is set before the window is made and the body after it. Both must arrive, which a
// link built once in the constructor could not do.
TEST_F(LinkClickTest, MailLinkTakesSubjectAndBodyFromTheBoxAtClickTime)
{
    Box.SetEmailSubject(QStringLiteral("Uwagi o programie"));
    auto Wnd = Make();
    Wnd->show();
    Box.SetEmailBody(QStringLiteral("Treść"));
    QTest::mouseClick(Wnd->lblEmail, Qt::LeftButton);
    ASSERT_EQ(Recorder.Urls.size(), 1);
    const QUrl& Url = Recorder.Urls.first();
    EXPECT_EQ(Url.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(Url.path(), QStringLiteral("autor@example.org"));
    // QUrl holds the space and the Polish letters percent-encoded, so the query is decoded for the
    // comparison.
    EXPECT_EQ(Url.query(QUrl::FullyDecoded), QStringLiteral("subject=Uwagi o programie&body=Treść"));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

class CloseKeyTest : public AboutBoxTest, public testing::WithParamInterface<Qt::Key> {};

TEST_P(CloseKeyTest, KeyClosesTheWindowAndShowAboutDestroysIt)
{
    // QPointer turns null when its object is destroyed, so it can be asked about the window after
    // ShowAbout has returned.
    QPointer<TAboutWnd> Shown;
    QString Caption;
    // Registered before ShowAbout, which doesn't return until the window is closed; the locals
    // captured by reference are still alive when the callback runs.
    WhenModal<TAboutWnd>([&](TAboutWnd* Wnd) {
        Shown = Wnd;
        Caption = Wnd->windowTitle();
        // Goes to the focused control, as a real key press would, or to the window itself if
        // nothing has the focus.
        QTest::keyClick(Wnd->focusWidget() ? Wnd->focusWidget() : Wnd, GetParam());
    });
    Box.ShowAbout();
    EXPECT_EQ(Caption, QStringLiteral("Varkolen - Informacje"));
    EXPECT_TRUE(Shown.isNull());
}

// Qt has separate codes for the main Return key and the keypad's Enter, so both are tried.
INSTANTIATE_TEST_SUITE_P(Keys, CloseKeyTest,
    testing::Values(Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape),
    [](const testing::TestParamInfo<Qt::Key>& Info) { return "Key" + std::to_string(Info.index); });

TEST_F(AboutBoxTest, EveryShowingReadsTheBoxAfresh)
{
    QStringList Captions;
    for (const char* Name : {"Pierwszy", "Drugi"}) {
        Box.SetAppName(QString::fromUtf8(Name));
        // Registered again in each round, because each ShowAbout brings up a window that needs its
        // own click on OK to end the call.
        WhenModal<TAboutWnd>([&](TAboutWnd* Wnd) {
            Captions << Wnd->windowTitle();
            Wnd->btnOk->click();
        });
        Box.ShowAbout();
    }
    EXPECT_EQ(Captions, (QStringList{QStringLiteral("Pierwszy - Informacje"),
                                     QStringLiteral("Drugi - Informacje")}));
}

// Runs with PATH set to a folder of the test's own, so which tool exists is up to the test.
class SysInfoTest : public AboutBoxTest {
protected:
    void SetUp() override
    {
        AboutBoxTest::SetUp();
        // The environment is shared by the whole process, so the old value is kept for TearDown to
        // put back for the tests that follow.
        OldPath = qgetenv("PATH");
        qputenv("PATH", Dir.path().toLocal8Bit());
    }
    void TearDown() override { qputenv("PATH", OldPath); }
    QByteArray OldPath;
};

TEST_F(SysInfoTest, MissingToolIsReportedAndTheWindowStaysOpen)
{
    std::vector<TShownBox> Shown;
    TBoxes Recorder;
    // Replaces the real error box with a record of it, so no second modal window waits for an
    // answer. Inside this function Box means the recorded message, not the fixture's member.
    Recorder.Message = [&](const TShownBox& Box) {
        Shown.push_back(Box);
        return false;
    };
    Box.SetBoxes(Recorder);
    bool StillOpen = false;
    WhenModal<TAboutWnd>([&](TAboutWnd* Wnd) {
        Wnd->btnSysInfo->click();
        // Read between the two clicks: after OK the window is closed in any case and would tell
        // nothing about the failed start.
        StillOpen = Wnd->isVisible();
        Wnd->btnOk->click();
    });
    Box.ShowAbout();
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0].Kind, TBoxKind::Error);
    EXPECT_EQ(Shown[0].Caption, QStringLiteral("Błąd"));
    EXPECT_EQ(Shown[0].Text, QStringLiteral("Uruchomienie informacji o systemie nie jest możliwe!"));
    EXPECT_FALSE(Shown[0].At.has_value()); // centred on the screen
    EXPECT_TRUE(StillOpen);
}

TEST_F(SysInfoTest, InstalledToolIsStarted)
{
    QFile Tool(Dir.filePath(QStringLiteral("hardinfo")));
    ASSERT_TRUE(Tool.open(QIODevice::WriteOnly));
    // PATH holds only the test's folder: the script uses nothing but the shell itself.
    Tool.write("#!/bin/sh\n: > \"${0%/*}/started\"\n");
    // Closing writes out the buffered script, and Linux refuses to execute a file that is still
    // open for writing.
    Tool.close();
    // Without the execute permission the file would not count as a program when PATH is searched.
    Tool.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    auto Wnd = Make();
    Wnd->btnSysInfo->click();
    // The tool runs in a process of its own and may finish after click() returns, so its mark is
    // waited for.
    EXPECT_TRUE(WaitUntil([&] { return QFile::exists(Dir.filePath(QStringLiteral("started"))); }, 20000));
}

struct TVersionCase {
    int Major, Minor, Release, Build;
    const char* Text;
};

class VersionTextTest : public testing::TestWithParam<TVersionCase> {};

// All four numbers appear: the release comes first inside the brackets, so 2, 13, 0, 457 gives
// "2.13 (Build: 0.457)". Zeros are written out, and large numbers get no digit grouping.
TEST_P(VersionTextTest, FormatsMajorMinorAndBuild)
{
    const TVersionCase& C = GetParam();
    EXPECT_EQ(FormatVersionText(C.Major, C.Minor, C.Release, C.Build), QString::fromUtf8(C.Text));
}

INSTANTIATE_TEST_SUITE_P(Versions, VersionTextTest, testing::Values(
    TVersionCase{1, 0, 1, 0, "1.0 (Build: 1.0)"},
    TVersionCase{2, 13, 0, 457, "2.13 (Build: 0.457)"},
    TVersionCase{0, 0, 0, 0, "0.0 (Build: 0.0)"},
    TVersionCase{65535, 65535, 65535, 65535, "65535.65535 (Build: 65535.65535)"}),
    [](const testing::TestParamInfo<TVersionCase>& Info) { return "Case" + std::to_string(Info.index); });

// The text is fixed here, so a new project version needs this line changed too, while
// MainWindowBoxFillsTheWindow works out its expected text from VARKOLEN_PROJECT_VERSION.
TEST(VersionText, IsTheProgramsCompiledVersion)
{
    EXPECT_EQ(VersionText(), QStringLiteral("1.0 (Build: 1.0)"));
}
} // namespace

#include "aboutbox_test.moc"
