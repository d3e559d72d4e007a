#pragma once
// INI file with write-through: every write is on disk (temporary file, then rename) before it
// returns; the file is created by the first write and never by a read. Sections and keys match
// without regard to letter case; names are given as text and stored in Windows-1250, values are
// the file's own bytes.
#include "platform/Exception.h"

#include <QByteArray>
#include <QString>

// A write the file system refuses, or a value that would break its line:
// "Nie można pisać do <path>".
class EIniFileError : public Exception {
public:
    using Exception::Exception;
};

class TIniFile {
public:
    explicit TIniFile(const QString& FileName);

    const QString& FileName() const { return FFileName; }

    // Values come back through a 2048-byte buffer: at most 2047 bytes.
    QByteArray ReadString(const QString& Section, const QString& Ident, const QByteArray& Default) const;
    // Decimal, or hexadecimal with "0x" or "$"; anything else (an empty value too) gives Default.
    int ReadInteger(const QString& Section, const QString& Ident, int Default) const;
    void WriteString(const QString& Section, const QString& Ident, const QByteArray& Value);
    void WriteInteger(const QString& Section, const QString& Ident, int Value);

private:
    QString FFileName;
};
