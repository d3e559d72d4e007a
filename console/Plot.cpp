// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The plot window's command: made at its first opening with the options of the settings file,
// then shown and raised at each. A sample clicked on the plot shows the row of its line; the find
// bar's match is marked on the plot's time axis.
#include "console/main.h"
#include "plot/PlotOptions.h"
#include "plot/PlotWindow.h"
#include "plot/PlotView.h"
#include "screen/FindBar.h"
#include "screen/ScreenText.h"
#include "ui/ErrorBox.h"

#include <QStatusBar>

namespace {
// How long the status bar tells that a line is not on the screen.
constexpr int NoticeMs = 10000;
} // namespace

void TTermForm::mnuPlotClick(QObject*)
{
    if (!PlotWindow) {
        PlotWindow = new TPlotWindow(Session, LoadPlotSettings(), this);
        connect(PlotWindow, &TPlotWindow::OptionsChanged, this, [this] { Guarded(Boxes(), [this] { SavePlotSettings(); }); });
        connect(FindBar, &TFindBar::MatchShown, PlotWindow, [this](int Line) { ShowMatchOnPlot(Line); });
        connect(PlotWindow, &TPlotWindow::LineWanted, this,
                [this](qint64 Position) { Guarded(Boxes(), [this, Position] { ShowReceivedLine(Position); }); });
        PlotWindow->SetUtf8(Memo1->TextOptions().Utf8);
    }
    PlotWindow->show();
    PlotWindow->raise();
    PlotWindow->activateWindow();
}

void TTermForm::ShowReceivedLine(qint64 Position)
{
    TScreen& Model = Memo1->Model();
    const int Row = Model.RowOf(Position);
    if (Row < 0) {
        sbStatus->showMessage(QStringLiteral("Wiersza tej próbki nie ma na ekranie "
                                             "(tryb FAST, wyczyszczony ekran albo usunięte najstarsze wiersze)."),
                              NoticeMs);
        return;
    }
    sbStatus->clearMessage();
    Model.SelectRow(Row);
    raise();
    activateWindow();
}

void TTermForm::ShowMatchOnPlot(int Line)
{
    // A row nothing was received on has no time.
    const qint64 Time = Line >= 0 && Line < Memo1->Model().LineCount() ? Memo1->Model().Stamp(Line) : 0;
    PlotWindow->View->SetMark(Time != 0, Time);
}
