// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the plot window keeps between runs: where it stood, its line filters, the bound of its
// samples, its axes and the series drawn against an axis of their own.
#include "plot/model/Decimation.h"
#include "plot/model/SampleStore.h"

#include <QRect>
#include <QString>
#include <QStringList>

struct TPlotOptions {
    // Null: the window gets the size and place the system gives it.
    QRect Geometry;
    bool LabelledOnly = false;
    QString Prefix;
    qint64 Samples = TSampleStore::DefaultBound;
    TAxis Axis = TAxis::Time;
    // The fixed Y range as the user typed it; Y is automatic unless both ends read as numbers,
    // the first below the second.
    QString YFrom;
    QString YTo;
    // Series by name.
    QStringList OwnScale;
};
