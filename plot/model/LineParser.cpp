// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/model/LineParser.h"

#include "base/Cp1250.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

bool IsSeparator(QChar C)
{
    return C == QLatin1Char(',') || C == QLatin1Char(';') || C == QLatin1Char('\t') || C == QLatin1Char(' ');
}

bool IsDigit(QChar C)
{
    return C >= QLatin1Char('0') && C <= QLatin1Char('9');
}

// A number as written in the line: an optional sign, digits with an optional fraction after a
// dot, an optional exponent; or "nan" in any letter case. Anything else, a unit glued to the
// digits included, is not a number.
template <typename TView>
bool ReadNumber(TView Text, double& Value)
{
    if (Text.size() == 3 && QLatin1String("nan").compare(Text, Qt::CaseInsensitive) == 0) {
        Value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    // Longer than any double needs; from_chars wants bytes.
    constexpr int Longest = 64;
    if (Text.isEmpty() || Text.size() > Longest)
        return false;
    char Bytes[Longest];
    int N = 0;
    int I = 0;
    if (Text[0] == QLatin1Char('+') || Text[0] == QLatin1Char('-')) {
        if (Text[0] == QLatin1Char('-'))
            Bytes[N++] = '-';
        ++I;
    }
    int Digits = 0;
    for (; I < Text.size() && IsDigit(Text[I]); ++I, ++Digits)
        Bytes[N++] = char(Text[I].unicode());
    if (I < Text.size() && Text[I] == QLatin1Char('.')) {
        Bytes[N++] = '.';
        for (++I; I < Text.size() && IsDigit(Text[I]); ++I, ++Digits)
            Bytes[N++] = char(Text[I].unicode());
    }
    if (Digits == 0)
        return false;
    if (I < Text.size() && (Text[I] == QLatin1Char('e') || Text[I] == QLatin1Char('E'))) {
        Bytes[N++] = 'e';
        ++I;
        if (I < Text.size() && (Text[I] == QLatin1Char('+') || Text[I] == QLatin1Char('-')))
            Bytes[N++] = char(Text[I++].unicode());
        int ExponentDigits = 0;
        for (; I < Text.size() && IsDigit(Text[I]); ++I, ++ExponentDigits)
            Bytes[N++] = char(Text[I].unicode());
        if (ExponentDigits == 0)
            return false;
    }
    if (I != Text.size())
        return false;
    // Locale-free and correctly rounded; out of range (1e999) is not a number here.
    const auto Result = std::from_chars(Bytes, Bytes + N, Value);
    return Result.ec == std::errc() && Result.ptr == Bytes + N;
}

// A label begins with a letter or an underscore, so a time of day ("12:30") is not one.
template <typename TView>
bool IsLabel(TView Text)
{
    return !Text.isEmpty() && (QChar(Text[0]).isLetter() || Text[0] == QLatin1Char('_'));
}

QString ToString(QStringView Text)
{
    return Text.toString();
}

QString ToString(QLatin1String Text)
{
    return QString(Text);
}

// True where every byte is ASCII: Windows-1250 and UTF-8 then read the same characters, one a
// byte, and the line is parsed from its bytes without being decoded.
bool IsAscii(const char* Data, int Size)
{
    unsigned char Any = 0;
    for (int I = 0; I < Size; ++I)
        Any |= static_cast<unsigned char>(Data[I]);
    return Any < 0x80;
}

bool IsSeparatorByte(char C)
{
    return C == ',' || C == ';' || C == '\t' || C == ' ';
}

bool IsDigitByte(char C)
{
    return C >= '0' && C <= '9';
}

// ReadNumber over bytes, read where they lie.
bool ReadNumberBytes(const char* Begin, const char* End, double& Value)
{
    const qsizetype Size = End - Begin;
    if (Size == 3 && (Begin[0] | 0x20) == 'n' && (Begin[1] | 0x20) == 'a' && (Begin[2] | 0x20) == 'n') {
        Value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (Size == 0 || Size > 64)
        return false;
    // from_chars takes a minus, not a plus.
    const char* Number = *Begin == '+' ? Begin + 1 : Begin;
    const bool Negative = *Begin == '-';
    const char* P = *Begin == '+' || *Begin == '-' ? Begin + 1 : Begin;
    int Digits = 0;
    quint64 Mantissa = 0;
    for (; P < End && IsDigitByte(*P); ++P, ++Digits)
        Mantissa = Mantissa * 10 + quint64(*P - '0');
    int Power = 0;
    if (P < End && *P == '.')
        for (++P; P < End && IsDigitByte(*P); ++P, ++Digits, --Power)
            Mantissa = Mantissa * 10 + quint64(*P - '0');
    if (Digits == 0)
        return false;
    if (P < End && (*P == 'e' || *P == 'E')) {
        ++P;
        const bool Down = P < End && *P == '-';
        if (P < End && (*P == '+' || *P == '-'))
            ++P;
        const char* Exponent = P;
        int Written = 0;
        for (; P < End && IsDigitByte(*P); ++P)
            Written = std::min(Written * 10 + (*P - '0'), 100000);
        if (P == Exponent)
            return false;
        Power += Down ? -Written : Written;
    }
    if (P != End)
        return false;
    // Up to 15 digits and a power of ten up to 22 are exact in a double, and one product or
    // quotient of exact values is rounded once: the value from_chars gives, found at once.
    static constexpr double Tens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (Digits <= 15 && Power >= -22 && Power <= 22) {
        const double Exact = double(Mantissa);
        Value = Power < 0 ? Exact / Tens[-Power] : Exact * Tens[Power];
        if (Negative)
            Value = -Value;
        return true;
    }
    const auto Result = std::from_chars(Number, End, Value);
    return Result.ec == std::errc() && Result.ptr == End;
}

} // namespace

bool TLineParser::ParseNumbers(const char* Data, int Size, std::vector<TValue>& Values, int& Skipped)
{
    if (!FPrefix.isEmpty() || FLabelledOnly)
        return false;
    Skipped = 0;
    int Column = 0;
    const char* End = Data + Size;
    for (const char* P = Data;;) {
        while (P < End && IsSeparatorByte(*P))
            ++P;
        if (P == End)
            break;
        const char* Start = P;
        while (P < End && !IsSeparatorByte(*P))
            ++P;
        double Value;
        if (!ReadNumberBytes(Start, P, Value)) {
            Values.clear();
            return false;
        }
        // Each column is a series of its own: none repeats on a line.
        const int Series = ColumnSeries(++Column);
        if (Series < 0)
            ++Skipped;
        else
            Values.push_back(TValue{Series, Value});
    }
    return Column > 0;
}

int TLineParser::Parse(const char* Data, int Size, std::vector<TValue>& Values)
{
    Values.clear();
    if (IsAscii(Data, Size)) {
        int Skipped = 0;
        if (ParseNumbers(Data, Size, Values, Skipped))
            return Skipped;
        return ParseText(QLatin1String(Data, Size), Values);
    }
    const QString Line = FUtf8 ? QString::fromUtf8(Data, Size) : FromAnsi(QByteArray::fromRawData(Data, Size));
    return ParseText(QStringView(Line), Values);
}

template <typename TView>
int TLineParser::ParseText(TView Text, std::vector<TValue>& Values)
{
    if (!FPrefix.isEmpty()) {
        if (!Text.startsWith(FPrefix))
            return 0;
        Text = Text.mid(FPrefix.size());
    }

    // Where each token starts and how long it is, kept from line to line.
    std::vector<std::pair<qsizetype, qsizetype>>& Tokens = FTokens;
    Tokens.clear();
    for (qsizetype I = 0; I < Text.size();) {
        while (I < Text.size() && IsSeparator(Text[I]))
            ++I;
        const qsizetype Start = I;
        while (I < Text.size() && !IsSeparator(Text[I]))
            ++I;
        if (I > Start)
            Tokens.emplace_back(Start, I - Start);
    }
    const auto TokenAt = [&](size_t K) { return Text.mid(Tokens[K].first, Tokens[K].second); };

    int Skipped = 0;
    bool Numbers = false;
    bool Labelled = false;
    // The series this line has given a value already.
    quint32 Given = 0;
    const auto Add = [&](int Series, double Value) {
        if (Series < 0 || (Given & (quint32(1) << Series))) {
            ++Skipped;
            return;
        }
        Given |= quint32(1) << Series;
        Values.push_back(TValue{Series, Value});
    };
    int Column = 0;
    for (size_t K = 0; K < Tokens.size(); ++K) {
        const TView Token = TokenAt(K);
        qsizetype Mark = -1;
        for (qsizetype I = 0; I < Token.size() && Mark < 0; ++I)
            if (Token[I] == QLatin1Char(':') || Token[I] == QLatin1Char('='))
                Mark = I;
        double Value;
        if (Mark > 0 && IsLabel(Token.left(Mark))) {
            const TView Rest = Token.mid(Mark + 1);
            // "name: value" puts the value in the next token.
            const bool Apart = Rest.isEmpty() && K + 1 < Tokens.size();
            if (Apart ? ReadNumber(TokenAt(K + 1), Value) : ReadNumber(Rest, Value)) {
                if (Apart)
                    ++K;
                Numbers = Labelled = true;
                Add(LabelSeries(ToString(Token.left(Mark))), Value);
            }
        } else if (ReadNumber(Token, Value)) {
            Numbers = true;
            ++Column;
            if (!FLabelledOnly)
                Add(ColumnSeries(Column), Value);
        }
    }
    if (FLabelledOnly && !Labelled) {
        Values.clear();
        return 0;
    }
    return Numbers ? Skipped : 1;
}

void TLineParser::Clear()
{
    FNames.clear();
    FColumns.clear();
    FLabels.clear();
}

int TLineParser::ColumnSeries(int Column)
{
    if (size_t(Column) >= FColumns.size())
        FColumns.resize(Column + 1, -1);
    int& Series = FColumns[Column];
    if (Series < 0)
        Series = NewSeries(QString::number(Column));
    return Series;
}

int TLineParser::LabelSeries(const QString& Label)
{
    const auto Found = FLabels.constFind(Label);
    if (Found != FLabels.constEnd())
        return *Found;
    const int Series = NewSeries(Label);
    if (Series >= 0)
        FLabels.insert(Label, Series);
    return Series;
}

int TLineParser::NewSeries(const QString& Name)
{
    if (FNames.size() >= MaxSeries)
        return -1;
    FNames.append(Name);
    return int(FNames.size() - 1);
}
