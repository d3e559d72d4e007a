// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The holders of a device are the processes that hold that very file, not any file that reads
// under the same name: a process of another mount namespace (a container, a sandbox, a test with
// ptys of its own) holds its own /dev/pts/N.
#include "system/DeviceHolders.h"

#include "support/CannotRun.h"
#include "support/CoreSupport.h"

#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool Lists(const QList<THolder>& Holders, qint64 Pid)
{
    for (const THolder& Holder : Holders)
        if (Holder.Pid == Pid)
            return true;
    return false;
}

} // namespace

TEST(DeviceHolders, AreTheHoldersOfTheFileNotOfItsName)
{
    const QString Cat = QStandardPaths::findExecutable(QStringLiteral("cat"));
    if (Cat.isEmpty())
        CANNOT_RUN("cat is not installed");
    TPty System;
    QProcess Holder;
    Holder.setStandardInputFile(System.SlavePath());
    Holder.start(Cat, {});
    ASSERT_TRUE(Holder.waitForStarted(10000));
    const qint64 Pid = Holder.processId();
    ASSERT_TRUE(WaitUntil([&] { return Lists(DeviceHolders(System.SlavePath()), Pid); }, 10000))
        << "cat does not show as the holder of " << System.SlavePath().toStdString();

    // A child of ours, alone in a mount namespace with ptys of its own, makes one under the name
    // of the pty cat holds and asks who holds it. Exit 0: not cat; 1: cat; 2: no namespace of its
    // own; 3: no pty of that name.
    const pid_t Child = fork();
    if (Child == 0) {
        if (!PrivatePtyNumbers())
            _exit(2);
        try {
            const std::unique_ptr<TPty> Same = PtyNumbered(System.Number());
            if (!Same || Same->SlavePath() != System.SlavePath())
                _exit(3);
            _exit(Lists(DeviceHolders(Same->SlavePath()), Pid) ? 1 : 0);
        } catch (...) {
            _exit(3);
        }
    }
    ASSERT_GT(Child, 0);
    int Status = 0;
    ASSERT_EQ(waitpid(Child, &Status, 0), Child);
    ASSERT_TRUE(WIFEXITED(Status));
    if (WEXITSTATUS(Status) == 2)
        CANNOT_RUN("this process may not have a mount namespace of its own");
    ASSERT_NE(WEXITSTATUS(Status), 3) << "no pty of our own under " << System.SlavePath().toStdString();
    EXPECT_EQ(WEXITSTATUS(Status), 0) << "cat holds the other namespace's pty, not ours";

    Holder.kill();
    Holder.waitForFinished(10000);
}
