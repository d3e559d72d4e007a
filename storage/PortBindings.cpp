// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/PortBindings.h"

#include "storage/IniFile.h"

#include <QFile>

QString BoundPortPath(const QString& SettingsFile, int Number)
{
    // Number 3 reads key "Com3"; the empty default makes a missing key end as an empty path.
    const QByteArray Path = TIniFile(SettingsFile)
                                .ReadString(QStringLiteral("Porty"), QStringLiteral("Com%1").arg(Number), QByteArray())
                                .trimmed();
    return QFile::decodeName(Path);
}

void BindPort(const QString& SettingsFile, int Number, const QString& Path)
{
    // Stored as file-system bytes, which BoundPortPath decodes again: section, key format and
    // encoding must stay the same in both.
    TIniFile(SettingsFile).WriteString(QStringLiteral("Porty"), QStringLiteral("Com%1").arg(Number), QFile::encodeName(Path));
}
