#pragma once
#include <QString>

// A modal error box centred on the screen: caption "Błąd", stop icon, one button "OK" that
// answers both Enter and Esc. Used by the dialogs, which centre their messages on the screen.
void ShowCentredErrorBox(const QString& Message);
