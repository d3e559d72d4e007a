#include "console/main.h"
#include "dialogs/CommParams.h"

void TTermForm::Port1Click(QObject*)
{
    if (EditLineParams(Comm1, this) == mrOk)
        SavePortSettings();
    UpdateStatusBar();
}
