// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/PathWatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSocketNotifier>
#include <cerrno>
#include <climits>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

constexpr uint32_t Mask = IN_CREATE | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr uint32_t CloseMask = IN_CLOSE_WRITE | IN_CLOSE_NOWRITE;
// A chain of links longer than this is not followed further (the system stops at 40).
constexpr int MaxLinks = 8;

// Folder, or the nearest folder above it that exists.
QString NearestFolder(QString Folder)
{
    while (!QFileInfo(Folder).isDir() && Folder != QLatin1String("/"))
        Folder = QFileInfo(Folder).absolutePath();
    return Folder;
}

// The folders where Path and the targets of its links live.
QSet<QString> FoldersOf(const QString& Path)
{
    QSet<QString> Folders;
    QString Next = QFileInfo(Path).absoluteFilePath();
    for (int Link = 0; Link <= MaxLinks && !Next.isEmpty(); ++Link) {
        const QFileInfo Info(Next);
        Folders.insert(NearestFolder(Info.absolutePath()));
        Next = Info.isSymLink() ? Info.symLinkTarget() : QString();
    }
    return Folders;
}

} // namespace

TPathWatch::TPathWatch(const QString& Path, QObject* Parent) : QObject(Parent), FPath(Path)
{
    FFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (FFd < 0)
        return;
    FNotifier = new QSocketNotifier(FFd, QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TPathWatch::Take);
    Arm();
}

TPathWatch::~TPathWatch()
{
    delete FNotifier;
    if (FFd >= 0)
        close(FFd);
}

// Watches the folders where the path lives now and lets go of those it no longer needs.
void TPathWatch::Arm()
{
    const QSet<QString> Wanted = FoldersOf(FPath);
    QMap<int, QString> Kept;
    for (const QString& Folder : Wanted) {
        const int Watch = inotify_add_watch(FFd, QFile::encodeName(Folder).constData(), Mask);
        if (Watch >= 0)
            Kept.insert(Watch, Folder);
    }
    for (auto It = FFolders.cbegin(); It != FFolders.cend(); ++It)
        if (!Kept.contains(It.key()))
            inotify_rm_watch(FFd, It.key());
    FFolders = Kept;
}

void TPathWatch::WatchCloses(const QString& Node)
{
    StopWatchingCloses();
    if (FFd >= 0)
        FCloses = inotify_add_watch(FFd, QFile::encodeName(Node).constData(), CloseMask);
}

void TPathWatch::StopWatchingCloses()
{
    if (FCloses >= 0)
        inotify_rm_watch(FFd, FCloses);
    FCloses = -1;
}

// Reads every waiting event. A watch that the system or Arm has ended reports only that, which
// is no change at the path.
void TPathWatch::Take()
{
    alignas(inotify_event) char Buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    bool Change = false;
    for (;;) {
        const ssize_t Got = read(FFd, Buffer, sizeof Buffer);
        if (Got < 0 && errno == EINTR)
            continue;
        if (Got <= 0)
            break;
        for (ssize_t At = 0; At < Got;) {
            const auto* Event = reinterpret_cast<const inotify_event*>(Buffer + At);
            if (!(Event->mask & IN_IGNORED))
                Change = true;
            else if (Event->wd == FCloses)
                FCloses = -1;
            At += ssize_t(sizeof(inotify_event) + Event->len);
        }
    }
    if (!Change)
        return;
    Arm();
    emit Changed();
}
