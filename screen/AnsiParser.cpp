// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen/AnsiParser.h"

#include <algorithm>

namespace {

// Sorts a byte stream into text, hidden bytes and line edits (erase, column, left, right), one
// byte a call. The state is kept between calls, so a sequence may be split anywhere between
// blocks. Feed follows the sequence, Begin starts afresh on a byte that belongs to none, and
// Finish turns a completed CSI sequence into a step. Style codes give no step of their own: Select
// folds them into FPen, which lasts until the next style sequence or Reset.
constexpr quint8 Esc = 0x1B;
constexpr quint8 Bel = 0x07;
constexpr int MaxParam = 65535;

} // namespace

// The parameters need no reset, as the next CSI sets them up before reading them.
void TAnsiParser::Reset()
{
    FState = TState::Ground;
    FLength = 0;
    FPen = 0;
}

// Every byte but ESC comes out as Text here, control bytes such as CR and LF included.
TAnsiParser::TStep TAnsiParser::Begin(quint8 Byte)
{
    FState = TState::Ground;
    if (Byte != Esc)
        return {TAction::Text, 0};
    FState = TState::Escape;
    FLength = 1;
    return {TAction::Hidden, 0};
}

TAnsiParser::TStep TAnsiParser::Feed(quint8 Byte)
{
    if (FState == TState::Ground)
        return Begin(Byte);
    // An unended string would otherwise hide all that follows. Past MaxSequence bytes, the ESC
    // counted, the sequence is given up and this byte is read afresh; those before it stay hidden.
    if (++FLength > MaxSequence)
        return Begin(Byte);
    switch (FState) {
    case TState::Ground:
        break;
    case TState::Escape:
        if (Byte == '[') {
            FState = TState::Csi;
            FCount = 0;
            // The first parameter exists even when none is written, so ESC [ m reads as code 0.
            FParams[0] = 0;
            FOdd = false;
        } else if (Byte == ']' || Byte == 'P' || Byte == 'X' || Byte == '^' || Byte == '_') {
            // OSC, DCS, SOS, PM, APC: a string up to BEL or ESC \.
            FState = TState::String;
        } else if (Byte >= 0x20 && Byte <= 0x2F) {
            // In ESC ( B the bracket leads here, and the B then ends the sequence.
            FState = TState::EscapeTail;
        } else if (Byte >= 0x30 && Byte <= 0x7E) {
            FState = TState::Ground;
        } else {
            // A control or a high byte ends the sequence unfinished; it stands on its own.
            return Begin(Byte);
        }
        return {TAction::Hidden, 0};
    case TState::EscapeTail:
        if (Byte >= 0x30 && Byte <= 0x7E)
            FState = TState::Ground;
        else if (Byte < 0x20 || Byte > 0x7E)
            return Begin(Byte);
        return {TAction::Hidden, 0};
    case TState::Csi:
        if (Byte >= '0' && Byte <= '9') {
            // Clamping at each digit keeps the sum within an int: 65535 * 10 + 9 is 655359.
            FParams[FCount] = std::min(MaxParam, FParams[FCount] * 10 + (Byte - '0'));
        } else if (Byte == ';' || Byte == ':') {
            FOdd = FOdd || Byte == ':';
            // Parameters past the last kept one are read but not kept.
            if (FCount + 1 < MaxParams)
                FParams[++FCount] = 0;
        } else if (Byte >= 0x3C && Byte <= 0x3F) {
            // A private marker, as in ESC [ ? 25 l, gives the final byte another meaning, so
            // Finish must not act on it.
            FOdd = true;
        } else if (Byte >= 0x20 && Byte <= 0x2F) {
            FOdd = true;
        } else if (Byte >= 0x40 && Byte <= 0x7E) {
            FState = TState::Ground;
            return Finish(Byte);
        } else if (Byte != 0x7F) {
            // DEL is passed over inside a sequence; a control or a high byte breaks it off and is
            // read afresh.
            return Begin(Byte);
        }
        return {TAction::Hidden, 0};
    case TState::String:
        if (Byte == Bel)
            FState = TState::Ground;
        else if (Byte == Esc)
            FState = TState::StringEscape;
        return {TAction::Hidden, 0};
    case TState::StringEscape:
        if (Byte == '\\') {
            FState = TState::Ground;
            return {TAction::Hidden, 0};
        }
        // Not a string terminator: the ESC began a sequence of its own.
        FState = TState::Escape;
        // The ESC already taken counts as the first byte. The call goes one level deep, since the
        // state is now Escape.
        FLength = 1;
        return Feed(Byte);
    }
    return {TAction::Hidden, 0};
}

TAnsiParser::TStep TAnsiParser::Finish(quint8 Final)
{
    if (FOdd)
        return {TAction::Hidden, 0};
    // A missing or zero count means one.
    const int Count = std::max(1, FParams[0]);
    switch (Final) {
    case 'm':
        Select();
        return {TAction::Hidden, 0};
    case 'K':
        // The raw parameter is used, not Count: 0 is an erase mode of its own here.
        return FParams[0] <= 2 ? TStep{TAction::Erase, FParams[0]} : TStep{TAction::Hidden, 0};
    case 'G':
        return {TAction::Column, Count};
    case 'C':
        return {TAction::Right, Count};
    case 'D':
        return {TAction::Left, Count};
    default:
        return {TAction::Hidden, 0};
    }
}

void TAnsiParser::Select()
{
    // Starting from the present pen lets codes add up: bold set by one sequence outlasts a colour
    // set by the next.
    TCellStyle Style = TCellStyle::Unpack(FPen);
    const int Count = FCount + 1;
    for (int I = 0; I < Count; ++I) {
        const int Code = FParams[I];
        if (Code == 0) {
            Style = TCellStyle();
        } else if (Code == 1) {
            Style.Bold = true;
        } else if (Code == 22) {
            Style.Bold = false;
        } else if (Code == 7) {
            Style.Reverse = true;
        } else if (Code == 27) {
            Style.Reverse = false;
        } else if ((Code >= 30 && Code <= 37) || (Code >= 90 && Code <= 97)) {
            // Code 31 gives index 1 and its bright form 91 gives 9.
            Style.Fore = {TColourKind::Indexed, quint32(Code >= 90 ? Code - 90 + 8 : Code - 30)};
        } else if ((Code >= 40 && Code <= 47) || (Code >= 100 && Code <= 107)) {
            Style.Back = {TColourKind::Indexed, quint32(Code >= 100 ? Code - 100 + 8 : Code - 40)};
        } else if (Code == 39) {
            Style.Fore = {};
        } else if (Code == 49) {
            Style.Back = {};
        } else if (Code == 38 || Code == 48) {
            TCellColour Colour;
            // The values are stepped over with the colour: in 38;5;1 the 1 would otherwise be read
            // as bold.
            if (I + 2 < Count && FParams[I + 1] == 5 && FParams[I + 2] <= 255) {
                Colour = {TColourKind::Indexed, quint32(FParams[I + 2])};
                I += 2;
            } else if (I + 4 < Count && FParams[I + 1] == 2 && FParams[I + 2] <= 255 && FParams[I + 3] <= 255 &&
                       FParams[I + 4] <= 255) {
                // 38;2;255;128;0 packs to 0xFF8000, red in the high byte.
                Colour = {TColourKind::Rgb,
                          quint32(FParams[I + 2]) << 16 | quint32(FParams[I + 3]) << 8 | quint32(FParams[I + 4])};
                I += 4;
            } else {
                // A colour we cannot read: what follows it cannot be told apart from its values.
                break;
            }
            (Code == 38 ? Style.Fore : Style.Back) = Colour;
        }
    }
    // Codes read before an unreadable colour still take effect.
    FPen = Style.Packed();
}
