// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/PlacesOpenDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QScopeGuard>
#include <QSignalBlocker>

namespace {
QString SideBarName()
{
    return QStringLiteral("sidebar");
}

bool HasWildcard(const QString& Name)
{
    return Name.contains(QLatin1Char('*')) || Name.contains(QLatin1Char('?'));
}
} // namespace

QStringList NameFiltersFromFilter(const QString& Filter)
{
    QStringList Result;
    const QStringList Parts = Filter.split(QLatin1Char('|'));
    for (int I = 0; I + 1 < Parts.size(); I += 2) {
        QStringList Patterns;
        for (const QString& P : Parts[I + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString Pattern = P.trimmed();
            if (!Pattern.isEmpty())
                Patterns << (Pattern == QLatin1String("*.*") ? QStringLiteral("*") : Pattern);
        }
        if (Patterns.isEmpty())
            Patterns << QStringLiteral("*");
        // Qt takes the patterns from the last parenthesised group and, with
        // HideNameFilterDetails, shows what comes before it: the caller's text exactly.
        Result << Parts[I] + QStringLiteral(" (") + Patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return Result;
}

TPlacesOpenDialog::TPlacesOpenDialog(QWidget* Owner) : QFileDialog(Owner)
{
    setOption(QFileDialog::DontUseNativeDialog, true);
    setOption(QFileDialog::HideNameFilterDetails, true);
    setAcceptMode(QFileDialog::AcceptOpen);
    setFileMode(QFileDialog::AnyFile);
    ReleaseFolder();
}

bool TPlacesOpenDialog::HasPlacesBar() const
{
    return findChild<QListView*>(SideBarName()) != nullptr;
}

bool TPlacesOpenDialog::RunDialog()
{
    if (HasPlacesBar())
        findChild<QListView*>(SideBarName())->setVisible(FShowPlacesBar);

    TakeFolderBack();
    const auto Release = qScopeGuard([this] { ReleaseFolder(); });

    const QStringList Filters = NameFiltersFromFilter(FFilter);
    setNameFilters(Filters.isEmpty() ? QStringList{QStringLiteral("(*)")} : Filters);
    setDefaultSuffix(FDefaultExt);

    // A name given with its folder opens there. A pattern such as "*.log" stands in the name
    // box as it was given (never the previous run's name); the filter already shows its files.
    const QFileInfo Given(FFileName);
    if (FFileName.contains(QLatin1Char('/')) && Given.dir().exists())
        setDirectory(Given.dir());
    if (Given.fileName().isEmpty() || HasWildcard(Given.fileName())) {
        if (QLineEdit* Edit = NameEdit())
            Edit->setText(Given.fileName());
    } else {
        selectFile(Given.fileName());
    }

    if (exec() != QDialog::Accepted)
        return false;
    const QStringList Chosen = selectedFiles();
    if (Chosen.isEmpty())
        return false;
    FFileName = QFileInfo(Chosen.first()).absoluteFilePath();
    return true;
}

void TPlacesOpenDialog::accept()
{
    // A pattern left in the name box is no file to choose: the dialog stays open for a name.
    if (QLineEdit* Edit = NameEdit(); Edit && HasWildcard(Edit->text()))
        return;
    QFileDialog::accept();
}

QLineEdit* TPlacesOpenDialog::NameEdit() const
{
    return findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

QFileSystemModel* TPlacesOpenDialog::Model() const
{
    return findChild<QFileSystemModel*>();
}

// Qt's model of the folder shown keeps watching it, and reads every entry of it again at each
// file created or removed there, for as long as it shows it: in a busy folder such as /tmp that
// costs more than a core even while the dialog is hidden. Hidden, the model is moved to the top
// of the file system (the list of drives, which is not watched) and stops watching altogether;
// leaving a folder also marks it to be read again the next time it is shown.
void TPlacesOpenDialog::ReleaseFolder()
{
    QFileSystemModel* Files = Model();
    if (!Files)
        return;
    // Empty for the top of the file system, where the user may have gone.
    FFolder = Files->rootPath();
    {
        // The dialog would note the move in its history of folders, as if the user had made it.
        const QSignalBlocker Quiet(Files);
        Files->setRootPath(QString());
    }
    Files->setOption(QFileSystemModel::DontWatchForChanges, true);
}

void TPlacesOpenDialog::TakeFolderBack()
{
    QFileSystemModel* Files = Model();
    if (!Files)
        return;
    Files->setOption(QFileSystemModel::DontWatchForChanges, false);
    // A folder removed meanwhile (a stick taken out) gives way to the nearest one left above it.
    QString Folder = FFolder;
    while (!Folder.isEmpty() && !QFileInfo(Folder).isDir() && QFileInfo(Folder).path() != Folder)
        Folder = QFileInfo(Folder).path();
    setDirectory(Folder);
}

#include "moc_PlacesOpenDialog.cpp"
