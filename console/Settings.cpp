#include "console/main.h"

#include <QAction>

// Do nothing until the settings file is built.
void TTermForm::LoadPortSettings() {}
void TTermForm::SavePortSettings() {}
void TTermForm::LoadOptions() {}
void TTermForm::SaveOptions() {}
void TTermForm::SetModeFromName(const QString&) {}

QString TTermForm::ModeName() const
{
    if (mnuAscii->isChecked())
        return QStringLiteral("ASCII");
    if (mnuHex->isChecked())
        return QStringLiteral("HEX");
    if (mnuFast->isChecked())
        return QStringLiteral("FAST");
    return {};
}
