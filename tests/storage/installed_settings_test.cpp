// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Where the program keeps its settings depends on how it stands: a copy installed into a prefix
// (bin/ beside share/applications/ with its desktop entry) uses the user's config folder even
// where it could write beside itself; a copy in a build tree keeps its file beside itself.
#include "storage/SettingsPath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct TLayoutCase {
    const char* Name;
    bool DesktopEntry;
    const char* Expected; // relative to the temporary folder
};

void PrintTo(const TLayoutCase& C, std::ostream* Out)
{
    *Out << C.Name;
}

class SettingsLayout : public testing::TestWithParam<TLayoutCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        OldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(Dir.filePath(QStringLiteral("config"))));
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", OldConfig); }

    QTemporaryDir Dir;
    QByteArray OldConfig;
};

TEST_P(SettingsLayout, SettingsFileFollowsHowTheProgramIsLaidOut)
{
    const TLayoutCase& C = GetParam();
    ASSERT_TRUE(QDir(Dir.path()).mkpath(QStringLiteral("usr/bin")));
    if (C.DesktopEntry) {
        ASSERT_TRUE(QDir(Dir.path()).mkpath(QStringLiteral("usr/share/applications")));
        QFile Entry(Dir.filePath(QStringLiteral("usr/share/applications/io.github.varkolen.Varkolen.desktop")));
        ASSERT_TRUE(Entry.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(DefaultSettingsFileName(Dir.filePath(QStringLiteral("usr/bin/varkolen"))),
              Dir.filePath(QString::fromLatin1(C.Expected)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsLayout,
    testing::Values(TLayoutCase{"installed into a writable prefix", true, "config/varkolen/varkolen.ini"},
                    TLayoutCase{"a bin folder without a desktop entry beside it", false,
                                "usr/bin/varkolen.ini"}));

} // namespace
