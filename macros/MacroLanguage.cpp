// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "macros/MacroLanguage.h"

namespace {

bool IsHexDigit(char Ch)
{
    return (Ch >= '0' && Ch <= '9') || (Ch >= 'A' && Ch <= 'F') || (Ch >= 'a' && Ch <= 'f');
}

} // namespace

TMacroStep SendStep(const QByteArray& Bytes)
{
    return {TMacroStep::Send, Bytes, 0};
}

TMacroStep PauseStep(int Ticks)
{
    return {TMacroStep::Pause, QByteArray(), Ticks};
}

// Plain bytes and decoded hex codes gather in Pending, which becomes one Send step at each pause
// and at the end. For example, "ab&0D~3c" gives a Send of a, b and byte 13, a Pause of 6 ticks,
// then a Send of c.
std::vector<TMacroStep> ExpandMacro(const QByteArray& Text)
{
    std::vector<TMacroStep> Steps;
    QByteArray Pending;
    const qsizetype Length = Text.size();
    qsizetype At = 0;
    // Whether the character Ahead places after the current one exists and passes Test.
    const auto Next = [&](qsizetype Ahead, auto Test) {
        // The length test comes first, so Text is not indexed past its last character.
        return At + Ahead < Length && Test(Text[At + Ahead]);
    };
    // 0 is left out, so "~0" is sent as two plain characters.
    const auto IsPauseDigit = [](char Ch) { return Ch >= '1' && Ch <= '9'; };
    while (At < Length) {
        const char Ch = Text[At];
        // An "&" with no hex digit after it falls through to the last branch and is sent as
        // itself.
        if (Ch == '&' && Next(1, IsHexDigit)) {
            // A second hex digit is taken whenever there is one: "&1B" is byte 27, but "&1G" is
            // byte 1 followed by a G.
            const int Digits = Next(2, IsHexDigit) ? 2 : 1;
            Pending.append(char(HexToByte(Text.mid(At + 1, Digits))));
            At += 1 + Digits;
        } else if (Ch == '~' && Next(1, IsPauseDigit)) {
            Steps.push_back(SendStep(Pending));
            Pending.clear();
            Steps.push_back(PauseStep(2 * (Text[At + 1] - '0')));
            At += 2;
        } else {
            // A "~" that ends the text is dropped; any other character stands for itself.
            if (Ch != '~' || At + 1 < Length)
                Pending.append(Ch);
            ++At;
        }
    }
    if (!Pending.isEmpty())
        Steps.push_back(SendStep(Pending));
    return Steps;
}

uint8_t HexDigitValue(char Ch)
{
    if (Ch >= '0' && Ch <= '9')
        return uint8_t(Ch - '0');
    if (Ch >= 'A' && Ch <= 'F')
        return uint8_t(Ch - 'A' + 10);
    if (Ch >= 'a' && Ch <= 'f')
        return uint8_t(Ch - 'a' + 10);
    // ExpandMacro tests its digits with IsHexDigit first, so it does not reach this.
    return 0;
}

uint8_t HexToByte(const QByteArray& Text)
{
    if (Text.size() == 1)
        return HexDigitValue(Text[0]);
    if (Text.size() == 2)
        return uint8_t(16 * HexDigitValue(Text[0]) + HexDigitValue(Text[1]));
    return 0;
}
