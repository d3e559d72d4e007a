// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Received bytes to characters as UTF-8, one byte at a time, so that a character split across two
// received blocks is joined. A byte that cannot stand where it is comes out on its own, marked
// invalid, and the bytes after it are read afresh.
#include <QtGlobal>

class TUtf8Decoder {
public:
    // What a byte gave: a character, or a byte that is not UTF-8 where it stands.
    struct TUnit {
        char32_t Char = 0;
        bool Invalid = false;
    };

    // Takes Byte; writes what it completes to Out (at most 4 units: the bytes held before an
    // invalid one come out with it) and returns how many.
    int Feed(quint8 Byte, TUnit* Out);
    void Reset() { FHeld = 0; }

private:
    // A lead byte's sequence: the bytes it wants in all, and the range its second byte must be in
    // (which rules out overlong forms, surrogates and code points past U+10FFFF).
    quint8 FBytes[4] = {};
    int FHeld = 0;
    int FWanted = 0;
};

// Whether a character takes two cells (the wide East Asian ones).
bool WideChar(char32_t Char);
