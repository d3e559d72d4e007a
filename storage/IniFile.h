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
#include <functional>

// A write the file system refuses, or a value that would break its line:
// "Nie można pisać do <path>".
class EIniFileError : public Exception {
public:
    using Exception::Exception;
};

// Where the failure to read a settings or macro file goes (the window shows it in a box): once
// per file, until the file has been read again.
void SetIniReadFailureReport(std::function<void(const QString& Message)> Report);

class TIniFile {
public:
    // FileName may hold a name that is not valid UTF-8 (FileNameFromBytes).
    explicit TIniFile(const QString& FileName);

    const QString& FileName() const { return FFileName; }

    // Values come back through a 2048-byte buffer: at most 2047 bytes. A file that is not a
    // regular file of at most PlainFileLimit bytes is not read: every key gives its default, and
    // the read failure report names the file and the reason.
    QByteArray ReadString(const QString& Section, const QString& Ident, const QByteArray& Default) const;
    // Decimal, or hexadecimal with "0x" or "$"; anything else (an empty value too) gives Default.
    int ReadInteger(const QString& Section, const QString& Ident, int Default) const;
    // A file that could not be read is refused too: rewriting it would lose what it holds.
    void WriteString(const QString& Section, const QString& Ident, const QByteArray& Value);
    void WriteInteger(const QString& Section, const QString& Ident, int Value);

private:
    // Reads the file at the first call; true when its lines are known (a missing file has none).
    bool Load() const;

    QString FFileName;
    QByteArray FPath;
    mutable bool FLoaded = false;
    mutable TPlainRead::TOutcome FOutcome = TPlainRead::Missing;
    mutable QString FReason;
    // A UTF-8 byte-order mark the file began with: skipped on reading, kept on writing.
    mutable QByteArray FBom;
    mutable QList<QByteArray> FLines;
};
