// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The plot's legend: a list (read by a screen reader as any list) with an entry per series, its
// colour, its name and last value, and a check box that shows or hides its curve.
#include "plot/model/PlotModel.h"

#include <QListWidget>

#include <vector>

class TPlotLegend : public QListWidget {
    Q_OBJECT
public:
    explicit TPlotLegend(QWidget* Parent = nullptr);

    // The entries as the model has them now: new series get an entry, last values are updated.
    void Update(const TPlotModel& Model);
    // After the model has been cleared.
    void Reset();
    // The entry's text: "name: last value".
    static QString EntryText(const QString& Name, const TSeries& Series);

signals:
    void HiddenChanged(int Series, bool Hidden);

private:
    void ItemChanged(QListWidgetItem* Item);

    std::vector<bool> FHidden;
    bool FUpdating = false;
};
