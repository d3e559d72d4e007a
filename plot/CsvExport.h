// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every sample of the store as CSV: a row per received line (the samples of one line share its
// time and stream offset), the time of arrival in ISO 8601 UTC with milliseconds, then a column
// per series: the value, "nan" for a gap, nothing where the line gave that series no value.
#include "plot/model/SampleStore.h"

#include <QByteArray>
#include <QStringList>

// Written whole or not at all: a temporary file beside Path, synced and renamed over it. 0 when
// done, else an errno.
int WriteCsv(const TSampleStore& Store, const QStringList& Names, const QByteArray& Path);
