// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ipc/IPCThrd.h"
#include "base/InOutError.h"

#include "base/Exception.h"
#include "support/InstanceCopy.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

enum TAction { Start, Close, Kill };

// One step of a scenario, applied to the copy with the given letter. Close and Kill steps do not
// look at Expected, and the table gives 0 there.
struct TStep {
    TAction Action;
    char Copy;
    int Expected; // OtherInstanceRunning of a started copy
};

struct TScenario {
    const char* Name;
    std::vector<TStep> Steps;
};

// gtest finds this by argument-dependent lookup and prints the name in place of the raw bytes of
// the struct.
void PrintTo(const TScenario& Scenario, std::ostream* Out)
{
    *Out << Scenario.Name;
}

class InstanceMarkerAcrossProcesses : public ::testing::TestWithParam<TScenario> {};

TEST_P(InstanceMarkerAcrossProcesses, CopyLearnsWhetherAnotherRuns)
{
    // Holds the started copies by letter. The map copies its values, hence the shared pointers to
    // the process objects.
    QMap<char, std::shared_ptr<TCopy>> Copies;
    for (const TStep& Step : GetParam().Steps) {
        switch (Step.Action) {
        case Start:
            // The copy must be in the map before it starts, since the later steps and the closing
            // loop find it there.
            Copies[Step.Copy] = std::make_shared<TCopy>();
            EXPECT_EQ(Copies[Step.Copy]->Start(), Step.Expected) << "copy " << Step.Copy;
            break;
        case Close:
            Copies[Step.Copy]->Close();
            break;
        case Kill:
            Copies[Step.Copy]->Kill();
            break;
        }
    }
    // Ends the copies that the scenario left running, so that none holds the marker when the next
    // test starts.
    for (const auto& Copy : Copies) {
        if (Copy->Running())
            Copy->Close();
    }
}

// A copy must see 1 exactly when another one is alive at its start. In FirstClosed, A sees 0 and B
// sees 1; A closes, but B still holds the marker, so C sees 1. The Kill cases show that a copy
// which ends without any cleanup of its own does not keep the marker: after A is killed alone, B
// sees 0.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, InstanceMarkerAcrossProcesses,
    ::testing::Values(
        TScenario{"OneCopy", {{Start, 'A', 0}}},
        TScenario{"SecondCopy", {{Start, 'A', 0}, {Start, 'B', 1}}},
        TScenario{"FirstClosed", {{Start, 'A', 0}, {Start, 'B', 1}, {Close, 'A', 0}, {Start, 'C', 1}}},
        TScenario{"SecondClosed", {{Start, 'A', 0}, {Start, 'B', 1}, {Close, 'B', 0}, {Start, 'C', 1}}},
        TScenario{"AllClosed",
                  {{Start, 'A', 0}, {Start, 'B', 1}, {Close, 'A', 0}, {Close, 'B', 0}, {Start, 'C', 0}}},
        TScenario{"OnlyHolderKilled", {{Start, 'A', 0}, {Kill, 'A', 0}, {Start, 'B', 0}}},
        TScenario{"OneOfTwoKilled", {{Start, 'A', 0}, {Start, 'B', 1}, {Kill, 'A', 0}, {Start, 'C', 1}}},
        TScenario{"AllKilled",
                  {{Start, 'A', 0}, {Start, 'B', 1}, {Kill, 'B', 0}, {Kill, 'A', 0}, {Start, 'C', 0}}}),
    [](const ::testing::TestParamInfo<TScenario>& Info) { return std::string(Info.param.Name); });

TEST(InstanceMarker, HoldsTheHandleOfTheCopyStartedLast)
{
    TCopy A;
    TCopy B;
    ASSERT_EQ(A.Start(), 0);
    ASSERT_EQ(B.Start(), 1);
    // Each copy writes its process id into the marker once it has probed, so the id of B, started
    // second, replaces that of A.
    const uint32_t HandleOfB = static_cast<uint32_t>(B.Pid());
    EXPECT_EQ(A.Value(), HandleOfB);
    B.Close();
    // The value stays after B has ended: the bytes live as long as some copy holds the block, and
    // closing does not clear them.
    EXPECT_EQ(A.Value(), HandleOfB);
    A.Close();
}

TEST(InstanceMarker, ProgramStartedByACopyDoesNotKeepTheMarker)
{
    TCopy A;
    ASSERT_EQ(A.Start(), 0);
    const qint64 Child = A.Spawn();
    // The helper answers 0 when the program could not be started. Stopping here also keeps 0 from
    // the kill below, where it would mean the whole process group of the test.
    ASSERT_GT(Child, 0);
    A.Close();
    TCopy B;
    // The started program is still running. Had it inherited the marker from A, B would see 1
    // here.
    EXPECT_EQ(B.Start(), 0);
    B.Close();
    // The program sleeps for 300 seconds and would outlive the test.
    kill(static_cast<pid_t>(Child), SIGKILL);
}

// The holder and the probe are in one process here, so the answer must not depend on the marker
// being held by a different one. The first probe must also leave nothing behind that would count
// as a holder.
TEST(InstanceMarker, ProbeInThisProcessSeesAHolderHere)
{
    EXPECT_EQ(ProbeOtherInstance(), 0);
    TSharedMem Window(QString::fromLatin1(InstanceMarkerName), InstanceMarkerSize);
    const uint32_t Handle = 0x2A;
    std::memcpy(Window.View(), &Handle, sizeof Handle);
    EXPECT_EQ(ProbeOtherInstance(), 1);
}

// The tests below move the block's folders, so they put the environment back afterwards. The
// cases of a table set their folders up through the public members.
class SharedMemFolder : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        // Saved before anything is changed. Whether a variable was set is kept apart, because
        // qgetenv gives an empty array both for an unset variable and for an empty one.
        for (const char* Name : {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "HOME", "TMPDIR"})
            FSaved.append({Name, qgetenv(Name), qEnvironmentVariableIsSet(Name)});
        Runtime = MakeFolder(QStringLiteral("run"), 0700);
        // Only the path is chosen; the folder is not made, so the code under test has to create it
        // when it falls back to the cache.
        Cache = Dir.filePath(QStringLiteral("cache"));
        // Open to everyone with the sticky bit, as /tmp usually is.
        Temp = MakeFolder(QStringLiteral("tmp"), 01777);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(Runtime));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(Cache));
        qputenv("TMPDIR", QFile::encodeName(Temp));
    }
    // gtest calls this even after a fatal failure in SetUp. If that came before the saving, the
    // list is empty and the environment is left alone.
    void TearDown() override
    {
        for (const TSaved& Variable : FSaved) {
            if (Variable.Set)
                qputenv(Variable.Name, Variable.Value);
            else
                qunsetenv(Variable.Name);
        }
    }

    // The umask can take bits away from the mode given to mkdir, so chmod sets the exact one. The
    // checks are EXPECT because gtest's ASSERT macros need a function that returns void.
    QString MakeFolder(const QString& Name, mode_t Mode)
    {
        const QString Path = Dir.filePath(Name);
        EXPECT_EQ(mkdir(QFile::encodeName(Path).constData(), 0700), 0) << Name.toStdString();
        EXPECT_EQ(chmod(QFile::encodeName(Path).constData(), Mode), 0);
        return Path;
    }
    // The folder of the cache, and the one in the temporary folder that comes after N others.
    QString CacheFolder() const { return Cache + QStringLiteral("/varkolen"); }
    // For user id 1000 the first name is "varkolen-1000", and N = 2 gives "varkolen-1000-2".
    QString TempFolder(int N = 0) const
    {
        const QString Own = Temp + QStringLiteral("/varkolen-%1").arg(geteuid());
        return N == 0 ? Own : Own + QStringLiteral("-%1").arg(N);
    }
    // No runtime folder, and a cache folder that cannot be: the temporary folder is what is left.
    void LeaveOnlyTheTemporaryFolder()
    {
        qunsetenv("XDG_RUNTIME_DIR");
        // A plain file where the cache folder should be stops any folder from being made below it,
        // for root as well, whom permissions would not stop.
        QFile Plain(Cache);
        ASSERT_TRUE(Plain.open(QIODevice::WriteOnly));
    }
    void ExpectFailure(int Code)
    {
        try {
            TSharedMem Marker(QString::fromLatin1(InstanceMarkerName), InstanceMarkerSize);
            ADD_FAILURE() << "the block was made";
        } catch (const Exception& E) {
            // The code appears twice, as the number in the first line and as its reason in the
            // second. Both are built from Code, so the test does not rely on the wording of the
            // system's message.
            EXPECT_EQ(E.Message().toStdString(),
                      QStringLiteral("Error creating shared memory CLIENT_DIRECTORY (%1)\n"
                                     "Nie można utworzyć znacznika działającej kopii programu: %2. "
                                     "Sprawdź, czy katalog $XDG_RUNTIME_DIR albo katalog tymczasowy "
                                     "(/tmp) pozwala na zapis, i uruchom program ponownie.")
                          .arg(Code)
                          .arg(ErrorReason(Code))
                          .toStdString());
        }
    }

    // Declared first, so it is destroyed last of these members; its destructor removes the folders
    // made by the tests.
    QTemporaryDir Dir;
    QString Runtime;
    QString Cache;
    QString Temp;

private:
    struct TSaved {
        const char* Name;
        QByteArray Value;
        bool Set;
    };
    QList<TSaved> FSaved;
};

TEST_F(SharedMemFolder, NewBlockReadsZerosWhateverAnEndedCopyLeft)
{
    // A file with no holder, longer than the four bytes compared below and without a zero byte.
    // The first holder must clear it rather than take over the old value.
    QFile Left(Runtime + QStringLiteral("/CLIENT_DIRECTORY"));
    ASSERT_TRUE(Left.open(QIODevice::WriteOnly));
    Left.write("\xFF\xFF\xFF\xFF\xFF\xFF");
    Left.close();
    TSharedMem Marker(QString::fromLatin1(InstanceMarkerName), InstanceMarkerSize);
    EXPECT_EQ(std::memcmp(Marker.View(), "\0\0\0\0", 4), 0);
}

TEST_F(SharedMemFolder, TwoHoldersShareTheBytes)
{
    TSharedMem First(QStringLiteral("BLOCK"), 8);
    std::memcpy(First.View(), "abcdefgh", 8);
    // The block has a holder now, so opening it a second time must keep the bytes; clearing them
    // is only for a block that nobody holds.
    TSharedMem Second(QStringLiteral("BLOCK"), 8);
    EXPECT_EQ(std::memcmp(Second.View(), "abcdefgh", 8), 0);
    // The change must show in the other view as well, which two private copies of the file would
    // not do.
    std::memcpy(Second.View(), "ABCD", 4);
    EXPECT_EQ(std::memcmp(First.View(), "ABCDefgh", 8), 0);
}

// What another user (or a run as root) may have left where the block would go, and the folder the
// block goes to then. Nothing of it stops the start, nothing of it is opened or changed, and two
// copies of this user still find each other.
struct TPlanted {
    // One case of the table. The paths come from functions because the table is built before the
    // fixture has a temporary folder.
    const char* Name;
    bool NeedsRoot;
    std::function<void(SharedMemFolder&)> Plant;
    std::function<QString(const SharedMemFolder&)> Expected;
};

void PrintTo(const TPlanted& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class PlantedTest : public SharedMemFolder, public ::testing::WithParamInterface<TPlanted> {};

// The owner given to files and folders that must count as another user's. Only root may give them
// away, so those cases set NeedsRoot.
constexpr uid_t Nobody = 65534;

QByteArray Path8(const QString& Path)
{
    return QFile::encodeName(Path);
}

// Uses lstat so that a link is described itself and not its target. If the call fails, the test is
// marked as failed and the result is all zeros.
struct stat StatOf(const QString& Path)
{
    struct stat St {};
    EXPECT_EQ(lstat(Path8(Path).constData(), &St), 0) << Path.toStdString();
    return St;
}

// A folder of this user's, 0700, for links to point at.
QString Elsewhere(SharedMemFolder& T)
{
    const QString Path = T.Dir.filePath(QStringLiteral("elsewhere"));
    // One case calls this three times; a second MakeFolder on the same path would fail.
    return QFileInfo::exists(Path) ? Path : T.MakeFolder(QStringLiteral("elsewhere"), 0700);
}

void PlantBlock(const QString& Folder, uid_t Owner)
{
    const QString Path = Folder + QStringLiteral("/CLIENT_DIRECTORY");
    QFile Block(Path);
    ASSERT_TRUE(Block.open(QIODevice::WriteOnly));
    // Known bytes, which the test reads before and after the block is made to show that this file
    // was not touched.
    Block.write("\x01\x02\x03\x04");
    Block.close();
    ASSERT_EQ(chmod(Path8(Path).constData(), 0600), 0);
    ASSERT_EQ(chown(Path8(Path).constData(), Owner, Owner), 0);
}

TEST_P(PlantedTest, BlockGoesToTheFirstFolderOfTheUsersOwnAndCopiesStillMeet)
{
    // Must come before the planting, which would fail in chown for an ordinary user.
    if (GetParam().NeedsRoot && geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root; not run as root";
    GetParam().Plant(*this);
    const QString Expected = GetParam().Expected(*this);
    // Remembers what regular files lie in the places the block must avoid. The type is tested
    // before opening, since opening a planted pipe for reading would wait for a writer, and a link
    // would lead to another file.
    QMap<QString, QByteArray> Others;
    for (const QString& Path : {Runtime + QStringLiteral("/CLIENT_DIRECTORY"), Dir.filePath(QStringLiteral("elsewhere/CLIENT_DIRECTORY"))}) {
        struct stat St {};
        QFile Old(Path);
        if (lstat(Path8(Path).constData(), &St) == 0 && S_ISREG(St.st_mode) && Old.open(QIODevice::ReadOnly))
            Others[Path] = Old.readAll();
    }

    {
        // Held only within this block. Were it still held below, copy A would see 1 instead of 0.
        TSharedMem Marker(QString::fromLatin1(InstanceMarkerName), InstanceMarkerSize);
        struct stat Held {};
        // Asks the open descriptor itself and compares inode numbers, so a file that merely has
        // the right name in the expected folder is not enough.
        ASSERT_EQ(fstat(Marker.Handle(), &Held), 0);
        const struct stat There = StatOf(Expected + QStringLiteral("/CLIENT_DIRECTORY"));
        EXPECT_EQ(Held.st_ino, There.st_ino) << "the block is not in " << Expected.toStdString();
        EXPECT_EQ(Held.st_uid, geteuid());
        const struct stat Folder = StatOf(Expected);
        EXPECT_EQ(Folder.st_uid, geteuid());
        // Neither the group nor others may have any right on the folder that was chosen.
        EXPECT_EQ(Folder.st_mode & 077, 0u);
    }

    TCopy A;
    TCopy B;
    // Each copy looks for the folder by itself, so seeing 0 and then 1 shows that both arrive at
    // the same place despite what was planted.
    EXPECT_EQ(A.Start(), 0);
    EXPECT_EQ(B.Start(), 1);
    EXPECT_EQ(ProbeOtherInstance(), 1);
    B.Close();
    A.Close();

    for (auto Old = Others.cbegin(); Old != Others.cend(); ++Old) {
        QFile Still(Old.key());
        ASSERT_TRUE(Still.open(QIODevice::ReadOnly)) << Old.key().toStdString();
        EXPECT_EQ(Still.readAll(), Old.value()) << Old.key().toStdString();
    }
    // Several cases plant a link that leads to this folder; a block here would mean that the link
    // had been followed.
    EXPECT_FALSE(QFile::exists(Dir.filePath(QStringLiteral("elsewhere/CLIENT_DIRECTORY"))));
}

// The folders are tried in the order runtime, cache, temporary. Each case spoils one or more of
// them and names the one that must be taken next. The flag marks the cases that give something to
// another user.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlantedTest,
    ::testing::Values(
        TPlanted{"RuntimeFolderOfOurOwn", false, [](SharedMemFolder&) {},
                 [](const SharedMemFolder& T) { return T.Runtime; }},
        TPlanted{"RuntimeFolderOthersCanEnter", false,
                 [](SharedMemFolder& T) { ASSERT_EQ(chmod(Path8(T.Runtime).constData(), 0755), 0); },
                 [](const SharedMemFolder& T) { return T.CacheFolder(); }},
        TPlanted{"RuntimeFolderOfAnotherUser", true,
                 [](SharedMemFolder& T) { ASSERT_EQ(chown(Path8(T.Runtime).constData(), Nobody, Nobody), 0); },
                 [](const SharedMemFolder& T) { return T.CacheFolder(); }},
        TPlanted{"RuntimeFolderMissing", false,
                 [](SharedMemFolder& T) { qputenv("XDG_RUNTIME_DIR", Path8(T.Dir.filePath(QStringLiteral("missing")))); },
                 [](const SharedMemFolder& T) { return T.CacheFolder(); }},
        TPlanted{"RuntimeFolderUnset", false, [](SharedMemFolder&) { qunsetenv("XDG_RUNTIME_DIR"); },
                 [](const SharedMemFolder& T) { return T.CacheFolder(); }},
        TPlanted{"RuntimeFolderIsALink", false,
                 [](SharedMemFolder& T) {
                     // The target is a private folder of this user, so the link itself is the only
                     // reason to pass it over.
                     const QString Link = T.Dir.filePath(QStringLiteral("link"));
                     ASSERT_TRUE(QFile::link(Elsewhere(T), Link));
                     qputenv("XDG_RUNTIME_DIR", Path8(Link));
                 },
                 [](const SharedMemFolder& T) { return T.CacheFolder(); }},
        TPlanted{"BlockOfAnotherUserInTheRuntimeFolder", true,
                 [](SharedMemFolder& T) { PlantBlock(T.Runtime, Nobody); },
                 [](const SharedMemFolder& T) { return T.CacheFolder(); }},
        TPlanted{"LinkInPlaceOfTheBlock", false,
                 [](SharedMemFolder& T) {
                     // The target file does not exist, so an open that follows links and creates
                     // files would make it in the other folder. The test looks for that at its
                     // end.
                     ASSERT_TRUE(QFile::link(Elsewhere(T) + QStringLiteral("/CLIENT_DIRECTORY"),
                                             T.Runtime + QStringLiteral("/CLIENT_DIRECTORY")));
                 },
                 [](const SharedMemFolder& T) { return T.CacheFolder(); }},
        TPlanted{"FolderInPlaceOfTheBlock", false,
                 [](SharedMemFolder& T) { ASSERT_TRUE(QDir(T.Runtime).mkdir(QStringLiteral("CLIENT_DIRECTORY"))); },
                 [](const SharedMemFolder& T) { return T.CacheFolder(); }},
        TPlanted{"PipeInPlaceOfTheBlock", false,
                 [](SharedMemFolder& T) {
                     ASSERT_EQ(mkfifo(Path8(T.Runtime + QStringLiteral("/CLIENT_DIRECTORY")).constData(), 0600), 0);
                 },
                 [](const SharedMemFolder& T) { return T.CacheFolder(); }},
        TPlanted{"CacheFolderOfAnotherUser", true,
                 [](SharedMemFolder& T) {
                     qunsetenv("XDG_RUNTIME_DIR");
                     ASSERT_TRUE(QDir().mkpath(T.CacheFolder()));
                     // With a private mode the owner is all that is wrong with the folder.
                     ASSERT_EQ(chmod(Path8(T.CacheFolder()).constData(), 0700), 0);
                     ASSERT_EQ(chown(Path8(T.CacheFolder()).constData(), Nobody, Nobody), 0);
                 },
                 [](const SharedMemFolder& T) { return T.TempFolder(); }},
        TPlanted{"NothingOfOursMadeInTheCacheOfAnotherUser", true,
                 [](SharedMemFolder& T) {
                     qunsetenv("XDG_RUNTIME_DIR");
                     ASSERT_TRUE(QDir().mkpath(T.Cache));
                     // The case runs as root, who could still make a folder in there. Going on to
                     // the temporary folder must therefore come from looking at the owner, not
                     // from a failed mkdir.
                     ASSERT_EQ(chown(Path8(T.Cache).constData(), Nobody, Nobody), 0);
                 },
                 [](const SharedMemFolder& T) {
                     EXPECT_FALSE(QFileInfo::exists(T.CacheFolder()));
                     return T.TempFolder();
                 }},
        TPlanted{"TemporaryFolderOfOurOwn", false,
                 [](SharedMemFolder& T) { T.LeaveOnlyTheTemporaryFolder(); },
                 [](const SharedMemFolder& T) { return T.TempFolder(); }},
        TPlanted{"TemporaryFolderOthersCanEnter", false,
                 [](SharedMemFolder& T) {
                     T.LeaveOnlyTheTemporaryFolder();
                     ASSERT_EQ(mkdir(Path8(T.TempFolder()).constData(), 0700), 0);
                     // Set by chmod, as the umask could hide these bits. The folder belongs to
                     // this user, yet it is passed over for the next name and not tightened.
                     ASSERT_EQ(chmod(Path8(T.TempFolder()).constData(), 0755), 0);
                 },
                 [](const SharedMemFolder& T) { return T.TempFolder(1); }},
        TPlanted{"TemporaryFolderOfAnotherUser", true,
                 [](SharedMemFolder& T) {
                     T.LeaveOnlyTheTemporaryFolder();
                     ASSERT_EQ(mkdir(Path8(T.TempFolder()).constData(), 0700), 0);
                     ASSERT_EQ(chown(Path8(T.TempFolder()).constData(), Nobody, Nobody), 0);
                 },
                 [](const SharedMemFolder& T) { return T.TempFolder(1); }},
        TPlanted{"LinkInPlaceOfTheTemporaryFolder", false,
                 [](SharedMemFolder& T) {
                     T.LeaveOnlyTheTemporaryFolder();
                     // As with the runtime folder, a link is turned down even when it leads to a
                     // private folder of this user.
                     ASSERT_TRUE(QFile::link(Elsewhere(T), T.TempFolder()));
                 },
                 [](const SharedMemFolder& T) { return T.TempFolder(1); }},
        TPlanted{"FileInPlaceOfTheTemporaryFolder", false,
                 [](SharedMemFolder& T) {
                     T.LeaveOnlyTheTemporaryFolder();
                     QFile Plain(T.TempFolder());
                     ASSERT_TRUE(Plain.open(QIODevice::WriteOnly));
                 },
                 [](const SharedMemFolder& T) { return T.TempFolder(1); }},
        TPlanted{"SeveralTemporaryNamesTaken", false,
                 [](SharedMemFolder& T) {
                     T.LeaveOnlyTheTemporaryFolder();
                     // Takes the names for N = 0, 1 and 2, so the search must go on to the one
                     // ending in "-3".
                     for (int N = 0; N < 3; ++N)
                         ASSERT_TRUE(QFile::link(Elsewhere(T), T.TempFolder(N)));
                 },
                 [](const SharedMemFolder& T) { return T.TempFolder(3); }}),
    [](const ::testing::TestParamInfo<TPlanted>& Info) { return std::string(Info.param.Name); });

TEST_F(SharedMemFolder, NoFolderLeftReportsTheSystemCode)
{
    LeaveOnlyTheTemporaryFolder();
    // The cache path is a plain file and would fail with ENOTDIR, so ENOENT shows that the code
    // reported comes from the temporary folder, the last place tried.
    qputenv("TMPDIR", Path8(Dir.filePath(QStringLiteral("missing"))));
    ExpectFailure(ENOENT);
}

} // namespace
