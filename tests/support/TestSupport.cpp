// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestSupport.h"

#include "screen/ScreenText.h"
#include "storage/SettingsPath.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <vector>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/syscall.h>
#include <stdexcept>
#include <termios.h>
#include <ctime>
#include <unistd.h>

// Gives window tests their file and screen contents, a Com1 mapping, a checkable byte stream and a
// view of the process's own comm threads. TSteadySender and StreamPiece share one pattern, the
// alphabet repeated, so received data can be checked from any starting point. CommThreadGoesOn
// polls CommThreadWaitsForMainThread, which looks up the threads by name through CommThreadIds and
// reads their state from /proc.
QByteArray FileBytes(const QString& Path)
{
    QFile File(Path);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

QByteArray ScreenBytes(const TScreenText& Screen)
{
    QByteArray Text;
    for (int N = 0; N < Screen.Model().LineCount(); ++N)
        Text += Screen.Model().Line(N);
    return Text;
}

bool MapCom1(const QString& Device)
{
    QFile Ini(SettingsFileName());
    return Ini.open(QIODevice::WriteOnly) &&
           Ini.write("[Porty]\nCom1=" + QFile::encodeName(Device) + "\n") > 0;
}

TSteadySender::TSteadySender(int Master, int ChunkBytes)
{
    // With a blocking write, a full pty could keep the thread from seeing FStop, and the
    // destructor would wait in join.
    fcntl(Master, F_SETFL, fcntl(Master, F_GETFL) | O_NONBLOCK);
    FThread = std::thread([this, Master, ChunkBytes] {
        std::vector<char> Chunk(size_t(std::max(1, ChunkBytes)));
        while (!FStop.load()) {
            const qint64 First = FSent.load();
            // Each chunk is rebuilt from the count accepted so far, so a short write leaves no
            // gap: after 20 of 32 bytes the next chunk starts at 'u'.
            for (size_t N = 0; N < Chunk.size(); ++N)
                Chunk[N] = char('a' + (First + qint64(N)) % 26);
            const ssize_t Done = write(Master, Chunk.data(), Chunk.size());
            if (Done > 0) {
                FSent.fetch_add(Done);
                usleep(1000);
            } else {
                pollfd P{Master, POLLOUT, 0};
                poll(&P, 1, 10);
            }
        }
    });
}

TSteadySender::~TSteadySender()
{
    FStop.store(true);
    FThread.join();
}

bool StreamPiece(const QByteArray& Data)
{
    // Empty and one-byte data pass, and a loss of exactly 26 bytes goes unnoticed. After 'z', (25
    // + 1) % 26 wraps to 'a'.
    for (qsizetype N = 1; N < Data.size(); ++N) {
        if (Data[N] != char('a' + (Data[N - 1] - 'a' + 1) % 26))
            return false;
    }
    return true;
}

QList<int> CommThreadIds()
{
    const QDir Tasks(QStringLiteral("/proc/self/task"));
    QList<int> Ids;
    for (const QString& Task : Tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile Name(Tasks.filePath(Task + QStringLiteral("/comm")));
        if (Name.open(QIODevice::ReadOnly) && Name.readAll().trimmed() == "varkolen-comm")
            Ids.append(Task.toInt());
    }
    return Ids;
}

bool CommThreadWaitsForMainThread()
{
    for (const int Id : CommThreadIds()) {
        // The number of the system call the thread is blocked in, or "running".
        QFile Call(QStringLiteral("/proc/self/task/%1/syscall").arg(Id));
        // A thread that has ended since the listing fails to open and is skipped.
        if (Call.open(QIODevice::ReadOnly)
            && Call.readAll().split(' ').value(0) == QByteArray::number(SYS_futex))
            return true;
    }
    return false;
}

bool CommThreadGoesOn(int TimeoutMs)
{
    const QDeadlineTimer Deadline(TimeoutMs);
    // The state is tested before the deadline, so even a zero timeout gets one look.
    while (CommThreadWaitsForMainThread()) {
        if (Deadline.hasExpired())
            return false;
        QThread::usleep(500);
    }
    return true;
}
