/*
 * Settles which settings file the program uses and holds that choice in one variable: the first
 * request works out a default unless a name was set before, and later requests return the same
 * name.
 */
#include "platform/SettingsPath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <unistd.h>

namespace {
QString Chosen;

QString DefaultSettingsFileName()
{
    const QFileInfo Program(QCoreApplication::applicationFilePath());
    const QString Folder = Program.absolutePath();
    if (access(QFile::encodeName(Folder).constData(), W_OK) == 0) {
        // A file name like ".tool" has an empty complete base name, so the whole name is used,
        // giving ".tool.ini".
        const QString Base = Program.completeBaseName().isEmpty() ? Program.fileName()
                                                                   : Program.completeBaseName();
        return Folder + QLatin1Char('/') + Base + QStringLiteral(".ini");
    }
    QString Config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (Config.isEmpty())
        Config = QDir::homePath() + QStringLiteral("/.config");
    return Config + QStringLiteral("/varkolen/varkolen.ini");
}
} // namespace

QString SettingsFileName()
{
    if (Chosen.isEmpty())
        Chosen = DefaultSettingsFileName();
    return Chosen;
}

void SetSettingsFileName(const QString& FileName)
{
    Chosen = FileName;
}
