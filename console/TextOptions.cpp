// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// "Varkolen → Tekst": the options that lay received text out as today's devices send it. Each
// acts on the screen only (and UTF-8 on what is typed, pasted or sent from the send field; macros
// keep Windows-1250), and a change lays the whole scrollback out again.
#include "console/main.h"

#include "base/Cp1250.h"
#include "plot/PlotWindow.h"
#include "screen/ScreenText.h"

#include <QAction>
#include <QMenu>

void TTermForm::BuildTextOptions()
{
    mnuText = Varkolen1->addMenu(QStringLiteral("&Tekst"));
    mnuLfNewLine = mnuText->addAction(QStringLiteral("LF = nowy wiersz"));
    mnuCrOverwrite = mnuText->addAction(QStringLiteral("CR nadpisuje wiersz"));
    mnuWindowWidth = mnuText->addAction(QStringLiteral("Szerokość: okno"));
    mnuUtf8 = mnuText->addAction(QStringLiteral("UTF-8"));
    mnuAnsiColours = mnuText->addAction(QStringLiteral("Kolory ANSI"));
    for (QAction* Item : {mnuLfNewLine, mnuCrOverwrite, mnuWindowWidth, mnuUtf8, mnuAnsiColours}) {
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
    mnuUtf8->setChecked(Options.Utf8);
    mnuAnsiColours->setChecked(Options.AnsiColours);
    // The plot reads numbers from the lines as the screen decodes them.
    if (PlotWindow)
        PlotWindow->SetUtf8(Options.Utf8);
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
    else if (Sender == mnuUtf8)
        Options.Utf8 = !Options.Utf8;
    else if (Sender == mnuAnsiColours)
        Options.AnsiColours = !Options.AnsiColours;
    Memo1->SetTextOptions(Options);
    ShowTextOptions();
    SaveOptions();
}

QByteArray TTermForm::TextBytes(const QString& Text) const
{
    return Memo1->TextOptions().Utf8 ? Text.toUtf8() : ToAnsi(Text);
}
