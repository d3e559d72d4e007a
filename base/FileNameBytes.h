// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A file name is the file system's bytes, not text: a name from another system (a Windows-1250
// name on a carried disk) need not be valid UTF-8. These two map such bytes to a QString and
// back without loss, so a stored name reaches exactly its own file and is saved back unchanged.
#include <QByteArray>
#include <QString>

// Valid UTF-8 decodes as usual; each byte that is not part of valid UTF-8 becomes the lone
// low surrogate U+DC80..U+DCFF of its value, which UTF-8 text can never hold.
QString FileNameFromBytes(const QByteArray& Bytes);
// The bytes that FileNameFromBytes read; any other text is encoded as UTF-8, as Qt names are.
QByteArray FileNameBytes(const QString& Name);
