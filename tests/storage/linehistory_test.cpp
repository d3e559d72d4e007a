// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The send field's history and its file: kept across a restart, private to its owner, whole or
// not at all when a save dies, walked by the start of a line.
#include "storage/LineHistory.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Gives each test its own temporary folder with one history path in it. The path is kept as
// encoded bytes, as the history and the system calls take it, and is decoded again wherever a
// QFile needs it.
class LineHistoryTest : public testing::Test {
protected:
    QByteArray Path() const { return QFile::encodeName(Dir.filePath(QStringLiteral("varkolen.history"))); }
    QByteArray Content() const
    {
        QFile File(QFile::decodeName(Path()));
        return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
    }
    // Permission bits without the file type. A failed stat gives 0, so a missing file cannot pass
    // for one with mode 0600.
    mode_t Mode() const
    {
        struct stat St{};
        return stat(Path().constData(), &St) == 0 ? St.st_mode & 07777 : 0;
    }

    QTemporaryDir Dir;
};

TEST_F(LineHistoryTest, LinesSurviveARestartInTheirOrderAndTheFileIsPrivate)
{
    // An older file readable by all is replaced by a private one.
    {
        QFile Old(QFile::decodeName(Path()));
        ASSERT_TRUE(Old.open(QIODevice::WriteOnly));
        Old.write("old\n");
    }
    // Set explicitly, because the mode the file was created with depends on the umask.
    ASSERT_EQ(chmod(Path().constData(), 0644), 0);
    TLineHistory History;
    for (const QString& Line : {QStringLiteral("AT&F"), QStringLiteral("hasło zażółć"), QStringLiteral("ATI")})
        History.Add(Line);
    ASSERT_TRUE(History.Save(Path()).ok());
    EXPECT_EQ(Mode(), mode_t(0600));
    // The file holds UTF-8, one line per entry, with a newline after the last one too.
    EXPECT_EQ(Content(), QByteArray("AT&F\nhas\xC5\x82o za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87\nATI\n"));

    TLineHistory Restarted;
    EXPECT_EQ(Restarted.Load(Path()).Outcome, TPlainRead::Read);
    EXPECT_EQ(Restarted.Lines(), History.Lines());
    // Hidden entries are listed as well, so a temporary file left behind under a dot name would
    // show up here.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("varkolen.history")});
}

TEST_F(LineHistoryTest, KeepsTheNewest500AndNoRepeatOrEmptyLine)
{
    TLineHistory History;
    // Each number goes in twice in a row, then an empty line. That leaves 510 different lines, and
    // the limit of 500 pushes out the oldest ten, 0 to 9, so the first one kept is 10.
    for (int N = 0; N < 510; ++N) {
        History.Add(QString::number(N));
        History.Add(QString::number(N));
        History.Add(QString());
    }
    ASSERT_EQ(History.Lines().size(), 500);
    EXPECT_EQ(History.Lines().first(), QStringLiteral("10"));
    EXPECT_EQ(History.Lines().last(), QStringLiteral("509"));
}

TEST_F(LineHistoryTest, AHandEditedFileLoadsWithinTheLimit)
{
    // CRLF endings, an empty line and no newline at the end. With the 600 lines added there are
    // 602 that count, so "a" and "b" fall out of the limit.
    QByteArray Text = "a\r\n\r\nb";
    for (int N = 0; N < 600; ++N)
        Text += "\nline" + QByteArray::number(N);
    QFile File(QFile::decodeName(Path()));
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(Text);
    File.close();
    TLineHistory History;
    History.Load(Path());
    ASSERT_EQ(History.Lines().size(), 500);
    EXPECT_EQ(History.Lines().last(), QStringLiteral("line599"));
    // A short file keeps "a" and "b" within the limit, which shows that the carriage returns and
    // the empty line are dropped.
    TLineHistory Short;
    File.open(QIODevice::WriteOnly | QIODevice::Truncate);
    File.write("a\r\n\r\nb");
    File.close();
    Short.Load(Path());
    EXPECT_EQ(Short.Lines(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

// A save killed while it writes (here by the file size limit's signal, as a full disk or a crash
// would stop it) leaves the old file whole; the next save cleans up after it.
TEST_F(LineHistoryTest, ASaveKilledMidwayLeavesTheOldFileWhole)
{
    TLineHistory History;
    History.Add(QStringLiteral("first"));
    History.Add(QStringLiteral("second"));
    ASSERT_TRUE(History.Save(Path()).ok());
    const QByteArray Before = Content();
    // Over 20,000 bytes in all, far past the 1000 the child may write, yet 402 lines stay under
    // the limit of 500.
    for (int N = 0; N < 400; ++N)
        History.Add(QStringLiteral("a long line that makes the file grow past the limit %1").arg(N));

    // The size limit and the signal setting must hold for a child only, or the later save in this
    // process would be killed too.
    const pid_t Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        // With the signal ignored, the write would fail with an error instead of killing the
        // process.
        signal(SIGXFSZ, SIG_DFL);
        struct rlimit Small{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &Small);
        (void)History.Save(Path());
        // Reached only if the save was not killed; the exit then fails the WIFSIGNALED check.
        // Leaving by _exit keeps the child from running the fixture's cleanup, which would delete
        // the folder the parent still uses.
        _exit(0);
    }
    int Status = 0;
    ASSERT_EQ(waitpid(Child, &Status, 0), Child);
    ASSERT_TRUE(WIFSIGNALED(Status)) << "the save was not killed";
    EXPECT_EQ(WTERMSIG(Status), SIGXFSZ);
    EXPECT_EQ(Content(), Before);
    TLineHistory Restarted;
    Restarted.Load(Path());
    EXPECT_EQ(Restarted.Lines(), (QStringList{QStringLiteral("first"), QStringLiteral("second")}));

    ASSERT_TRUE(History.Save(Path()).ok());
    // A second load into the same object must replace the two lines it holds, not add to them.
    Restarted.Load(Path());
    EXPECT_EQ(Restarted.Lines(), History.Lines());
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("varkolen.history")});
}

TEST_F(LineHistoryTest, ASaveThatFailsLeavesTheFileAndSaysWhy)
{
    TLineHistory History;
    History.Add(QStringLiteral("x"));
    const QByteArray Missing = QFile::encodeName(Dir.filePath(QStringLiteral("none/varkolen.history")));
    EXPECT_EQ(History.Save(Missing).error().Code, ENOENT);
    // A folder now stands where the file should be: saving over it gives EINVAL, and loading it
    // reports NotRegular and keeps the lines already in memory.
    ASSERT_EQ(mkdir(Path().constData(), 0700), 0);
    EXPECT_EQ(History.Save(Path()).error().Code, EINVAL);
    EXPECT_EQ(History.Load(Path()).Outcome, TPlainRead::NotRegular);
    EXPECT_EQ(History.Lines(), QStringList{QStringLiteral("x")});
}

TEST_F(LineHistoryTest, RemoveDeletesTheFileAndAMissingOneIsNoError)
{
    TLineHistory History;
    History.Add(QStringLiteral("secret"));
    ASSERT_TRUE(History.Save(Path()).ok());
    EXPECT_TRUE(TLineHistory::Remove(Path()).ok());
    EXPECT_FALSE(QFile::exists(QFile::decodeName(Path())));
    EXPECT_TRUE(TLineHistory::Remove(Path()).ok());
}

// Both searches leave out the index they are given and return -1 when nothing matches. Older from
// 4, one past the last line, passes "reset" and stops at 2; from 2 it skips "ATI" and stops at 0.
// An empty start matches any line, so the search from 4 gives 3.
TEST(LineHistory, OlderAndNewerFindOnlyLinesWithTheStart)
{
    TLineHistory History;
    for (const char* Line : {"AT+CSQ", "ATI", "AT+CREG?", "reset"})
        History.Add(QString::fromLatin1(Line));
    const QString Start = QStringLiteral("AT+C");
    EXPECT_EQ(History.Older(4, Start), 2);
    EXPECT_EQ(History.Older(2, Start), 0);
    EXPECT_EQ(History.Older(0, Start), -1);
    EXPECT_EQ(History.Newer(0, Start), 2);
    EXPECT_EQ(History.Newer(2, Start), -1);
    EXPECT_EQ(History.Older(4, QString()), 3);
    EXPECT_EQ(History.Older(4, QStringLiteral("x")), -1);
}

} // namespace
