// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The reason in a file error is the user's language: Polish for the errors a log or settings
// file meets.
#include "base/InOutError.h"

#include <QString>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <locale.h>

namespace {

// The C library's text under the plain "C" locale: English.
QString EnglishReason(int Code)
{
    // The locale is handed to strerror_l instead of being set for the process, so the language
    // ErrorReason sees stays as it was.
    const locale_t Plain = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    // fromUtf8 copies the text, which must happen before the locale is freed.
    const QString Text = QString::fromUtf8(strerror_l(Code, Plain));
    freelocale(Plain);
    return Text;
}

bool SystemHasPolish()
{
    // newlocale gives null where the system has no such locale installed.
    const locale_t Polish = newlocale(LC_MESSAGES_MASK, "pl_PL.UTF-8", locale_t(nullptr));
    if (Polish)
        freelocale(Polish);
    return Polish != nullptr;
}

struct TReasonCase {
    int Code;
    const char* Ours;
};

class ReasonTest : public testing::TestWithParam<TReasonCase> {};

TEST_P(ReasonTest, CommonFileErrorsArePolish)
{
    const QString Reason = ErrorReason(GetParam().Code);
    EXPECT_NE(Reason, EnglishReason(GetParam().Code));
    // Where the system has Polish, its wording may differ from ours, so the exact text is demanded
    // only where it has none; the check against English holds in both cases.
    if (!SystemHasPolish())
        EXPECT_EQ(Reason, QString::fromUtf8(GetParam().Ours));
}

// The number makes the test name, as in Errno28 for ENOSPC on Linux, because the Polish text holds
// characters that gtest does not allow there.
INSTANTIATE_TEST_SUITE_P(Codes, ReasonTest,
                         testing::Values(TReasonCase{ENOSPC, "Brak miejsca na urządzeniu"},
                                         TReasonCase{EACCES, "Brak dostępu"},
                                         TReasonCase{ENOENT, "Nie ma takiego pliku ani katalogu"},
                                         TReasonCase{EROFS, "System plików tylko do odczytu"},
                                         TReasonCase{EISDIR, "To jest katalog"},
                                         TReasonCase{ELOOP, "Za dużo poziomów dowiązań symbolicznych"},
                                         TReasonCase{EAGAIN, "Zasób chwilowo niedostępny"},
                                         TReasonCase{EIO, "Błąd wejścia/wyjścia"},
                                         TReasonCase{EFBIG, "Plik jest za duży"}),
                         [](const auto& Info) { return "Errno" + std::to_string(Info.param.Code); });

TEST(InOutErrorTest, MessageNamesActionFileReasonAndCode)
{
    // The percent sign in the file name must reach the message unchanged, next to the code that is
    // put in as a number.
    const EInOutError Error(QStringLiteral("Nie można zapisać pliku"), QStringLiteral("/tmp/100%.log"), ENOSPC);
    EXPECT_EQ(Error.Message(), QStringLiteral("Nie można zapisać pliku /tmp/100%.log: ") + ErrorReason(ENOSPC) +
                                   QStringLiteral(" (%1)").arg(ENOSPC));
    EXPECT_EQ(Error.ErrorCode, ENOSPC);
}

TEST(InOutErrorTest, UncommonCodeKeepsTheSystemsText)
{
    if (SystemHasPolish())
        GTEST_SKIP() << "the system gives its own Polish text";
    // A code without a Polish text of ours must come out just as qt_error_string words it.
    EXPECT_EQ(ErrorReason(ENOTSOCK), qt_error_string(ENOTSOCK));
}

} // namespace
