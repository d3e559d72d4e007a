// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/SettingsPath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString Chosen;

// An installed copy stands in the bin folder of a prefix whose share folder holds the program's
// desktop entry. Writability alone cannot tell: root may write into /usr/bin.
bool Installed(const QString& Folder)
{
    return QFileInfo::exists(Folder + QStringLiteral("/" VARKOLEN_DESKTOP_ENTRY_FROM_BIN));
}
// A copy run as root (through sudo, with the user's HOME, or from the user's build folder) keeps
// out of folders of another user's: a file or folder of root's left there would later refuse
// the user's own saves. The nearest folder that exists speaks for one still to be made.
bool ForeignToRoot(const QString& Folder)
{
    if (geteuid() != 0)
        return false;
    QString Existing = QFileInfo(Folder).absoluteFilePath();
    struct stat St;
    while (::stat(QFile::encodeName(Existing).constData(), &St) != 0 && Existing != QLatin1String("/"))
        Existing = QFileInfo(Existing).absolutePath();
    return St.st_uid != 0;
}

// Root's own configuration folder, from the password database rather than HOME.
QString RootConfigFolder()
{
    const passwd* Root = getpwuid(0);
    const QString Home = Root && Root->pw_dir ? QFile::decodeName(Root->pw_dir) : QStringLiteral("/root");
    return Home + QStringLiteral("/.config");
}
} // namespace

QString DefaultSettingsFileName(const QString& ProgramPath)
{
    const QFileInfo Program(ProgramPath);
    const QString Folder = Program.absolutePath();
    // The effective identity is the one that writes the file.
    if (!Installed(Folder) && faccessat(AT_FDCWD, QFile::encodeName(Folder).constData(), W_OK, AT_EACCESS) == 0
        && !ForeignToRoot(Folder)) {
        const QString Base = Program.completeBaseName().isEmpty() ? Program.fileName()
                                                                   : Program.completeBaseName();
        return Folder + QLatin1Char('/') + Base + QStringLiteral(".ini");
    }
    QString Config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (Config.isEmpty())
        Config = QDir::homePath() + QStringLiteral("/.config");
    if (ForeignToRoot(Config))
        Config = RootConfigFolder();
    const QString Own = Config + QStringLiteral("/varkolen");
    // The settings file is written into this folder; a first run has to make it.
    QDir().mkpath(Own);
    return Own + QStringLiteral("/varkolen.ini");
}

QString SettingsFileName()
{
    if (Chosen.isEmpty())
        Chosen = DefaultSettingsFileName(QCoreApplication::applicationFilePath());
    return Chosen;
}

