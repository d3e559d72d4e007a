// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "Measure.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <algorithm>
#include <ctime>
#include <sys/resource.h>
#include <sys/stat.h>

// Most of these functions read a figure straight from the kernel and keep nothing between calls.
// The CPU times and switch counts are running totals, so a caller takes one reading before the
// work and one after, and subtracts.
double Seconds(TClock::duration D)
{
    return std::chrono::duration<double>(D).count();
}

double ProcessCpu()
{
    rusage Usage{};
    getrusage(RUSAGE_SELF, &Usage);
    return double(Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec) +
           double(Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) / 1e6;
}

double ThreadCpu()
{
    timespec T{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
    return double(T.tv_sec) + double(T.tv_nsec) / 1e9;
}

qint64 FileSize(const QString& Path)
{
    struct stat St{};
    return stat(QFile::encodeName(Path).constData(), &St) == 0 ? qint64(St.st_size) : 0;
}

double Median(std::vector<double> Values)
{
    // Without this, the last line would index an empty vector.
    if (Values.empty())
        return 0;
    std::sort(Values.begin(), Values.end());
    // No averaging: 4, 1, 3, 2 sorts to 1, 2, 3, 4, and index 2 gives 3.
    return Values[Values.size() / 2];
}

std::map<QString, qint64> ThreadSwitches()
{
    std::map<QString, qint64> Count;
    QDirIterator Tasks(QStringLiteral("/proc/self/task"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (Tasks.hasNext()) {
        const QString Task = Tasks.next();
        QFile Name(Task + QStringLiteral("/comm"));
        QFile Status(Task + QStringLiteral("/status"));
        // A thread can end after it was listed; its files then no longer open and it is left out.
        if (!Name.open(QIODevice::ReadOnly) || !Status.open(QIODevice::ReadOnly))
            continue;
        const QString Thread = QString::fromLatin1(Name.readAll().trimmed());
        // Both kinds of switch are added up, and threads of the same name share one total.
        for (const QByteArray& Line : Status.readAll().split('\n'))
            if (Line.startsWith("voluntary_ctxt_switches") || Line.startsWith("nonvoluntary_ctxt_switches"))
                Count[Thread] += Line.mid(Line.indexOf(':') + 1).trimmed().toLongLong();
    }
    return Count;
}
