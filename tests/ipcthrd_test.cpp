/*
 * Checks the shared-memory marker by which running copies of the program learn of each other, and
 * the folder its backing file lives in. The first tests start, close and kill TCopy processes and
 * compare what a started copy reports; the probe test does the same inside the test process, with
 * TSharedMem as the holder. The SharedMemFolder tests steer the location through XDG_RUNTIME_DIR
 * and TMPDIR, plant odd files or folders there, and expect a usable block or an Exception carrying
 * the system's code. Both variables belong to the whole process, so that fixture saves them first
 * and puts them back.
 */
#include "ipc/IPCThrd.h"

#include "platform/Exception.h"
#include "support/InstanceCopy.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cstring>
#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

enum TAction { Start, Close, Kill };

struct TStep {
    TAction Action;
    char Copy;
    // Read for Start steps alone; the 0 in Close and Kill steps is a filler.
    int Expected; // OtherInstanceRunning of a started copy
};

struct TScenario {
    const char* Name;
    std::vector<TStep> Steps;
};

// Found by googletest through the namespace of TScenario; without it a failure would print the raw
// bytes of the struct instead of the scenario's name.
void PrintTo(const TScenario& Scenario, std::ostream* Out)
{
    *Out << Scenario.Name;
}

class InstanceMarkerAcrossProcesses : public ::testing::TestWithParam<TScenario> {};

TEST_P(InstanceMarkerAcrossProcesses, CopyLearnsWhetherAnotherRuns)
{
    // QMap copies its values, so the copies are held through shared_ptr and no TCopy has to be
    // copied.
    QMap<char, std::shared_ptr<TCopy>> Copies;
    for (const TStep& Step : GetParam().Steps) {
        switch (Step.Action) {
        case Start:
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
    // A copy left running would still hold the marker, and the first Start of the next scenario,
    // which expects 0, would report 1.
    for (const auto& Copy : Copies) {
        if (Copy->Running())
            Copy->Close();
    }
}

// The scenarios show that any remaining holder counts, not just the first one. In FirstClosed A
// goes but B stays, so C learns 1; in AllClosed both go, so C learns 0. The Killed scenarios
// expect the same answers when a copy ends without closing.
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
    const uint32_t HandleOfB = static_cast<uint32_t>(B.Pid());
    EXPECT_EQ(A.Value(), HandleOfB);
    B.Close();
    // Closing B does not take its handle out of the marker: A still reads the pid of B, although
    // that copy has ended.
    EXPECT_EQ(A.Value(), HandleOfB);
    A.Close();
}

TEST(InstanceMarker, ProgramStartedByACopyDoesNotKeepTheMarker)
{
    TCopy A;
    ASSERT_EQ(A.Start(), 0);
    // The spawned program outlives A. Had it inherited A's hold on the marker, B would report 1
    // below although no copy is running.
    const qint64 Child = A.Spawn();
    ASSERT_GT(Child, 0);
    A.Close();
    TCopy B;
    EXPECT_EQ(B.Start(), 0);
    B.Close();
    kill(static_cast<pid_t>(Child), SIGKILL);
}

TEST(InstanceMarker, ProbeInThisProcessSeesAHolderHere)
{
    // Expects 0, so it also depends on the tests before it having left no holder behind.
    EXPECT_EQ(ProbeOtherInstance(), 0);
    TSharedMem Window(QString::fromLatin1(InstanceMarkerName), InstanceMarkerSize);
    const uint32_t Handle = 0x2A;
    std::memcpy(Window.View(), &Handle, sizeof Handle);
    EXPECT_EQ(ProbeOtherInstance(), 1);
}

// The tests below move the block's folder, so they put the environment back afterwards.
class SharedMemFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        FRuntime = qgetenv("XDG_RUNTIME_DIR");
        FTemp = qgetenv("TMPDIR");
    }
    void TearDown() override
    {
        qputenv("XDG_RUNTIME_DIR", FRuntime);
        if (FTemp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", FTemp);
    }
    // No runtime folder: the block goes into a folder of our own in the temporary folder.
    QString UseTemporaryFolder()
    {
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(Dir.path()));
        // Has to equal the name the block's code builds, since the refusal tests plant their
        // obstacle here beforehand. For user id 1000 it is "varkolen-1000" inside Dir.
        return Dir.filePath(QStringLiteral("varkolen-%1").arg(geteuid()));
    }
    void ExpectFailure(int Code)
    {
        try {
            TSharedMem Marker(QString::fromLatin1(InstanceMarkerName), InstanceMarkerSize);
            ADD_FAILURE() << "the block was made";
        } catch (const Exception& E) {
            // The whole text is compared, so the number must be the plain errno: EPERM, which is 1
            // on Linux, gives "CLIENT_DIRECTORY (1)".
            EXPECT_EQ(E.Message().toStdString(),
                      QStringLiteral("Error creating shared memory CLIENT_DIRECTORY (%1)").arg(Code).toStdString());
        }
    }

    QTemporaryDir Dir;

private:
    QByteArray FRuntime;
    QByteArray FTemp;
};

TEST_F(SharedMemFolder, NewBlockReadsZerosWhateverAnEndedCopyLeft)
{
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(Dir.path()));
    QFile Left(Dir.filePath(QString::fromLatin1(InstanceMarkerName)));
    ASSERT_TRUE(Left.open(QIODevice::WriteOnly));
    // Nobody holds this file, so its bytes are leftovers; the next holder must clear them or it
    // would take them for a handle.
    Left.write("\xFF\xFF\xFF\xFF\xFF\xFF");
    Left.close();
    TSharedMem Marker(QString::fromLatin1(InstanceMarkerName), InstanceMarkerSize);
    EXPECT_EQ(std::memcmp(Marker.View(), "\0\0\0\0", 4), 0);
}

TEST_F(SharedMemFolder, TwoHoldersShareTheBytes)
{
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(Dir.path()));
    TSharedMem First(QStringLiteral("BLOCK"), 8);
    std::memcpy(First.View(), "abcdefgh", 8);
    // First still holds the block, so this second opening must not clear it as a new block would
    // be cleared.
    TSharedMem Second(QStringLiteral("BLOCK"), 8);
    EXPECT_EQ(std::memcmp(Second.View(), "abcdefgh", 8), 0);
    std::memcpy(Second.View(), "ABCD", 4);
    // Four bytes written through Second appear in First while "efgh" stays, so both views map the
    // same memory.
    EXPECT_EQ(std::memcmp(First.View(), "ABCDefgh", 8), 0);
}

TEST_F(SharedMemFolder, FolderOfOurOwnWhenThereIsNoRuntimeFolder)
{
    const QString Own = UseTemporaryFolder();
    // The probe itself makes the folder and the block; the checks below look at what it leaves
    // behind.
    EXPECT_EQ(ProbeOtherInstance(), 0);
    struct stat St;
    // lstat does not follow links, so a link to a directory would fail the S_ISDIR check.
    ASSERT_EQ(lstat(QFile::encodeName(Own).constData(), &St), 0);
    EXPECT_TRUE(S_ISDIR(St.st_mode));
    EXPECT_EQ(St.st_mode & 0777, 0700u);
    EXPECT_TRUE(QFile::exists(Own + QStringLiteral("/CLIENT_DIRECTORY")));
}

TEST_F(SharedMemFolder, FolderOthersCanEnterIsRefused)
{
    const QString Own = UseTemporaryFolder();
    ASSERT_EQ(mkdir(QFile::encodeName(Own).constData(), 0700), 0);
    // A separate chmod, because the mode given to mkdir is narrowed by the umask.
    ASSERT_EQ(chmod(QFile::encodeName(Own).constData(), 0755), 0);
    ExpectFailure(EPERM);
}

TEST_F(SharedMemFolder, FolderOfAnotherUserIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a folder away needs root";
    const QString Own = UseTemporaryFolder();
    ASSERT_EQ(mkdir(QFile::encodeName(Own).constData(), 0700), 0);
    // The mode stays 0700, so the owner is the one thing left that can cause the refusal.
    ASSERT_EQ(chown(QFile::encodeName(Own).constData(), 65534, 65534), 0);
    ExpectFailure(EPERM);
}

TEST_F(SharedMemFolder, LinkInPlaceOfTheFolderIsRefused)
{
    const QString Own = UseTemporaryFolder();
    ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("elsewhere")));
    // The link's target has the right owner and mode, so the refusal must come from the link
    // itself.
    ASSERT_EQ(chmod(QFile::encodeName(Dir.filePath(QStringLiteral("elsewhere"))).constData(), 0700), 0);
    ASSERT_TRUE(QFile::link(Dir.filePath(QStringLiteral("elsewhere")), Own));
    ExpectFailure(ENOTDIR);
    EXPECT_FALSE(QFile::exists(Dir.filePath(QStringLiteral("elsewhere/CLIENT_DIRECTORY"))));
}

TEST_F(SharedMemFolder, LinkInPlaceOfTheBlockIsRefused)
{
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(Dir.path()));
    ASSERT_TRUE(QFile::link(Dir.filePath(QStringLiteral("target")),
                            Dir.filePath(QString::fromLatin1(InstanceMarkerName))));
    ExpectFailure(ELOOP);
    // The link dangles; an open that followed it while creating would have made this target.
    EXPECT_FALSE(QFile::exists(Dir.filePath(QStringLiteral("target"))));
}

TEST_F(SharedMemFolder, BlockThatCannotBeMadeReportsTheSystemCode)
{
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(Dir.path()));
    ASSERT_TRUE(QDir(Dir.path()).mkdir(QString::fromLatin1(InstanceMarkerName)));
    ExpectFailure(EISDIR);
    // A runtime folder that is named but absent is not created, nor replaced by the temporary
    // folder: the open fails with ENOENT.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(Dir.filePath(QStringLiteral("missing"))));
    ExpectFailure(ENOENT);
}

} // namespace
