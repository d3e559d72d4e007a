// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window's program information, kept in one place.
#include <QPixmap>
#include <QString>

class TAboutBox;

void ConfigureMainAboutBox(TAboutBox& Box);
// The licence text installed on this system for a program in ProgramDir: the package's copyright
// file beside its prefix, else the system's copy of the GNU GPL version 3; empty when neither is
// there to be read.
QString InstalledLicenceFile(const QString& ProgramDir);
// The program's 40 x 40 picture: two grey boxes joined by a cable with a bead on it, on a
// transparent background.
QPixmap VarkolenPicture();
