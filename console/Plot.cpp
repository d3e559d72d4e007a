// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The plot window's command: made at its first opening with the options of the settings file,
// then shown and raised at each.
#include "console/main.h"
#include "plot/PlotOptions.h"
#include "plot/PlotWindow.h"
#include "ui/ErrorBox.h"

void TTermForm::mnuPlotClick(QObject*)
{
    if (!PlotWindow) {
        PlotWindow = new TPlotWindow(Session, LoadPlotSettings(), this);
        connect(PlotWindow, &TPlotWindow::OptionsChanged, this, [this] { Guarded([this] { SavePlotSettings(); }); });
    }
    PlotWindow->show();
    PlotWindow->raise();
    PlotWindow->activateWindow();
}
