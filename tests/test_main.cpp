// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Test programs run on the offscreen platform with a private runtime, config and cache folder, so
// the instance marker and the settings of one test never meet another's.
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cstdlib>
#include <sys/stat.h>

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir Private;
    Private.setAutoRemove(true);
    const QByteArray Runtime = (Private.path() + QStringLiteral("/run")).toLocal8Bit();
    const QByteArray Config = (Private.path() + QStringLiteral("/config")).toLocal8Bit();
    const QByteArray Cache = (Private.path() + QStringLiteral("/cache")).toLocal8Bit();
    mkdir(Runtime.constData(), 0700);
    mkdir(Config.constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", Runtime);
    qputenv("XDG_CONFIG_HOME", Config);
    qputenv("XDG_CACHE_HOME", Cache);

    QApplication App(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
