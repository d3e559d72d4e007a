// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/FileNameBytes.h"

namespace {

constexpr char16_t EscapeBase = 0xDC00;

bool IsContinuation(unsigned char Byte)
{
    return (Byte & 0xC0) == 0x80;
}

// The code point of the valid UTF-8 sequence at Bytes[Pos], with its length in Length; -1 when
// the bytes there are no valid sequence (overlong forms and surrogates included).
char32_t DecodeAt(const QByteArray& Bytes, qsizetype Pos, int& Length)
{
    const auto At = [&](qsizetype I) { return static_cast<unsigned char>(Bytes[I]); };
    const unsigned char Lead = At(Pos);
    char32_t Code;
    char32_t Least;
    if (Lead < 0x80) {
        Length = 1;
        return Lead;
    } else if (Lead >= 0xC2 && Lead <= 0xDF) {
        Length = 2, Code = Lead & 0x1F, Least = 0x80;
    } else if (Lead >= 0xE0 && Lead <= 0xEF) {
        Length = 3, Code = Lead & 0x0F, Least = 0x800;
    } else if (Lead >= 0xF0 && Lead <= 0xF4) {
        Length = 4, Code = Lead & 0x07, Least = 0x10000;
    } else {
        return char32_t(-1);
    }
    if (Pos + Length > Bytes.size())
        return char32_t(-1);
    for (int I = 1; I < Length; ++I) {
        if (!IsContinuation(At(Pos + I)))
            return char32_t(-1);
        Code = (Code << 6) | (At(Pos + I) & 0x3F);
    }
    if (Code < Least || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF))
        return char32_t(-1);
    return Code;
}

} // namespace

QString FileNameFromBytes(const QByteArray& Bytes)
{
    QString Name;
    Name.reserve(Bytes.size());
    qsizetype Pos = 0;
    while (Pos < Bytes.size()) {
        int Length = 1;
        const char32_t Code = DecodeAt(Bytes, Pos, Length);
        if (Code == char32_t(-1)) {
            Name.append(QChar(char16_t(EscapeBase + static_cast<unsigned char>(Bytes[Pos]))));
            ++Pos;
            continue;
        }
        for (const char16_t Unit : QChar::fromUcs4(Code))
            Name.append(QChar(Unit));
        Pos += Length;
    }
    return Name;
}

QByteArray FileNameBytes(const QString& Name)
{
    QByteArray Bytes;
    Bytes.reserve(Name.size());
    qsizetype Start = 0;
    // Runs of ordinary text go through Qt's encoder; an escaped byte is put back as itself.
    for (qsizetype I = 0; I <= Name.size(); ++I) {
        const bool Escaped = I < Name.size() && Name[I].unicode() >= EscapeBase + 0x80
                             && Name[I].unicode() <= EscapeBase + 0xFF
                             && !(I > 0 && Name[I - 1].isHighSurrogate());
        if (I < Name.size() && !Escaped)
            continue;
        Bytes.append(QStringView(Name).mid(Start, I - Start).toUtf8());
        if (Escaped)
            Bytes.append(static_cast<char>(Name[I].unicode() - EscapeBase));
        Start = I + 1;
    }
    return Bytes;
}
