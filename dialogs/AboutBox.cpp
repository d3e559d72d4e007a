// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/AboutBox.h"

#include "dialogs/AboutFormU.h"

TAboutBox::TAboutBox(QObject* Owner)
    : QObject(Owner), FCopyright(DefaultCopyright()), FWarning(DefaultWarning())
{
}

TAboutBox::~TAboutBox() = default;

QString TAboutBox::DefaultCopyright()
{
    return QStringLiteral("Copyright \u00a9 the authors");
}

QString TAboutBox::DefaultWarning()
{
    return QStringLiteral(
        "This program is free software under the GNU General Public License, version 3 or any "
        "later version. It comes with no warranty.");
}

void TAboutBox::ShowAbout()
{
    // The window keeps this pointer for its click handling.
    TAboutWnd Wnd(this);
    Wnd.exec();
}

#include "moc_AboutBox.cpp"
