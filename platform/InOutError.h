#pragma once
// A file operation the system refused: "<what> <path>: <system's reason> (<errno>)", e.g.
// "Nie można zapisać pliku /x/y.log: Permission denied (13)".
#include "platform/Exception.h"

#include <QString>

class EInOutError : public Exception {
public:
    // What is the failed action with its object, such as "Nie można otworzyć pliku". One arg()
    // call, so that a '%' in the path is not taken for the place of the code.
    EInOutError(const QString& What, const QString& FileName, int Code)
        : Exception(QStringLiteral("%1 %2: %3 (%4)")
                        .arg(What, FileName, qt_error_string(Code), QString::number(Code))),
          ErrorCode(Code)
    {
    }

    // The system's error number (errno).
    int ErrorCode;
};
