#include "console/main.h"
#include "dialogs/AboutBox.h"

void TTermForm::OProgramie1Click(QObject*)
{
    AboutBox->ShowAbout();
}
