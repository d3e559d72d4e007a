// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of a layer below the widgets: an event loop for timers and queued signals, and private
// runtime, config and cache folders, nothing more.
#include "support/CoreSupport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    TPrivateFolders Private;
    QCoreApplication App(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
