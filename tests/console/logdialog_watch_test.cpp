// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The window's open dialog and the folders it looks at: Qt's file dialog watches the folder it
// shows, and reads it all again at every file created or removed there. While hidden the dialog
// must watch nothing (the kernel's own list of the process's inotify watches tells), and the
// next run must still show the folder as it is then.
#include "console/main.h"
#include "dialogs/PlacesOpenDialog.h"
#include "support/Modal.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QListView>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <set>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>

namespace {

using TInode = std::pair<dev_t, ino_t>;

TInode InodeOf(const QString& Folder)
{
    struct stat Info {};
    EXPECT_EQ(stat(QFile::encodeName(Folder).constData(), &Info), 0) << Folder.toStdString();
    return {Info.st_dev, Info.st_ino};
}

// Every file or folder watched by an inotify descriptor of this process, from the lines
// "inotify wd:1 ino:1a2b sdev:800003 ..." of /proc/self/fdinfo.
std::set<TInode> WatchedInodes()
{
    std::set<TInode> Watched;
    const QDir Fds(QStringLiteral("/proc/self/fd"));
    for (const QString& Fd : Fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        char Target[64] = {};
        const ssize_t Size = readlink(QFile::encodeName(Fds.filePath(Fd)).constData(), Target, sizeof Target - 1);
        if (Size <= 0 || QByteArray(Target, Size) != "anon_inode:inotify")
            continue;
        QFile Info(QStringLiteral("/proc/self/fdinfo/") + Fd);
        if (!Info.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& Line : Info.readAll().split('\n')) {
            if (!Line.startsWith("inotify "))
                continue;
            ino_t Inode = 0;
            unsigned Device = 0;
            for (const QByteArray& Field : Line.split(' ')) {
                if (Field.startsWith("ino:"))
                    Inode = Field.mid(4).toULongLong(nullptr, 16);
                else if (Field.startsWith("sdev:"))
                    Device = Field.mid(5).toUInt(nullptr, 16);
            }
            // The kernel prints its own device number: 12 bits of major above 20 of minor.
            Watched.insert({makedev(Device >> 20, Device & 0xFFFFF), Inode});
        }
    }
    return Watched;
}

bool IsWatched(const QString& Folder)
{
    return WatchedInodes().count(InodeOf(Folder)) != 0;
}

// The names the dialog's list shows in its folder.
QStringList Listed(TPlacesOpenDialog* Dialog)
{
    QStringList Names;
    auto* View = Dialog->findChild<QListView*>(QStringLiteral("listView"));
    if (!View || !View->model())
        return Names;
    for (int Row = 0; Row < View->model()->rowCount(View->rootIndex()); ++Row)
        Names << View->model()->index(Row, 0, View->rootIndex()).data().toString();
    return Names;
}

class LogDialogWatchTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Start.isValid());
        ASSERT_TRUE(Settings.isValid());
        StartPath = QDir(Start.path()).canonicalPath();
        for (const char* Name : {"stary.log", "inny.log", "dane.txt"}) {
            QFile File(QDir(StartPath).filePath(QString::fromUtf8(Name)));
            ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        }
        Previous = QDir::currentPath();
        // The program is started in Start; its settings are elsewhere.
        ASSERT_TRUE(QDir::setCurrent(StartPath));
        // Where Qt's own file dialog opens in this process: the folder the window's must open in.
        QFileDialog Plain;
        Plain.setOption(QFileDialog::DontUseNativeDialog, true);
        Opens = Plain.directory().canonicalPath();
    }
    void TearDown() override
    {
        delete Form;
        QDir::setCurrent(Previous);
    }
    void Create() { Form = new TTermForm(ServicesIn(Settings)); }

    // Runs the log command; Act gets the dialog once it shows its folder, and closes it.
    void RunLogCommand(const std::function<void(TPlacesOpenDialog*)>& Act)
    {
        WhenModal<TPlacesOpenDialog>([&](TPlacesOpenDialog* Dialog) {
            EXPECT_EQ(Dialog->directory().canonicalPath(), Opens);
            Act(Dialog);
            Dialog->reject();
        });
        Form->mnuLog->trigger();
        EXPECT_FALSE(Form->mnuLog->isChecked());
    }

    QTemporaryDir Start;
    QTemporaryDir Settings;
    QString StartPath;
    QString Previous;
    QString Opens;
    QPointer<TTermForm> Form;
};

TEST_F(LogDialogWatchTest, TheFolderIsWatchedOnlyWhileTheDialogRuns)
{
    ASSERT_EQ(Opens, StartPath);
    Create();
    EXPECT_FALSE(IsWatched(StartPath));
    for (int Run = 0; Run < 2; ++Run) {
        bool WatchedWhileShown = false;
        RunLogCommand([&](TPlacesOpenDialog*) {
            // Open, it follows what happens in its folder as Qt's dialog does.
            WatchedWhileShown = WaitUntil([&] { return IsWatched(StartPath); });
        });
        EXPECT_TRUE(WatchedWhileShown);
        EXPECT_FALSE(IsWatched(StartPath)) << "after run " << Run;
    }
}

TEST_F(LogDialogWatchTest, FilesMadeAndRemovedWhileHiddenAreShownAtTheNextRun)
{
    Create();
    RunLogCommand([](TPlacesOpenDialog* Dialog) {
        EXPECT_TRUE(WaitUntil([&] { return Listed(Dialog).contains(QStringLiteral("stary.log")); }));
    });
    QFile New(QDir(StartPath).filePath(QStringLiteral("nowy.log")));
    ASSERT_TRUE(New.open(QIODevice::WriteOnly));
    New.close();
    ASSERT_TRUE(QFile::remove(QDir(StartPath).filePath(QStringLiteral("stary.log"))));
    QStringList Shown;
    RunLogCommand([&](TPlacesOpenDialog* Dialog) {
        WaitUntil([&] {
            Shown = Listed(Dialog);
            return Shown.contains(QStringLiteral("nowy.log")) && !Shown.contains(QStringLiteral("stary.log"));
        });
    });
    Shown.sort();
    EXPECT_EQ(Shown, (QStringList{QStringLiteral("inny.log"), QStringLiteral("nowy.log")}));
}

TEST_F(LogDialogWatchTest, AFolderRemovedWhileHiddenGivesWayToTheOneAboveIt)
{
    const QString Sub = QDir(StartPath).filePath(QStringLiteral("pomiary/dzień 1"));
    ASSERT_TRUE(QDir().mkpath(Sub));
    Create();
    QString Left;
    RunLogCommand([&](TPlacesOpenDialog* Dialog) {
        Dialog->setDirectory(Sub);
        Left = Dialog->directory().canonicalPath();
    });
    EXPECT_EQ(Left, Sub);
    ASSERT_TRUE(QDir(QDir(StartPath).filePath(QStringLiteral("pomiary"))).removeRecursively());
    // RunLogCommand checks that it opens in the start folder again.
    RunLogCommand([&](TPlacesOpenDialog* Dialog) {
        EXPECT_TRUE(WaitUntil([&] { return Listed(Dialog).contains(QStringLiteral("stary.log")); }));
    });
}

} // namespace
