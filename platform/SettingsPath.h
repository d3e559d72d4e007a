#pragma once
#include <QString>

// The settings file: the program's own path with ".ini" for its extension, or
// $XDG_CONFIG_HOME/varkolen/varkolen.ini where the program's folder is not writable.
QString SettingsFileName();
// Fixes the name for the rest of the run (the program sets it once at start; tests set their own).
void SetSettingsFileName(const QString& FileName);
