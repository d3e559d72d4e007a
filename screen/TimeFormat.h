// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A row's time of arrival as text: "HH:MM:SS.mmm" in local time, blanks when it has none.
#include <QChar>
#include <QString>
#include <QtGlobal>

constexpr int TimeTextLength = 12;

// The time of Ms (milliseconds since the epoch) in local time; blanks for 0.
QString TimeText(qint64 Ms);

// The date of Ms in local time, "yyyy-MM-dd", for the first row of each day when a scrollback
// spans days.
constexpr int DateTextLength = 10;
QString DateText(qint64 Ms);
// The local calendar day Ms falls on, as a number that grows by one a day.
qint64 LocalDay(qint64 Ms);

// Writes times of many rows quickly: the local time is looked up once a minute of stamps, the
// seconds and milliseconds are counted. (Every zone's offset is whole minutes.)
class TTimeFormat {
public:
    // Writes TimeTextLength characters of Ms's time at To.
    void Write(qint64 Ms, QChar* To);

private:
    qint64 FMinute = -1;
    QString FPrefix;
};
