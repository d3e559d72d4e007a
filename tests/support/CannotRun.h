// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A test that cannot run here for want of a tool, a font or a display skips and says why; in CI
// (the environment variable CI set, as every CI service and .ci/run set it) it fails instead, so a
// run that tested nothing is never green.
#include <QtGlobal>
#include <gtest/gtest.h>

inline bool InCI()
{
    return !qEnvironmentVariableIsEmpty("CI");
}

#define CANNOT_RUN(Why)                                                                            \
    do {                                                                                           \
        if (InCI())                                                                                \
            GTEST_FAIL() << "cannot run in CI: " << (Why);                                         \
        else                                                                                       \
            GTEST_SKIP() << (Why);                                                                 \
    } while (false)
