// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pictures of the toolbar's open, line-parameter, echo and close buttons, drawn here so the
// program carries no image files.
#include <QIcon>

QIcon OpenPortPicture();
QIcon LineParamsPicture();
QIcon EchoPicture();
QIcon ClosePicture();
