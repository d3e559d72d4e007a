#include "console/main.h"

// Do nothing until the receive path is built.
void TTermForm::Comm1RxChar(QObject*, int) {}
void TTermForm::AppendToLog(const QByteArray&) {}
void TTermForm::mnuLogClick(QObject*) {}
