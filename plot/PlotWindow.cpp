// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/PlotWindow.h"
#include "plot/CsvExport.h"
#include "plot/PlotLegend.h"
#include "plot/PlotView.h"
#include "plot/PngExport.h"
#include "base/FileNameBytes.h"
#include "base/InOutError.h"
#include "ui/ErrorBox.h"
#include "ui/MessageBoxes.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLocale>
#include <QFileDialog>
#include <QHideEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// Session must not be null here, since its boxes are read at once, though later uses test
// FSession. The options go into the parser and the widgets before the signals are connected, so
// filling in the initial values emits no OptionsChanged. The window subscribes to nothing yet:
// showEvent does that.
TPlotWindow::TPlotWindow(TConsoleSession* Session, const TPlotOptions& Options, QWidget* Parent)
    : QWidget(Parent, Qt::Window)
    , FSession(Session)
    , FBoxes(Session->Services().Boxes)
    , FModel(Options.Samples)
    , FGeometry(Options.Geometry)
{
    setWindowTitle(QStringLiteral("Wykres"));
    FModel.Parser().SetLabelledOnly(Options.LabelledOnly);
    FModel.Parser().SetPrefix(Options.Prefix);
    FFrame.setInterval(FrameMs);
    // Qt's default coarse timer may be off by 5 percent, about 1.6 ms of these 32, which would
    // make the frame rate uneven.
    FFrame.setTimerType(Qt::PreciseTimer);
    connect(&FFrame, &QTimer::timeout, this, [this] {
        if (!FPending) {
            FFrame.stop();
            return;
        }
        Guarded(FBoxes, [this] {
            // A legend with fewer or more rows than the store has series is brought up to date at
            // once, so a new curve gets its row with its first frame. Otherwise LegendMs decides:
            // with ticks 32 ms apart, those at 32 to 224 ms after the last update draw the chart
            // alone, and the one at 256 ms takes the legend along.
            const bool NewSeries = Legend->topLevelItemCount() != FModel.Store().SeriesCount();
            Draw(NewSeries || !FLegendShown.isValid() || FLegendShown.elapsed() >= LegendMs);
        });
    });
    // Covers a stream that stops between two legend updates: no further frame would come, and the
    // legend would keep values older than the chart's. Draw starts it, ShowLegend stops it.
    FLegendLater.setSingleShot(true);
    connect(&FLegendLater, &QTimer::timeout, this, [this] { Guarded(FBoxes, [this] { ShowLegend(); }); });

    auto* Tools = new QToolBar(this);
    actPause = Tools->addAction(QStringLiteral("&Pauza"));
    actPause->setCheckable(true);
    actPause->setToolTip(QStringLiteral("Zatrzymuje widok; próbki są nadal zbierane. "
                                        "Podwójne kliknięcie wykresu wraca na żywo."));
    actClear = Tools->addAction(QStringLiteral("&Wyczyść"));
    actSaveCsv = Tools->addAction(QStringLiteral("Zapisz &CSV..."));
    actSavePng = Tools->addAction(QStringLiteral("Zapisz &PNG..."));
    Tools->addSeparator();
    cbLabelledOnly = new QCheckBox(QStringLiteral("Tylko z &etykietą"), Tools);
    cbLabelledOnly->setChecked(Options.LabelledOnly);
    Tools->addWidget(cbLabelledOnly);
    auto* PrefixLabel = new QLabel(QStringLiteral(" &Początek wiersza: "), Tools);
    Tools->addWidget(PrefixLabel);
    edPrefix = new QLineEdit(Options.Prefix, Tools);
    edPrefix->setMaximumWidth(120);
    PrefixLabel->setBuddy(edPrefix);
    Tools->addWidget(edPrefix);
    Tools->addSeparator();
    lbSkipped = new QLabel(Tools);
    Tools->addWidget(lbSkipped);

    auto* Axes = new QToolBar(this);
    auto* AxisLabel = new QLabel(QStringLiteral("&Oś X: "), Axes);
    Axes->addWidget(AxisLabel);
    cbAxis = new QComboBox(Axes);
    // The order of the items matters: index 0 is time and index 1 the sample number, both in
    // setCurrentIndex below and in the handler of currentIndexChanged.
    cbAxis->addItem(QStringLiteral("czas odbioru"));
    cbAxis->addItem(QStringLiteral("numer próbki"));
    cbAxis->setCurrentIndex(Options.Axis == TAxis::Number ? 1 : 0);
    AxisLabel->setBuddy(cbAxis);
    cbAxis->setAccessibleName(QStringLiteral("Oś X"));
    Axes->addWidget(cbAxis);
    Axes->addSeparator();
    auto* FromLabel = new QLabel(QStringLiteral(" Oś &Y od: "), Axes);
    Axes->addWidget(FromLabel);
    edYFrom = new QLineEdit(Options.YFrom, Axes);
    edYFrom->setMaximumWidth(90);
    FromLabel->setBuddy(edYFrom);
    edYFrom->setAccessibleName(QStringLiteral("Oś Y od"));
    Axes->addWidget(edYFrom);
    auto* ToLabel = new QLabel(QStringLiteral(" &do: "), Axes);
    Axes->addWidget(ToLabel);
    edYTo = new QLineEdit(Options.YTo, Axes);
    edYTo->setMaximumWidth(90);
    ToLabel->setBuddy(edYTo);
    edYTo->setAccessibleName(QStringLiteral("Oś Y do"));
    Axes->addWidget(edYTo);
    const QString RangeHint = QStringLiteral("Stały zakres osi Y; puste pola: zakres dobierany do widoku.");
    edYFrom->setToolTip(RangeHint);
    edYTo->setToolTip(RangeHint);

    View = new TPlotView(FModel, this);
    View->SetAxis(Options.Axis);
    Legend = new TPlotLegend(this);
    Legend->SetOwnScale(Options.OwnScale);
    auto* Split = new QSplitter(this);
    Split->addWidget(View);
    Split->addWidget(Legend);
    Split->setStretchFactor(0, 4);
    Split->setStretchFactor(1, 1);
    // The tree's size hint would give the legend most of the width at first: the chart takes four
    // fifths.
    Split->setSizes({640, 160});
    lbNotice = new QLabel(this);
    lbNotice->hide();

    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(2, 2, 2, 2);
    Layout->addWidget(Tools);
    Layout->addWidget(Axes);
    Layout->addWidget(Split, 1);
    Layout->addWidget(lbNotice);

    // The button and the view drive each other: a zoom or a double click in the view moves the
    // button through LiveChanged. This ends after one round, because setChecked with the state the
    // button already has emits no toggled.
    connect(actPause, &QAction::toggled, this, [this](bool Paused) { View->SetLive(!Paused); });
    connect(View, &TPlotView::LiveChanged, this, [this](bool Live) { actPause->setChecked(!Live); });
    connect(actClear, &QAction::triggered, this, [this] { Guarded(FBoxes, [this] { Clear(); }); });
    connect(actSaveCsv, &QAction::triggered, this, [this] { Guarded(FBoxes, [this] { AskCsv(); }); });
    connect(actSavePng, &QAction::triggered, this, [this] { Guarded(FBoxes, [this] { AskPng(); }); });
    connect(Legend, &TPlotLegend::HiddenChanged, View, &TPlotView::SetHidden);
    connect(View, &TPlotView::PointClicked, this, [this](int Series, qint64 Index) {
        emit LineWanted(FModel.Store().Series(Series).At(Index).Position);
    });
    connect(Legend, &TPlotLegend::OwnScaleChanged, this, [this](int Series, bool Own) {
        View->SetOwnScale(Series, Own);
        emit OptionsChanged();
    });
    connect(cbLabelledOnly, &QCheckBox::toggled, this, [this](bool On) {
        FModel.Parser().SetLabelledOnly(On);
        emit OptionsChanged();
    });
    connect(edPrefix, &QLineEdit::textChanged, this,
            [this](const QString& Text) { FModel.Parser().SetPrefix(Text); });
    // The parser takes the prefix at each keystroke, but the options are announced only when
    // editing ends, so typing three letters doesn't have them kept three times.
    connect(edPrefix, &QLineEdit::editingFinished, this, &TPlotWindow::OptionsChanged);
    connect(cbAxis, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int Index) {
        View->SetAxis(Index == 1 ? TAxis::Number : TAxis::Time);
        emit OptionsChanged();
    });
    for (QLineEdit* Field : {edYFrom, edYTo}) {
        connect(Field, &QLineEdit::textChanged, this, &TPlotWindow::FixRange);
        connect(Field, &QLineEdit::editingFinished, this, &TPlotWindow::OptionsChanged);
    }
    // The fields got their text before textChanged was connected, so the initial range has to be
    // handed to the view here.
    FixRange();
    ShowCounts();
    resize(800, 480);
}

TPlotWindow::~TPlotWindow()
{
    // FSession is a QPointer and turns null when the session is destroyed first, so the window may
    // outlive it.
    if (FSession)
        FSession->Unsubscribe(this);
}

void TPlotWindow::Received(const TReceivedBlock& Block)
{
    // Each read keeps its own time: a line starts when its first byte was read.
    for (int N = 0; N < Block.ReadCount(); ++N) {
        const int Begin = Block.Reads[size_t(N)].Offset;
        // A read ends where the next begins, and the last at the end of the block: offsets 0 and
        // 10 in a block of 25 bytes give [0, 10) and [10, 25).
        const int End = N + 1 < Block.ReadCount() ? Block.Reads[size_t(N) + 1].Offset : Block.Size();
        // fromRawData copies nothing: the array points into Block.Bytes, so the model must copy
        // whatever it keeps after the call. The position passed is that of the read's first byte
        // in the whole stream.
        FModel.Receive(QByteArray::fromRawData(Block.Bytes.constData() + Begin, End - Begin),
                       Block.Reads[size_t(N)].Time, Block.Position + Begin);
    }
    FPending = true;
    // Starting a running timer would begin its interval anew, and blocks coming faster than
    // FrameMs would put the tick off again and again.
    if (!FFrame.isActive())
        FFrame.start();
}

void TPlotWindow::Frame()
{
    Draw(true);
}

void TPlotWindow::Draw(bool WithLegend)
{
    // Cleared before the drawing, so an exception on the way doesn't leave the same frame pending
    // for the next tick.
    FPending = false;
    // A paused view stays as it is; the legend still tells the newest values.
    if (View->Live())
        View->Refresh();
    // A frame without the legend leaves the rest of the interval to FLegendLater: 100 ms after the
    // last update it is set to 150 ms. The chart's refresh may itself run past the interval, hence
    // the lower bound of 0. A timer already running is left alone, or each frame would set it
    // again.
    if (WithLegend)
        ShowLegend();
    else if (!FLegendLater.isActive())
        FLegendLater.start(int(std::max<qint64>(0, LegendMs - FLegendShown.elapsed())));
}

void TPlotWindow::ShowLegend()
{
    // This update makes a waiting one needless, whether it came from a frame or from the timer
    // itself.
    FLegendLater.stop();
    Legend->Update(FModel);
    ShowCounts();
    FLegendShown.start();
}

void TPlotWindow::ShowCounts()
{
    lbSkipped->setText(QStringLiteral("pominięte: %1").arg(FModel.Skipped()));
    // Once shown, the notice stays until Clear hides it.
    if (FModel.Store().TakeDropNotice()) {
        lbNotice->setText(QStringLiteral("Osiągnięto granicę %1 próbek: najstarsze próbki są usuwane.")
                              .arg(FModel.Store().Bound()));
        lbNotice->show();
    }
}

namespace {

// A number as typed: a dot or a comma before the decimals.
bool ReadBound(const QString& Text, double& Value)
{
    bool Ok = false;
    // The C locale makes the result independent of the system's settings: "1,5" and "1.5" both
    // give 1.5, while "1,234.5" becomes "1.234.5" and is refused. An empty field is refused too.
    Value = QLocale::c().toDouble(Text.trimmed().replace(QLatin1Char(','), QLatin1Char('.')), &Ok);
    return Ok && std::isfinite(Value);
}

} // namespace

void TPlotWindow::FixRange()
{
    double Low = 0;
    double High = 0;
    // One unreadable field is enough to return to the automatic range, and so are equal or
    // reversed bounds, such as 5 and 5.
    const bool Fixed = ReadBound(edYFrom->text(), Low) && ReadBound(edYTo->text(), High) && Low < High;
    View->SetFixedRange(Fixed, Low, High);
}

void TPlotWindow::Clear()
{
    // The timers stop first, so no frame left over from the old samples follows. The model is
    // emptied before the legend and the view are reset, as the view reads the same model. The
    // subscription stays, and the next block starts the frames again.
    FFrame.stop();
    FPending = false;
    FLegendLater.stop();
    FModel.Clear();
    Legend->Reset();
    View->Reset();
    lbNotice->hide();
    ShowCounts();
}

TPlotOptions TPlotWindow::Options() const
{
    TPlotOptions Options;
    // Before the first show, geometry() would give the constructor's default size, so the geometry
    // read from the settings is handed back unchanged.
    Options.Geometry = FShown ? geometry() : FGeometry;
    Options.LabelledOnly = FModel.Parser().LabelledOnly();
    Options.Prefix = FModel.Parser().Prefix();
    Options.Samples = FModel.Store().Bound();
    Options.OwnScale = Legend->OwnScale();
    Options.Axis = View->Axis();
    // The text as typed, even where it is no number, so the fields come back just as the user left
    // them.
    Options.YFrom = edYFrom->text();
    Options.YTo = edYTo->text();
    return Options;
}

bool TPlotWindow::SaveCsv(const QString& Path)
{
    const int Error = WriteCsv(FModel.Store(), FModel.Names(), FileNameBytes(Path));
    if (Error) {
        WriteFailed(Path, Error);
        return false;
    }
    return true;
}

bool TPlotWindow::SavePng(const QString& Path)
{
    // grab renders the widget as it stands, so the picture has the size of the view on the screen
    // and includes its axes and any zoom.
    const int Error = WritePng(View->grab().toImage(), FileNameBytes(Path));
    if (Error) {
        WriteFailed(Path, Error);
        return false;
    }
    return true;
}

void TPlotWindow::WriteFailed(const QString& Path, int Error)
{
    ErrorBox(FBoxes, EInOutError(QStringLiteral("Nie można zapisać pliku"), Path, Error).Message(), AnchorPoint(this));
}

void TPlotWindow::AskPng()
{
    // A cancelled dialog gives an empty path, and nothing is written.
    const QString Path = QFileDialog::getSaveFileName(this, QStringLiteral("Zapisz PNG"), QString(),
                                                      QStringLiteral("Obrazy PNG (*.png);;Wszystkie pliki (*)"));
    if (!Path.isEmpty())
        SavePng(Path);
}

void TPlotWindow::AskCsv()
{
    const QString Path = QFileDialog::getSaveFileName(this, QStringLiteral("Zapisz CSV"), QString(),
                                                      QStringLiteral("Pliki CSV (*.csv);;Wszystkie pliki (*)"));
    if (!Path.isEmpty())
        SaveCsv(Path);
}

void TPlotWindow::showEvent(QShowEvent* Event)
{
    // Only the first show applies the stored geometry; a later one leaves the window where the
    // user put it.
    if (!FShown && FGeometry.isValid())
        setGeometry(FGeometry);
    FShown = true;
    if (FSession)
        FSession->Subscribe(this);
    // hideEvent drops a pending frame, so samples parsed just before the close may not have been
    // drawn yet; this draws them, with the legend.
    Frame();
    QWidget::showEvent(Event);
}

void TPlotWindow::hideEvent(QHideEvent* Event)
{
    QWidget::hideEvent(Event);
    // A minimized window goes on; closed, it parses nothing, and what it holds stays for the
    // next opening.
    if (Event->spontaneous())
        return;
    // Unsubscribing comes before the timers stop, since a block received afterwards would start
    // FFrame again.
    if (FSession)
        FSession->Unsubscribe(this);
    FFrame.stop();
    FPending = false;
    FLegendLater.stop();
    // FShown is set by now, so a receiver that calls Options() gets the place where the window was
    // closed.
    emit OptionsChanged();
}
