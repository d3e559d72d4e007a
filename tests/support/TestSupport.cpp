// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestSupport.h"

#include "screen/ScreenText.h"

#include <QFile>

QByteArray ScreenBytes(const TScreenText& Screen)
{
    QByteArray Text;
    // Rows are joined without a separator, so a caller finds a row's start only by adding up row
    // lengths.
    for (int N = 0; N < Screen.Model().LineCount(); ++N)
        Text += Screen.Model().Line(N);
    return Text;
}

bool MapCom1(const QString& SettingsFile, const QString& Device)
{
    QFile Ini(SettingsFile);
    // WriteOnly empties an existing file first, so earlier settings are lost.
    return Ini.open(QIODevice::WriteOnly) &&
           Ini.write("[Porty]\nCom1=" + QFile::encodeName(Device) + "\n") > 0;
}
