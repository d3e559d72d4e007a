// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// "Varkolen → Tekst": the options that lay received text out as today's devices send it. Each
// acts on the screen only, and a change lays the whole scrollback out again.
#include "console/main.h"

#include "screen/ScreenText.h"

#include <QAction>
#include <QMenu>

void TTermForm::BuildTextOptions()
{
    mnuText = Varkolen1->addMenu(QStringLiteral("&Tekst"));
    mnuLfNewLine = mnuText->addAction(QStringLiteral("LF = nowy wiersz"));
    mnuCrOverwrite = mnuText->addAction(QStringLiteral("CR nadpisuje wiersz"));
    mnuWindowWidth = mnuText->addAction(QStringLiteral("Szerokość: okno"));
    for (QAction* Item : {mnuLfNewLine, mnuCrOverwrite, mnuWindowWidth}) {
        Item->setCheckable(true);
        Bind(Item, &TTermForm::mnuTextOptionClick);
    }
}

void TTermForm::ShowTextOptions()
{
    const TTextOptions& Options = Memo1->TextOptions();
    mnuLfNewLine->setChecked(Options.LfNewLine);
    mnuCrOverwrite->setChecked(Options.CrOverwrite);
    mnuWindowWidth->setChecked(Options.WindowWidth);
}

void TTermForm::mnuTextOptionClick(QObject* Sender)
{
    TTextOptions Options = Memo1->TextOptions();
    if (Sender == mnuLfNewLine)
        Options.LfNewLine = !Options.LfNewLine;
    else if (Sender == mnuCrOverwrite)
        Options.CrOverwrite = !Options.CrOverwrite;
    else if (Sender == mnuWindowWidth)
        Options.WindowWidth = !Options.WindowWidth;
    Memo1->SetTextOptions(Options);
    ShowTextOptions();
    SaveOptions();
}
