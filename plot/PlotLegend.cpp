// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/PlotLegend.h"
#include "plot/SeriesColour.h"

#include <QHeaderView>
#include <QLocale>
#include <QPixmap>

#include <cmath>

TPlotLegend::TPlotLegend(QWidget* Parent) : QTreeWidget(Parent)
{
    setAccessibleName(QStringLiteral("Serie"));
    setColumnCount(2);
    setHeaderLabels({QStringLiteral("Seria"), QStringLiteral("Osobna skala")});
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    header()->setSectionResizeMode(OwnScaleColumn, QHeaderView::ResizeToContents);
    // itemChanged is emitted for changes made by code as well as by the user, which is why Update
    // and Reset raise FUpdating around theirs.
    connect(this, &QTreeWidget::itemChanged, this, &TPlotLegend::ItemChanged);
}

QString TPlotLegend::EntryText(const QString& Name, const TSeries& Series)
{
    // An empty series has no last sample to read, so its entry is the bare name.
    if (Series.Size() == 0)
        return Name;
    const double Last = Series.At(Series.EndIndex() - 1).Value;
    const QString Value = std::isnan(Last) ? QStringLiteral("nan")
                                           : QString::number(Last, 'g', QLocale::FloatingPointShortest);
    return QStringLiteral("%1: %2").arg(Name, Value);
}

// Row number and series number are the same: entries are only appended here, in series order. Rows
// are not removed when the model has fewer series, so Reset has to come first after a clearing.
void TPlotLegend::Update(const TPlotModel& Model)
{
    const TSampleStore& Store = Model.Store();
    const QStringList& Names = Model.Names();
    std::vector<int> Own;
    FUpdating = true;
    for (int S = 0; S < Store.SeriesCount(); ++S) {
        const QString Name = S < Names.size() ? Names[S] : QString::number(S + 1);
        const QString Text = EntryText(Name, Store.Series(S));
        if (S >= topLevelItemCount()) {
            QPixmap Swatch(12, 12);
            Swatch.fill(SeriesColour(S));
            auto* Item = new QTreeWidgetItem(this);
            Item->setIcon(NameColumn, QIcon(Swatch));
            Item->setText(NameColumn, Text);
            Item->setFlags(Item->flags() | Qt::ItemIsUserCheckable);
            Item->setCheckState(NameColumn, Qt::Checked);
            // The name is looked up in the remembered list, so a choice made before a clearing, or
            // given through SetOwnScale, applies to the new entry.
            const bool IsOwn = FOwnScale.contains(Name);
            Item->setCheckState(OwnScaleColumn, IsOwn ? Qt::Checked : Qt::Unchecked);
            Item->setData(OwnScaleColumn, Qt::AccessibleTextRole,
                          QStringLiteral("Osobna skala: %1").arg(Name));
            // These three lists grow together with the rows; ItemChanged indexes them by row.
            FHidden.push_back(false);
            FOwn.push_back(IsOwn);
            FNames.append(Name);
            if (IsOwn)
                Own.push_back(S);
        } else if (topLevelItem(S)->text(NameColumn) != Text) {
            // Writing only a changed text spares the item a needless change signal and repaint at
            // each update.
            topLevelItem(S)->setText(NameColumn, Text);
        }
    }
    FUpdating = false;
    // Emitted after the loop, when the new entries all exist and FUpdating is down again, so a
    // receiver finds the legend complete.
    for (const int S : Own)
        emit OwnScaleChanged(S, true);
}

// Forgets the entries and which were hidden, but keeps FOwnScale, from which Update restores the
// own axes by name. No signal of this class is emitted.
void TPlotLegend::Reset()
{
    FUpdating = true;
    clear();
    FHidden.clear();
    FOwn.clear();
    FNames.clear();
    FUpdating = false;
}

void TPlotLegend::ItemChanged(QTreeWidgetItem* Item, int Column)
{
    if (FUpdating)
        return;
    const int S = indexOfTopLevelItem(Item);
    if (S < 0 || size_t(S) >= FHidden.size())
        return;
    const bool Checked = Item->checkState(Column) == Qt::Checked;
    if (Column == NameColumn) {
        // itemChanged does not tell what changed in the item, so the box is compared with the
        // stored state and a signal goes out only for a real change.
        if (!Checked == FHidden[size_t(S)])
            return;
        FHidden[size_t(S)] = !Checked;
        emit HiddenChanged(S, !Checked);
    } else if (Column == OwnScaleColumn) {
        if (Checked == FOwn[size_t(S)])
            return;
        FOwn[size_t(S)] = Checked;
        const QString& Name = FNames[S];
        // Removing the name before appending keeps it in the list once at most.
        FOwnScale.removeAll(Name);
        if (Checked)
            FOwnScale.append(Name);
        emit OwnScaleChanged(S, Checked);
    }
}
