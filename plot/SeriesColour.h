// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The colour of a series, by its index: the curve and its legend entry share it.
#include <QColor>

QColor SeriesColour(int Index);
