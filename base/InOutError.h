// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A file operation the system refused: "<what> <path>: <reason> (<errno>)", e.g.
// "Nie można zapisać pliku /x/y.log: Brak dostępu (13)".
#include "base/Exception.h"

#include <QString>

// The system's reason for an errno, in Polish: the C library's own text under a Polish locale
// where the system has one, else a short text of ours for the common file errors, else the
// system's text as it stands.
QString ErrorReason(int Code);

class EInOutError : public Exception {
public:
    // What is the failed action with its object, such as "Nie można otworzyć pliku". One arg()
    // call, so that a '%' in the path is not taken for the place of the code.
    EInOutError(const QString& What, const QString& FileName, int Code)
        : Exception(QStringLiteral("%1 %2: %3 (%4)")
                        .arg(What, FileName, ErrorReason(Code), QString::number(Code))),
          ErrorCode(Code)
    {
    }

    // The system's error number (errno).
    int ErrorCode;
};
