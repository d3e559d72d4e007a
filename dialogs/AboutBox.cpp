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
        "Warning: this program is protected by copyright law. Unauthorised copying or "
        "distribution of this program, or of any part of it, may be prosecuted.");
}

void TAboutBox::ShowAbout()
{
    TAboutWnd Wnd(this);
    Wnd.exec();
}

#include "moc_AboutBox.cpp"
