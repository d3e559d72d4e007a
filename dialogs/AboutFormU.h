// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program-information window, filled from a TAboutBox. Controls sit at fixed places in a
// 297 x 321 client area and follow the window's edges by their anchors when a picture changes
// the window's size.
#include <QDialog>
#include <QString>
#include <vector>

class QFrame;
class QLabel;
class QPushButton;
class TAboutBox;

class TAboutWnd : public QDialog {
    Q_OBJECT
public:
    explicit TAboutWnd(TAboutBox* AboutBox);

    QFrame* bvlOuter = nullptr;
    QLabel* imgApp = nullptr;
    QLabel* lblAppName = nullptr;
    QLabel* lblVersionInfo = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblCopyright = nullptr;
    QLabel* lblUrl = nullptr;
    QLabel* lblEmail = nullptr;
    QFrame* bvlSep = nullptr;
    QLabel* lblWarning = nullptr;
    QPushButton* btnSysInfo = nullptr;
    QPushButton* btnOk = nullptr;

    void FormCreate(QObject* Sender);
    void btnSysInfoClick(QObject* Sender);
    void lblUrlClick(QObject* Sender);
    void lblEmailClick(QObject* Sender);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    enum TAnchor { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
    struct TAnchored {
        QWidget* Control;
        int Anchors;
    };
    template <typename T>
    T* Place(T* Control, int Left, int Top, int Width, int Height, int Anchors);
    // Places a label that sizes itself to its text.
    QLabel* PlaceLabel(const QString& Caption, int Left, int Top, int Anchors);
    void SetAutoSizedText(QLabel* Label, const QString& Text);
    // Gives the client area a new size and moves or stretches each control by its anchors.
    void ResizeClient(int Width, int Height);

    TAboutBox* FAboutBox;
    std::vector<TAnchored> FAnchored;
};

// "major.minor (Build: release.build)" of the program's version.
QString VersionText();
QString FormatVersionText(int Major, int Minor, int Release, int Build);
// The link that opens a prepared message: subject and body appended as they stand.
QString MailtoLink(const QString& Email, const QString& Subject, const QString& Body);
