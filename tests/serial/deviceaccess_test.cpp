// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The line that says what gives access to a refused device: the group is named only where it
// may both read and write, and an EPERM refusal is told like an EACCES one.
#include "serial/posix/DeviceAccess.h"

#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Checks the sentence AccessDeniedLine gives for a refused device, one table row per run. A run
// makes a temporary file, gives it the row's permissions, looks up the group that owns it and
// builds the expected sentence from that. The error number is simply passed in, so no open has to
// be refused.
struct TAccessCase {
    const char* Name;
    mode_t Mode;
    int Error;
    bool Line;
    bool NamesGroup;
};

void PrintTo(const TAccessCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class AccessLine : public testing::TestWithParam<TAccessCase> {};

TEST_P(AccessLine, NamesTheGroupOnlyWhereItMayReadAndWrite)
{
    const TAccessCase& Case = GetParam();
    QTemporaryDir Folder;
    ASSERT_TRUE(Folder.isValid());
    const QString Device = Folder.filePath(QStringLiteral("ttyUSB0"));
    QFile Node(Device);
    ASSERT_TRUE(Node.open(QIODevice::WriteOnly));
    Node.close();
    // chmod is not subject to the umask, so the file gets exactly the row's bits.
    ASSERT_EQ(chmod(QFile::encodeName(Device).constData(), Case.Mode), 0);
    struct stat Info;
    ASSERT_EQ(stat(QFile::encodeName(Device).constData(), &Info), 0);
    // A group id without an entry gives null, so the check must precede the use of gr_name.
    const group* Owner = getgrgid(Info.st_gid);
    ASSERT_NE(Owner, nullptr);
    // Stays empty for a row without a line, so EBUSY must yield an empty string.
    QString Expected;
    if (Case.Line && Case.NamesGroup)
        Expected = QStringLiteral("Brak dostępu do %1: dodaj użytkownika do grupy %2 i zaloguj się ponownie.")
                       .arg(Device, QString::fromLocal8Bit(Owner->gr_name));
    else if (Case.Line)
        Expected = QStringLiteral("Brak dostępu do %1.").arg(Device);
    EXPECT_EQ(AccessDeniedLine(Device, Case.Error).toStdString(), Expected.toStdString());
}

// In 0620 the group digit is 2, write without read, so the short sentence is expected; 0660 gives
// 6, both.
INSTANTIATE_TEST_SUITE_P(, AccessLine,
                         testing::Values(TAccessCase{"GroupReadsAndWrites", 0660, EACCES, true, true},
                                         TAccessCase{"GroupMayOnlyWrite", 0620, EACCES, true, false},
                                         TAccessCase{"GroupMayOnlyRead", 0640, EACCES, true, false},
                                         TAccessCase{"RefusedWithEperm", 0660, EPERM, true, true},
                                         TAccessCase{"EpermGroupMayOnlyWrite", 0620, EPERM, true, false},
                                         TAccessCase{"BusyIsNoAccessMatter", 0660, EBUSY, false, false}),
                         [](const testing::TestParamInfo<TAccessCase>& I) { return std::string(I.param.Name); });

} // namespace
