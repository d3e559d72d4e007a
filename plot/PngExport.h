// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A picture of the plot as PNG.
#include <QByteArray>
#include <QImage>

// Written whole or not at all (see WholeFile.h). 0 when done, else an errno.
int WritePng(const QImage& Image, const QByteArray& Path);
