#pragma once
// Windows-1250 is the code page of every byte that meets a character: the screen, typed keys,
// macro texts and the settings file.
#include <QByteArray>
#include <QChar>
#include <QString>

// The character of one byte; bytes that Windows-1250 leaves undefined map to U+FFFD.
QChar AnsiChar(unsigned char Byte);
// The byte of one character, or -1 when Windows-1250 has no byte for it.
int AnsiByte(QChar Char);
QString FromAnsi(const QByteArray& Bytes);
// Characters without a byte become '?'.
QByteArray ToAnsi(const QString& Text);
