// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

// The running program's settings file: its own path with ".ini" for its extension, or
// $XDG_CONFIG_HOME/varkolen/varkolen.ini for an installed copy (one beside its desktop entry in
// an installed tree) and where the program's folder is not writable. Run as root, a folder of
// another user's is never taken: root's own configuration folder stands in. Chosen once per run;
// the window and the macro editor are handed the file they use (TServices::SettingsFile).
QString SettingsFileName();
// The settings file of the program at ProgramPath. The config folder is made when it is chosen,
// so that the first save can create the file.
QString DefaultSettingsFileName(const QString& ProgramPath);
