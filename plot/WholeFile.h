// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A file written whole or not at all: a temporary file beside it, filled, synced and renamed
// over it; on failure the temporary file goes and what stood at the path stays.
#include <QByteArray>

#include <functional>

// Fill writes the content to the descriptor it is given and returns 0 or an errno. 0 when done,
// else an errno.
int WriteWholeFile(const QByteArray& Path, const std::function<int(int Fd)>& Fill);
// Writes Size bytes to Fd, as many calls as it takes: 0 or an errno.
int WriteAll(int Fd, const char* Data, qint64 Size);
