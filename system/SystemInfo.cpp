// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/SystemInfo.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>

bool StartSystemInfoTool()
{
    // The system profilers of the usual Linux desktops, in order of preference.
    static const char* const Tools[] = {"hardinfo", "kinfocenter"};
    for (const char* Tool : Tools) {
        const QString Path = QStandardPaths::findExecutable(QString::fromLatin1(Tool));
        if (!Path.isEmpty())
            return QProcess::startDetached(Path, {});
    }
    return false;
}
