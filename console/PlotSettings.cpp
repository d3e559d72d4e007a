// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The plot window's section "Wykres" of the settings file: its geometry, its line filters, the
// bound of its samples, its axes and the series with an axis of their own. A missing or unreadable key
// gives the default; a copy that found another copy running writes nothing.
#include "console/main.h"
#include "base/Cp1250.h"
#include "plot/PlotOptions.h"
#include "plot/PlotWindow.h"
#include "storage/IniFile.h"

#include <climits>

namespace {
const QString PlotSection = QStringLiteral("Wykres");
const QString LeftKey = QStringLiteral("Lewo");
const QString TopKey = QStringLiteral("Góra");
const QString WidthKey = QStringLiteral("Szerokość");
const QString HeightKey = QStringLiteral("Wysokość");
const QString LabelledKey = QStringLiteral("TylkoZEtykietą");
const QString PrefixKey = QStringLiteral("PoczątekWiersza");
const QString SamplesKey = QStringLiteral("Próbki");
// The names of the series with an axis of their own, separated by commas: a name never holds one.
// 0: time of arrival, 1: sample number.
const QString AxisKey = QStringLiteral("OśX");
const QString YFromKey = QStringLiteral("OśYOd");
const QString YToKey = QStringLiteral("OśYDo");
const QString OwnScaleKey = QStringLiteral("OsobnaSkala");
// Stands for a key that is missing or holds no number.
constexpr int NoNumber = INT_MIN;
} // namespace

TPlotOptions TTermForm::LoadPlotSettings() const
{
    TPlotOptions Options;
    const TIniFile Ini(Session->Services().SettingsFile);
    const int Left = Ini.ReadInteger(PlotSection, LeftKey, NoNumber);
    const int Top = Ini.ReadInteger(PlotSection, TopKey, NoNumber);
    const int Width = Ini.ReadInteger(PlotSection, WidthKey, NoNumber);
    const int Height = Ini.ReadInteger(PlotSection, HeightKey, NoNumber);
    // A window is placed only where all four are numbers and it has a size.
    if (Left != NoNumber && Top != NoNumber && Width > 0 && Height > 0)
        Options.Geometry = QRect(Left, Top, Width, Height);
    // Only 0 and 1 are ever written; any other number is taken as on.
    Options.LabelledOnly = Ini.ReadInteger(PlotSection, LabelledKey, 0) != 0;
    Options.Prefix = FromAnsi(Ini.ReadString(PlotSection, PrefixKey, QByteArray()));
    const int Samples = Ini.ReadInteger(PlotSection, SamplesKey, NoNumber);
    if (Samples > 0)
        Options.Samples = Samples;
    // Only 0 and 1 are ever written; any other value is the default.
    if (Ini.ReadInteger(PlotSection, AxisKey, 0) == 1)
        Options.Axis = TAxis::Number;
    Options.YFrom = FromAnsi(Ini.ReadString(PlotSection, YFromKey, QByteArray()));
    Options.YTo = FromAnsi(Ini.ReadString(PlotSection, YToKey, QByteArray()));
    Options.OwnScale = FromAnsi(Ini.ReadString(PlotSection, OwnScaleKey, QByteArray()))
                           .split(QLatin1Char(','), Qt::SkipEmptyParts);
    return Options;
}

void TTermForm::SavePlotSettings()
{
    if (OtherInstanceRunning > 0 || !PlotWindow)
        return;
    const TPlotOptions Options = PlotWindow->Options();
    QList<TIniValue> Values;
    if (Options.Geometry.isValid())
        Values = {{LeftKey, QByteArray::number(Options.Geometry.x())},
                  {TopKey, QByteArray::number(Options.Geometry.y())},
                  {WidthKey, QByteArray::number(Options.Geometry.width())},
                  {HeightKey, QByteArray::number(Options.Geometry.height())}};
    Values += {{LabelledKey, Options.LabelledOnly ? "1" : "0"},
               {PrefixKey, ToAnsi(Options.Prefix)},
               {SamplesKey, QByteArray::number(Options.Samples)},
               {AxisKey, Options.Axis == TAxis::Number ? "1" : "0"},
               {YFromKey, ToAnsi(Options.YFrom)},
               {YToKey, ToAnsi(Options.YTo)},
               {OwnScaleKey, ToAnsi(Options.OwnScale.join(QLatin1Char(',')))}};
    TIniFile Ini(Session->Services().SettingsFile);
    Ini.WriteStrings(PlotSection, Values);
}
