// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The plot's legend: a list (read by a screen reader as a table of two columns) with an entry per
// series: its colour, its name and last value with a check box that shows or hides its curve, and
// a check box "Osobna skala" that gives it a Y axis of its own. Which series have their own axis
// is kept by name, so a series that comes again after a clearing gets its axis again.
#include "plot/model/PlotModel.h"

#include <QStringList>
#include <QTreeWidget>

#include <vector>

class TPlotLegend : public QTreeWidget {
    Q_OBJECT
public:
    enum { NameColumn, OwnScaleColumn };

    explicit TPlotLegend(QWidget* Parent = nullptr);

    // The entries as the model has them now: new series get an entry, last values are updated.
    void Update(const TPlotModel& Model);
    // After the model has been cleared.
    void Reset();
    // The entry's text: "name: last value".
    static QString EntryText(const QString& Name, const TSeries& Series);

    // The names of the series that have an axis of their own.
    QStringList OwnScale() const { return FOwnScale; }
    void SetOwnScale(const QStringList& Names) { FOwnScale = Names; }

signals:
    void HiddenChanged(int Series, bool Hidden);
    void OwnScaleChanged(int Series, bool Own);

private:
    void ItemChanged(QTreeWidgetItem* Item, int Column);

    std::vector<bool> FHidden;
    std::vector<bool> FOwn;
    // The series' names as their entries were made.
    QStringList FNames;
    QStringList FOwnScale;
    bool FUpdating = false;
};
