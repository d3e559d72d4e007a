// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Fixture: the windows of a test keep their settings in a file of the test's own, in a private
// folder, and run as the only copy.
#include "console/main.h"
#include "session/Services.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class SettingsFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Path = Dir.filePath(QStringLiteral("varkolen.ini"));
        OtherInstanceRunning = 0;
    }
    void TearDown() override { OtherInstanceRunning = 0; }

    // The services of a window that keeps its settings in Path and shows its boxes through
    // Recorder.
    TServices Services() const
    {
        TServices Own;
        Own.SettingsFile = Path;
        Own.Boxes = Recorder;
        return Own;
    }

    void WriteFile(const QByteArray& Content)
    {
        QFile F(Path);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Content);
    }
    QByteArray ReadFile() const
    {
        QFile F(Path);
        return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
    }

    QTemporaryDir Dir;
    // ui/'s own boxes unless a test puts its recorders here before it makes a window.
    TBoxes Recorder;
    QString Path;
};
