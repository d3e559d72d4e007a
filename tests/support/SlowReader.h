// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A far end that reads slowly: from a thread of its own, about BytesPerSecond from the master
// side of a pty, in small portions, keeping all it read; what the pty still holds after the
// program has closed its side is read too.
#include <QByteArray>
#include <atomic>
#include <mutex>
#include <thread>

class TSlowReader {
public:
    TSlowReader(int Master, int BytesPerSecond);
    ~TSlowReader();
    TSlowReader(const TSlowReader&) = delete;
    TSlowReader& operator=(const TSlowReader&) = delete;

    QByteArray Bytes() const;
    qsizetype Count() const;

private:
    void Run(int Master, int BytesPerSecond);

    std::atomic<bool> FStop{false};
    mutable std::mutex FLock;
    QByteArray FBytes;
    std::thread FThread;
};
