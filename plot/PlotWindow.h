// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The plot window: a window of its own beside the console, not modal. While it is shown it
// subscribes to the session's received blocks and parses every byte into samples, whatever the
// display mode; closed, it is no subscriber and costs nothing. Its samples stay across a close
// until "&Wyczyść". The chart is redrawn at most once a frame, and only when a block came.
#include "plot/PlotOptions.h"
#include "plot/model/PlotModel.h"
#include "session/ConsoleSession.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class TPlotLegend;
class TPlotView;

class TPlotWindow : public QWidget, public TReceiveSubscriber {
    Q_OBJECT
public:
    // The time between two frames while blocks come: 31 a second, as many as a moving curve
    // needs, each costing a repaint.
    static constexpr int FrameMs = 32;
    // The legend's last values are told at most this often: a reader, a person or a screen
    // reader, follows a few changes a second, and each costs a relayout of the list.
    static constexpr int LegendMs = 250;

    TPlotWindow(TConsoleSession* Session, const TPlotOptions& Options, QWidget* Parent = nullptr);
    ~TPlotWindow() override;

    void Received(const TReceivedBlock& Block) override;

    // The options as they stand: the geometry, the filters, the bound.
    TPlotOptions Options() const;
    const TPlotModel& Model() const { return FModel; }

    // Received lines are read as UTF-8 from now on, else as Windows-1250: as the screen does.
    void SetUtf8(bool Value) { FModel.SetUtf8(Value); }
    // Drops every sample and series.
    void Clear();
    // Writes every sample to Path as CSV; a failure is shown in the error box. True when done.
    bool SaveCsv(const QString& Path);
    // Writes the chart as it is shown to Path as PNG; a failure is shown in the error box. True
    // when done.
    bool SavePng(const QString& Path);
    // Draws at once what a pending frame would draw, the legend included.
    void Frame();
    bool FramePending() const { return FPending; }

    TPlotView* View = nullptr;
    TPlotLegend* Legend = nullptr;
    QAction* actPause = nullptr;
    QAction* actClear = nullptr;
    QAction* actSaveCsv = nullptr;
    QAction* actSavePng = nullptr;
    QCheckBox* cbLabelledOnly = nullptr;
    QLineEdit* edPrefix = nullptr;
    QLabel* lbSkipped = nullptr;
    QLabel* lbNotice = nullptr;
    QComboBox* cbAxis = nullptr;
    QLineEdit* edYFrom = nullptr;
    QLineEdit* edYTo = nullptr;

signals:
    // A filter or an axis changed, or the window was closed where it stood: the options are to be
    // kept.
    void OptionsChanged();
    // The user clicked a sample: the line it came from starts at this offset of the received
    // stream.
    void LineWanted(qint64 Position);

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;

private:
    void AskCsv();
    void AskPng();
    // Shows a failure to write Path.
    void WriteFailed(const QString& Path, int Error);
    void ShowCounts();
    // A frame: the chart, and the legend where WithLegend, else soon after.
    void Draw(bool WithLegend);
    void ShowLegend();
    // The Y range as the two fields tell it.
    void FixRange();

    QPointer<TConsoleSession> FSession;
    // The session's boxes, kept for the window's own handlers.
    const TBoxes FBoxes;
    TPlotModel FModel;
    // Runs while blocks come, a frame at each tick that had one: a steady rate whatever each
    // frame took, and it stops at the first tick without.
    QTimer FFrame;
    // A block came since the last frame.
    bool FPending = false;
    QTimer FLegendLater;
    QElapsedTimer FLegendShown;
    // The geometry read from the settings, until the window has been shown.
    QRect FGeometry;
    bool FShown = false;
};
