// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/InOutError.h"

#include <cerrno>
#include <clocale>
#include <cstring>
#include <locale.h>

namespace {

struct TReason {
    int Code;
    const char* Text;
};

// The reasons a user meets when a file cannot be opened or written.
const TReason Reasons[] = {
    {ENOSPC, "Brak miejsca na urządzeniu"},
    {EDQUOT, "Przekroczony przydział dyskowy"},
    {EACCES, "Brak dostępu"},
    {EPERM, "Operacja niedozwolona"},
    {ENOENT, "Nie ma takiego pliku ani katalogu"},
    {EROFS, "System plików tylko do odczytu"},
    {EISDIR, "To jest katalog"},
    {ENOTDIR, "To nie jest katalog"},
    {EEXIST, "Plik istnieje"},
    {EFBIG, "Plik jest za duży"},
    {EIO, "Błąd wejścia/wyjścia"},
    {ENXIO, "Nie ma takiego urządzenia ani adresu"},
    {ENAMETOOLONG, "Za długa nazwa pliku"},
    {ELOOP, "Za dużo poziomów dowiązań symbolicznych"},
    {EMFILE, "Za dużo otwartych plików"},
    {EBUSY, "Urządzenie lub zasób zajęty"},
    {ETXTBSY, "Plik tekstowy zajęty"},
    {EAGAIN, "Zasób chwilowo niedostępny"},
    {EINVAL, "Nieprawidłowy argument"},
    {ENODEV, "Nie ma takiego urządzenia"},
};

// The C library's Polish text, or an empty string where the system has no Polish locale or no
// Polish messages (the text would then be the same as under "C").
QString SystemPolishReason(int Code)
{
    static const locale_t Polish = [] {
        for (const char* Name : {"pl_PL.UTF-8", "pl_PL.utf8", "pl_PL"})
            if (const locale_t Found = newlocale(LC_MESSAGES_MASK | LC_CTYPE_MASK, Name, locale_t(nullptr)))
                return Found;
        return locale_t(nullptr);
    }();
    static const locale_t Plain = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    if (!Polish || !Plain)
        return {};
    const QString Text = QString::fromUtf8(strerror_l(Code, Polish));
    return Text == QString::fromUtf8(strerror_l(Code, Plain)) ? QString() : Text;
}

} // namespace

QString ErrorReason(int Code)
{
    const QString System = SystemPolishReason(Code);
    if (!System.isEmpty())
        return System;
    for (const TReason& Reason : Reasons)
        if (Reason.Code == Code)
            return QString::fromUtf8(Reason.Text);
    return qt_error_string(Code);
}
