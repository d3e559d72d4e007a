// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the program-information window shows; ShowAbout makes the window, shows it modally and
// destroys it, so every showing reads the current values.
#include "base/Boxes.h"

#include <QObject>
#include <QPixmap>
#include <QString>

class TAboutBox : public QObject {
    Q_OBJECT
public:
    explicit TAboutBox(QObject* Owner = nullptr);
    ~TAboutBox() override;

    // The defaults a new box starts with; a box of a real program replaces both.
    static QString DefaultCopyright();
    static QString DefaultWarning();

    const QString& AppName() const { return FAppName; }
    void SetAppName(const QString& Value) { FAppName = Value; }
    const QString& Copyright() const { return FCopyright; }
    void SetCopyright(const QString& Value) { FCopyright = Value; }
    const QString& Email() const { return FEmail; }
    void SetEmail(const QString& Value) { FEmail = Value; }
    const QString& EmailHint() const { return FEmailHint; }
    void SetEmailHint(const QString& Value) { FEmailHint = Value; }
    const QString& EmailSubject() const { return FEmailSubject; }
    void SetEmailSubject(const QString& Value) { FEmailSubject = Value; }
    const QString& EmailBody() const { return FEmailBody; }
    void SetEmailBody(const QString& Value) { FEmailBody = Value; }
    // A null pixmap is "no picture".
    const QPixmap& Picture() const { return FPicture; }
    void SetPicture(const QPixmap& Value) { FPicture = Value; }
    bool ShowSysInfo() const { return FShowSysInfo; }
    void SetShowSysInfo(bool Value) { FShowSysInfo = Value; }
    const QString& Url() const { return FUrl; }
    void SetUrl(const QString& Value) { FUrl = Value; }
    const QString& UrlHint() const { return FUrlHint; }
    void SetUrlHint(const QString& Value) { FUrlHint = Value; }
    const QString& Warning() const { return FWarning; }
    void SetWarning(const QString& Value) { FWarning = Value; }
    // The boxes the window shows through (ui/'s own until set).
    const TBoxes& Boxes() const { return FBoxes; }
    void SetBoxes(const TBoxes& Value) { FBoxes = Value; }

    void ShowAbout();

private:
    QString FAppName;
    QString FCopyright;
    QString FEmail;
    QString FEmailHint;
    QString FEmailSubject;
    QString FEmailBody;
    QPixmap FPicture;
    bool FShowSysInfo = true;
    QString FUrl;
    QString FUrlHint;
    QString FWarning;
    TBoxes FBoxes;
};
