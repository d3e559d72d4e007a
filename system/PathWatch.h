// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Tells its owner when something may have changed at a path: a file made, moved in or given new
// permissions in the folder of the path, or in the folder of the target its symlink points to (a
// link under /dev/serial/by-id/ and the /dev node behind it). Where a folder is missing, the
// nearest folder above it stands in, until the missing one is made; on request, also a close of
// one node. Built on inotify: it costs nothing while nothing changes there.
#include <QMap>
#include <QObject>
#include <QString>

class QSocketNotifier;

class TPathWatch : public QObject {
    Q_OBJECT
public:
    explicit TPathWatch(const QString& Path, QObject* Parent = nullptr);
    ~TPathWatch() override;

    const QString& Path() const { return FPath; }
    // False where the system would not give a watch (too many of them): nothing is then told.
    bool Watching() const { return !FFolders.isEmpty(); }
    // The folders watched now.
    QStringList Folders() const { return FFolders.values(); }
    // Beside the folders, also tells when a program closes the node at Node (links followed):
    // for a device that another program holds, the moment it lets go. One node at a time.
    void WatchCloses(const QString& Node);
    void StopWatchingCloses();
    bool WatchingCloses() const { return FCloses >= 0; }

signals:
    void Changed();

private:
    void Arm();
    void Take();

    QString FPath;
    int FFd = -1;
    QSocketNotifier* FNotifier = nullptr;
    QMap<int, QString> FFolders;
    int FCloses = -1;
};
