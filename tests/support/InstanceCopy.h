// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One running copy of the program as far as the instance marker goes: the helper program
// instance_copy, started as a separate process and holding the marker until it is closed.
#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>
#include <cstdint>

inline constexpr int Deadline = 20000;

// One copy of the program, as a separate process holding the marker until it is closed.
class TCopy {
public:
    // Starts the copy and gives its OtherInstanceRunning.
    int Start()
    {
        FProcess.start(QStringLiteral(INSTANCE_COPY), QStringList());
        EXPECT_TRUE(FProcess.waitForStarted(Deadline));
        return ReadLine().toInt();
    }
    // Starts a program that outlives the copy; gives its process id.
    qint64 Spawn()
    {
        FProcess.write("spawn\n");
        return ReadLine().toLongLong();
    }
    uint32_t Value()
    {
        FProcess.write("value\n");
        return ReadLine().toUInt();
    }
    void Close()
    {
        FProcess.closeWriteChannel();
        EXPECT_TRUE(FProcess.waitForFinished(Deadline));
        EXPECT_EQ(FProcess.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(FProcess.exitCode(), 0) << FProcess.readAllStandardError().constData();
    }
    void Kill()
    {
        FProcess.kill();
        EXPECT_TRUE(FProcess.waitForFinished(Deadline));
    }
    qint64 Pid() const { return FProcess.processId(); }
    bool Running() const { return FProcess.state() != QProcess::NotRunning; }

private:
    QByteArray ReadLine()
    {
        while (!FProcess.canReadLine()) {
            if (!FProcess.waitForReadyRead(Deadline)) {
                ADD_FAILURE() << "no answer: " << FProcess.readAllStandardError().constData();
                return QByteArray("-1");
            }
        }
        return FProcess.readLine().trimmed();
    }

    QProcess FProcess;
};
