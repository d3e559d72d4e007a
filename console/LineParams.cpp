#include "console/main.h"

// Do nothing until the line parameters dialog is built.
void TTermForm::Port1Click(QObject*) {}
