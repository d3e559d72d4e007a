// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/PortBindings.h"

#include "storage/IniFile.h"
#include "storage/SettingsPath.h"

#include <QFile>

// Keeps port bindings in the settings file as encoded file-name bytes: BindPort encodes the path,
// BoundPortPath trims and decodes it, and each call makes its own TIniFile on the name
// SettingsFileName gives.
QString BoundPortPath(int Number)
{
    const QByteArray Path = TIniFile(SettingsFileName())
                                .ReadString(QStringLiteral("Porty"), QStringLiteral("Com%1").arg(Number), QByteArray())
                                .trimmed();
    return QFile::decodeName(Path);
}

void BindPort(int Number, const QString& Path)
{
    TIniFile(SettingsFileName()).WriteString(QStringLiteral("Porty"), QStringLiteral("Com%1").arg(Number), QFile::encodeName(Path));
}
