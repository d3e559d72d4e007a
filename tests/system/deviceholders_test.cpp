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
#include <vector>

namespace {

int NumberOf(const TPty& Pty)
{
    return Pty.SlavePath().mid(Pty.SlavePath().lastIndexOf(QLatin1Char('/')) + 1).toInt();
}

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

    if (!PrivatePtyNumbers())
        CANNOT_RUN("this process may not have a mount namespace of its own (not root)");
    // A pty of our own under the name the other namespace's pty has: the kernel gives the lowest
    // free number, so the lower ones are held on the way.
    std::vector<std::unique_ptr<TPty>> Lower;
    std::unique_ptr<TPty> Same;
    while (!Same) {
        auto Pty = std::make_unique<TPty>();
        ASSERT_LE(NumberOf(*Pty), NumberOf(System));
        if (NumberOf(*Pty) == NumberOf(System))
            Same = std::move(Pty);
        else
            Lower.push_back(std::move(Pty));
    }
    ASSERT_EQ(Same->SlavePath(), System.SlavePath());
    EXPECT_FALSE(Lists(DeviceHolders(Same->SlavePath()), Pid)) << "cat holds the other namespace's pty, not ours";

    Holder.kill();
    Holder.waitForFinished(10000);
}
