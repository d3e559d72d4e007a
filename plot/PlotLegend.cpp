// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/PlotLegend.h"
#include "plot/SeriesColour.h"

#include <QLocale>
#include <QPixmap>

#include <cmath>

TPlotLegend::TPlotLegend(QWidget* Parent) : QListWidget(Parent)
{
    setAccessibleName(QStringLiteral("Serie"));
    connect(this, &QListWidget::itemChanged, this, &TPlotLegend::ItemChanged);
}

QString TPlotLegend::EntryText(const QString& Name, const TSeries& Series)
{
    if (Series.Size() == 0)
        return Name;
    const double Last = Series.At(Series.EndIndex() - 1).Value;
    const QString Value = std::isnan(Last) ? QStringLiteral("nan")
                                           : QString::number(Last, 'g', QLocale::FloatingPointShortest);
    return QStringLiteral("%1: %2").arg(Name, Value);
}

void TPlotLegend::Update(const TPlotModel& Model)
{
    FUpdating = true;
    const TSampleStore& Store = Model.Store();
    const QStringList& Names = Model.Names();
    for (int S = 0; S < Store.SeriesCount(); ++S) {
        const QString Name = S < Names.size() ? Names[S] : QString::number(S + 1);
        const QString Text = EntryText(Name, Store.Series(S));
        if (S >= count()) {
            QPixmap Swatch(12, 12);
            Swatch.fill(SeriesColour(S));
            auto* Item = new QListWidgetItem(QIcon(Swatch), Text, this);
            Item->setFlags(Item->flags() | Qt::ItemIsUserCheckable);
            Item->setCheckState(Qt::Checked);
            FHidden.push_back(false);
        } else if (item(S)->text() != Text) {
            item(S)->setText(Text);
        }
    }
    FUpdating = false;
}

void TPlotLegend::Reset()
{
    FUpdating = true;
    clear();
    FHidden.clear();
    FUpdating = false;
}

void TPlotLegend::ItemChanged(QListWidgetItem* Item)
{
    if (FUpdating)
        return;
    const int S = row(Item);
    if (S < 0 || size_t(S) >= FHidden.size())
        return;
    const bool Hidden = Item->checkState() != Qt::Checked;
    if (Hidden == FHidden[size_t(S)])
        return;
    FHidden[size_t(S)] = Hidden;
    emit HiddenChanged(S, Hidden);
}
