// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Pasted text as the line gets it.
#include <QByteArray>
#include <QString>
#include <QStringList>

// The lines of Text: CR LF, LF and a lone CR each end a line; a break at the very end ends the
// last line and makes no empty one after it. No text, no line.
QStringList PastedLines(const QString& Text);
// Text as typed keys send it: Windows-1250 bytes, each line break (LF or CR LF) the Enter key's 13.
QByteArray TypedBytes(const QString& Text);
// The question asked before sending Lines lines of Bytes bytes.
QString PasteQuestion(int Lines, qsizetype Bytes);
