#include "console/main.h"

// Do nothing until the about box is built.
void TTermForm::OProgramie1Click(QObject*) {}
