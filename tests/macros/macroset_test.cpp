// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The macro set alone, without its editor: where its texts are read from and written to.
#include "macros/MacroSet.h"
#include "support/CoreSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs TMacroSet against real ini files in a temporary directory that GoogleTest's fixture makes
// anew for each test. Files are written and compared as raw bytes, so encoding, key order and
// empty entries all count. Settings is the path the set is built with, and Own is a second file
// the settings can point to through their Plik key.
class MacroSetTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so nothing runs without a
        // directory.
        ASSERT_TRUE(Dir.isValid());
        Settings = Dir.filePath(QStringLiteral("varkolen.ini"));
        Own = Dir.filePath(QStringLiteral("moje.mkr"));
    }

    static void Write(const QString& Path, const QByteArray& Content)
    {
        // Closed when the helper returns, so the content is on disk before the set loads it.
        QFile F(Path);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Content);
    }
    static QByteArray Read(const QString& Path) { return FileBytes(Path); }

    QTemporaryDir Dir;
    QString Settings;
    QString Own;
};

TEST_F(MacroSetTest, LoadsFromTheSettingsOrFromTheFileTheyName)
{
    // The byte F1 must come back as ń, so the file is read in a single-byte Central European
    // encoding, not as UTF-8.
    Write(Settings, "[Makroinstrukcje]\nAlt0=z ustawie\xF1\nAlt9=&0D\n");
    TMacroSet Set(Settings);
    QString File;
    Set.Load(File);
    EXPECT_EQ(File, QString());
    EXPECT_EQ(Set.Text(0), QStringLiteral("z ustawień"));
    EXPECT_EQ(Set.Text(9), QStringLiteral("&0D"));
    EXPECT_EQ(Set.Text(5), QString());

    Write(Own, "[Makroinstrukcje]\nAlt3=z pliku\n");
    // With Plik set, the Alt texts beside it are ignored. The same set loads again, so the empty
    // Alt0 also shows that a load replaces earlier texts instead of merging.
    Write(Settings, "[Makroinstrukcje]\nPlik=" + QFile::encodeName(Own) + "\nAlt0=pomini\xEAty\n");
    Set.Load(File);
    EXPECT_EQ(File, Own);
    EXPECT_EQ(Set.Text(0), QString());
    EXPECT_EQ(Set.Text(3), QStringLiteral("z pliku"));
}

TEST_F(MacroSetTest, SavesBesideTheSettingsOrIntoItsOwnFile)
{
    TMacroSet Set(Settings);
    Set.SetText(1, QStringLiteral("AT~2"));
    Set.Save(QString());
    EXPECT_EQ(Read(Settings), "[Makroinstrukcje]\nPlik=\nAlt0=\nAlt1=AT~2\nAlt2=\nAlt3=\nAlt4=\nAlt5=\nAlt6=\nAlt7=\nAlt8=\nAlt9=\n");

    Set.SetText(1, QStringLiteral("ATZ"));
    Set.Save(Own);
    // The texts in the settings stay as they were: only the file's name changes there.
    EXPECT_EQ(Read(Settings), "[Makroinstrukcje]\nPlik=" + QFile::encodeName(Own)
                                  + "\nAlt0=\nAlt1=AT~2\nAlt2=\nAlt3=\nAlt4=\nAlt5=\nAlt6=\nAlt7=\nAlt8=\nAlt9=\n");
    // The separate file gets all ten entries but no Plik line.
    EXPECT_EQ(Read(Own), "[Makroinstrukcje]\nAlt0=\nAlt1=ATZ\nAlt2=\nAlt3=\nAlt4=\nAlt5=\nAlt6=\nAlt7=\nAlt8=\nAlt9=\n");
}

TEST_F(MacroSetTest, NumbersOutsideTheTenAreNoMacros)
{
    TMacroSet Set(Settings);
    // The nearest numbers on either side of the valid 0 to 9.
    for (const int N : {-1, 10}) {
        Set.SetText(N, QStringLiteral("x"));
        EXPECT_EQ(Set.Text(N), QString()) << N;
    }
}

} // namespace
