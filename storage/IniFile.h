// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// INI file with write-through: every write is on disk before it returns; the file is created by
// the first write and never by a read. Sections and keys match without regard to letter case;
// names are given as text and stored in Windows-1250, values are the file's own bytes. An
// object stands for one operation: the file is read once, at its first use, and each write
// updates both the file and what was read.
#include "base/Exception.h"
#include "storage/PlainFile.h"

#include <QByteArray>
#include <QList>
#include <QString>

// A write the file system refuses, or a value that would break its line:
// "Nie można pisać do <path>: <reason>".
class EIniFileError : public Exception {
public:
    EIniFileError(const QString& Message, int Code) : Exception(Message), ErrorCode(Code) {}
    // The errno of the refusal (EINVAL for a line break, EFBIG for the size bound).
    int ErrorCode;
};

// One key of a section and the value it is to hold.
struct TIniValue {
    QString Ident;
    QByteArray Value;
};

class TIniFile {
public:
    // FileName may hold a name that is not valid UTF-8 (FileNameFromBytes).
    explicit TIniFile(const QString& FileName);

    const QString& FileName() const { return FFileName; }
    // The file-system bytes of the name.
    const QByteArray& Path() const { return FPath; }

    // Why the file cannot be read, as a message for the user ("Nie można wczytać pliku ...");
    // empty when it was read or is missing. Reading it is its first use.
    QString ReadError() const;
    // Values come back whole, however long; the file's own bound (PlainFileLimit) bounds them.
    // A file that is not a regular file of at most PlainFileLimit bytes is not read: every key
    // gives its default.
    // A key spelled in UTF-8, as an editor may have saved it, is found as well.
    QByteArray ReadString(const QString& Section, const QString& Ident, const QByteArray& Default) const;
    // Decimal, or hexadecimal with "0x" or "$"; anything else (an empty value too) gives Default.
    int ReadInteger(const QString& Section, const QString& Ident, int Default) const;
    // A file that could not be read is refused too: rewriting it would lose what it holds.
    void WriteString(const QString& Section, const QString& Ident, const QByteArray& Value);
    void WriteInteger(const QString& Section, const QString& Ident, int Value);
    // All of Values in one replacement of the file: a crash leaves the old keys or the new, and
    // a refusal changes none of them.
    void WriteStrings(const QString& Section, const QList<TIniValue>& Values);

private:
    // Reads the file at the first call; true when its lines are known (a missing file has none).
    bool Load() const;

    QString FFileName;
    QByteArray FPath;
    mutable bool FLoaded = false;
    mutable TPlainRead FRead;
    // A UTF-8 byte-order mark the file began with: skipped on reading, kept on writing.
    mutable QByteArray FBom;
    mutable QList<QByteArray> FLines;
};
