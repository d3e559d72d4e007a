// The main window's two commands of the macro editor: showing it, and choosing the macro file.
#include "console/main.h"
#include "dialogs/PlacesOpenDialog.h"
#include "macros/MakroDef.h"

#include <QFileInfo>

// Both do nothing without the editor, which is made after the window and may be gone before it.
void TTermForm::Definiowanie1Click(QObject*)
{
    if (!DefMakro)
        return;
    DefMakro->CentreOnMainWindow();
    // Every way of closing other than OK throws the edits away by reading the stored texts back.
    if (DefMakro->exec() == QDialog::Accepted)
        DefMakro->SaveMacros();
    else
        DefMakro->LoadMacros();
}

void TTermForm::Plikmakro1Click(QObject*)
{
    if (!DefMakro)
        return;
    odOpenLog->SetFilter(QStringLiteral("Pliki typu makro (*.mkr)|*.mkr"));
    odOpenLog->SetDefaultExt(QStringLiteral("mkr"));
    odOpenLog->SetFileName(DefMakro->MacroFileName);
    if (!odOpenLog->Execute())
        return;
    DefMakro->MacroFileName = odOpenLog->FileName();
    // Only a file of that name is read; a folder is not.
    const QFileInfo Chosen(DefMakro->MacroFileName);
    if (Chosen.exists() && !Chosen.isDir())
        DefMakro->LoadMacros();
    else
        DefMakro->SaveMacros();
}
