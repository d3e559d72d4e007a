#include "storage/SettingsPath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <fcntl.h>
#include <unistd.h>

namespace {
QString Chosen;

// An installed copy stands in the bin folder of a prefix whose share folder holds the program's
// desktop entry. Writability alone cannot tell: root may write into /usr/bin.
bool Installed(const QString& Folder)
{
    return QFileInfo::exists(Folder + QStringLiteral("/" VARKOLEN_DESKTOP_ENTRY_FROM_BIN));
}
} // namespace

QString DefaultSettingsFileName(const QString& ProgramPath)
{
    const QFileInfo Program(ProgramPath);
    const QString Folder = Program.absolutePath();
    // The effective identity is the one that writes the file.
    if (!Installed(Folder) && faccessat(AT_FDCWD, QFile::encodeName(Folder).constData(), W_OK, AT_EACCESS) == 0) {
        const QString Base = Program.completeBaseName().isEmpty() ? Program.fileName()
                                                                   : Program.completeBaseName();
        return Folder + QLatin1Char('/') + Base + QStringLiteral(".ini");
    }
    QString Config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (Config.isEmpty())
        Config = QDir::homePath() + QStringLiteral("/.config");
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

void SetSettingsFileName(const QString& FileName)
{
    Chosen = FileName;
}
