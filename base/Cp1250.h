// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Windows-1250 is the code page of every byte that meets a character: the screen, typed keys,
// macro texts and the settings file.
#include <QByteArray>
#include <QChar>
#include <QString>

// The character of one byte; the five bytes Windows-1250 leaves undefined (0x81, 0x83, 0x88,
// 0x90, 0x98) give the C1 controls U+0081 and so on, so every byte has a character of its own.
QChar AnsiChar(unsigned char Byte);
// The byte of one character, or -1 when Windows-1250 has no byte for it.
int AnsiByte(QChar Char);
QString FromAnsi(const QByteArray& Bytes);
// Characters without a byte become '?'.
QByteArray ToAnsi(const QString& Text);
