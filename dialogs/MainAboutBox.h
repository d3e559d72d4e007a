// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window's program information, kept in one place.
#include <QPixmap>

class TAboutBox;

void ConfigureMainAboutBox(TAboutBox& Box);
// The program's 40 x 40 picture: two grey boxes joined by a cable with a bead on it, on a
// transparent background.
QPixmap VarkolenPicture();
