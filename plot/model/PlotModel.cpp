// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/model/PlotModel.h"

// A block runs through the splitter, which calls Line on this object for the lines it completes,
// so their samples are stored before Receive returns. The sink captures this: a copied model's
// splitter would still feed the first one.
TPlotModel::TPlotModel(qint64 Bound)
    : FStore(Bound)
    , FSplitter([this](const TLine& L) { Line(L); })
{
}

void TPlotModel::Receive(const QByteArray& Bytes, qint64 Time, qint64 Position)
{
    FSplitter.Feed(Bytes.constData(), Bytes.size(), Time, Position);
}

void TPlotModel::Clear()
{
    FStore.Clear();
    FParser.Clear();
    FSkipped = 0;
}

void TPlotModel::Line(const TLine& Line)
{
    if (Line.Overlong) {
        ++FSkipped;
        return;
    }
    FSkipped += FParser.Parse(Line.Data, Line.Size, FValues);
    FStore.Append(Line.Time, Line.Position, FValues);
}
