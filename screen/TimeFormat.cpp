// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen/TimeFormat.h"

#include <QDateTime>
#include <algorithm>

// Formats millisecond stamps as fixed-width local times and dates; TimeText uses a fresh
// TTimeFormat for one stamp, while a kept TTimeFormat reuses its cached minute across rows.
QString TimeText(qint64 Ms)
{
    QString Text(TimeTextLength, Qt::Uninitialized);
    TTimeFormat().Write(Ms, Text.data());
    return Text;
}

QString DateText(qint64 Ms)
{
    return QDateTime::fromMSecsSinceEpoch(Ms).date().toString(Qt::ISODate);
}

qint64 LocalDay(qint64 Ms)
{
    return QDateTime::fromMSecsSinceEpoch(Ms).date().toJulianDay();
}

void TTimeFormat::Write(qint64 Ms, QChar* To)
{
    if (Ms <= 0) {
        std::fill_n(To, TimeTextLength, QLatin1Char(' '));
        return;
    }
    const qint64 Minute = Ms / 60000;
    // FMinute starts at -1, which no positive Ms gives, so the first stamp fills FPrefix before it
    // is copied.
    if (Minute != FMinute) {
        FMinute = Minute;
        FPrefix = QDateTime::fromMSecsSinceEpoch(Minute * 60000).toString(QStringLiteral("HH:mm:"));
    }
    std::copy_n(FPrefix.constData(), 6, To);
    // Ms 61234 gives Minute 1 and Rest 1234, hence Second 1 and Milli 234, written "01.234".
    const int Rest = int(Ms - Minute * 60000);
    const int Second = Rest / 1000;
    const int Milli = Rest % 1000;
    const auto Digit = [](int Value) { return QLatin1Char(char('0' + Value)); };
    To[6] = Digit(Second / 10);
    To[7] = Digit(Second % 10);
    To[8] = QLatin1Char('.');
    To[9] = Digit(Milli / 100);
    To[10] = Digit(Milli / 10 % 10);
    To[11] = Digit(Milli % 10);
}
