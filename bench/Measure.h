// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the benchmarks measure with: times, CPU of the process and of a thread, a file's size,
// medians, and the context switches of every thread (its wake-ups).
#include <QString>
#include <chrono>
#include <map>
#include <vector>

using TClock = std::chrono::steady_clock;

double Seconds(TClock::duration D);
// CPU seconds, user and system, of the whole process so far.
double ProcessCpu();
// CPU seconds of the calling thread so far.
double ThreadCpu();
// 0 where the file is missing.
qint64 FileSize(const QString& Path);
// The middle value (the upper of the two middle ones); 0 for none.
double Median(std::vector<double> Values);
// Context switches of every thread of this process so far, by thread name.
std::map<QString, qint64> ThreadSwitches();
