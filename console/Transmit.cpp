#include "console/main.h"

// Do nothing until the transmit path is built.
void TTermForm::Memo1KeyPress(QObject*, char&) {}
void TTermForm::SendChar(uint8_t) {}
void TTermForm::SendText(const QByteArray&) {}
void TTermForm::Makro01Click(QObject*) {}
uint8_t HexDigitValue(char) { return 0; }
uint8_t HexToByte(const QByteArray&) { return 0; }
