#include "console/main.h"

// Do nothing until the macro editor is built.
void TTermForm::Definiowanie1Click(QObject*) {}
void TTermForm::Plikmakro1Click(QObject*) {}
