// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's commands of the macro editor: showing it, choosing the macro file, and the
// macro commands that follow its texts.
#include "console/main.h"
#include "dialogs/PlacesOpenDialog.h"
#include "macros/MakroDef.h"
#include "ui/ErrorBox.h"

#include <QAction>
#include <QFileInfo>
#include <QToolButton>

void TTermForm::AttachMacroEditor(TDefMakro* Editor)
{
    connect(Editor, &TDefMakro::MacrosChanged, this,
            [this, Editor] { Guarded(Boxes(), [this, Editor] { UpdateMacroCommands(*Editor); }); });
    UpdateMacroCommands(*Editor);
}

// A macro's menu item and button are there only while its text is not empty.
void TTermForm::UpdateMacroCommands(const TDefMakro& Editor)
{
    bool AnyDefined = false;
    for (int N = 0; N < int(MacroMenuItems.size()); ++N) {
        const bool Defined = !Editor.MacroText(N + 1).isEmpty();
        AnyDefined = AnyDefined || Defined;
        MacroMenuItems[N]->setVisible(Defined);
        MacroMenuItems[N]->setEnabled(Defined);
        MacroButtons[N]->setEnabled(Defined);
    }
    N3->setVisible(AnyDefined);
}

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
