#pragma once
#include <QString>

// The device path that section "Porty" of the settings file binds "ComN" to (key "ComN"),
// or an empty text where it binds none.
QString BoundPortPath(int Number);
