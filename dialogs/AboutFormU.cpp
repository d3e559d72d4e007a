// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/AboutFormU.h"

#include "dialogs/AboutBox.h"
#include "ui/ErrorBox.h"
#include "ui/MessageBoxes.h"
#include "system/SystemInfo.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

namespace {
// Builds the program-information window from the values of a TAboutBox. The constructor places the
// controls at their designed positions, copies in the texts and then fits the window to the
// picture, with ResizeClient shifting or stretching what Place recorded in FAnchored. FormCreate
// runs last and fills in the version. Clicks on the two link labels arrive through eventFilter and
// those on the system-information button through a signal; both run under Guarded with the box's
// TBoxes. Click handling goes back to the TAboutBox, so that object must outlive the window.
constexpr int DesignedClientWidth = 297;
constexpr int DesignedClientHeight = 321;

// The hourglass for as long as a shell request blocks the window, restored on every way out.
class TWaitCursor {
public:
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    // A copy would restore the cursor a second time for a single override, so copying is ruled
    // out.
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// Gives a label only the look of a link; eventFilter catches the click. The underlined font has to
// be in place before SetAutoSizedText measures the text, so callers fill the label afterwards.
void MakeLink(QLabel* Label)
{
    QPalette Palette = Label->palette();
    Palette.setColor(QPalette::WindowText, Qt::blue);
    Label->setPalette(Palette);
    QFont Font = Label->font();
    Font.setUnderline(true);
    Label->setFont(Font);
    Label->setCursor(Qt::PointingHandCursor);
}
} // namespace

// The word Build stands before the release number, not before the build number alone: 1, 2, 3, 4
// gives "1.2 (Build: 3.4)".
QString FormatVersionText(int Major, int Minor, int Release, int Build)
{
    return QStringLiteral("%1.%2 (%3: %4.%5)")
        .arg(Major).arg(Minor).arg(QStringLiteral("Build")).arg(Release).arg(Build);
}

QString VersionText()
{
    return FormatVersionText(VARKOLEN_VERSION_MAJOR, VARKOLEN_VERSION_MINOR,
                             VARKOLEN_VERSION_PATCH, VARKOLEN_VERSION_TWEAK);
}

// The first field takes "?" and a second one "&", so the body's separator depends on the subject:
// "Hi" and "Text" give "?subject=Hi&body=Text", an empty subject gives "?body=Text", and two empty
// fields leave the bare address.
QString MailtoLink(const QString& Email, const QString& Subject, const QString& Body)
{
    QString Link = QStringLiteral("mailto:") + Email;
    if (!Subject.isEmpty()) {
        Link += QStringLiteral("?subject=") + Subject;
        if (!Body.isEmpty())
            Link += QStringLiteral("&body=") + Body;
    } else if (!Body.isEmpty()) {
        Link += QStringLiteral("?body=") + Body;
    }
    return Link;
}

// Records the control with its anchors as well as positioning it. ResizeClient touches only
// recorded controls, so one created without Place would stay put when the window changes size.
template <typename T>
T* TAboutWnd::Place(T* Control, int Left, int Top, int Width, int Height, int Anchors)
{
    Control->setGeometry(Left, Top, Width, Height);
    FAnchored.push_back({Control, Anchors});
    return Control;
}

QLabel* TAboutWnd::PlaceLabel(const QString& Caption, int Left, int Top, int Anchors)
{
    // The zero size is temporary: adjustSize sets the real one and keeps the top left corner.
    auto* Label = Place(new QLabel(this), Left, Top, 0, 0, Anchors);
    SetAutoSizedText(Label, Caption);
    return Label;
}

void TAboutWnd::SetAutoSizedText(QLabel* Label, const QString& Text)
{
    Label->setText(Text);
    Label->adjustSize();
}

// Anchors decide what a size change does to a control: both opposite sides stretch it, the right
// or bottom alone moves it, and otherwise it stays. With the window 16 narrower, the separator
// shrinks from 281 to 265 and the OK button moves from 216 to 200.
void TAboutWnd::ResizeClient(int Width, int Height)
{
    // Both differences must be taken before setFixedSize changes the current size.
    const int Dw = Width - this->width();
    const int Dh = Height - this->height();
    setFixedSize(Width, Height);
    for (const TAnchored& A : FAnchored) {
        QRect R = A.Control->geometry();
        if ((A.Anchors & akLeft) && (A.Anchors & akRight))
            R.setWidth(R.width() + Dw);
        else if (A.Anchors & akRight)
            R.translate(Dw, 0);
        if ((A.Anchors & akTop) && (A.Anchors & akBottom))
            R.setHeight(R.height() + Dh);
        else if (A.Anchors & akBottom)
            R.translate(0, Dh);
        A.Control->setGeometry(R);
    }
}

// A box whose owner is not a widget, or that has none, gives a window without a parent.
TAboutWnd::TAboutWnd(TAboutBox* AboutBox)
    : QDialog(qobject_cast<QWidget*>(AboutBox->parent())), FAboutBox(AboutBox)
{
    setObjectName(QStringLiteral("AboutWnd"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    setFixedSize(DesignedClientWidth, DesignedClientHeight);
    // Set before any label exists, because PlaceLabel measures with the font inherited from the
    // window and "Wersja:" is not measured again.
    QFont Font(QStringLiteral("MS Sans Serif"));
    Font.setStyleHint(QFont::SansSerif);
    Font.setPointSize(8);
    setFont(Font);

    bvlOuter = Place(new QFrame(this), 8, 8, 50, 201, akLeft | akTop);
    bvlOuter->setFrameStyle(QFrame::Box | QFrame::Sunken);
    imgApp = Place(new QLabel(this), 9, 9, 48, 200, akLeft | akTop);
    imgApp->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblAppName = PlaceLabel(QStringLiteral("%s"), 64, 8, akTop | akRight);
    lblVersionInfo = PlaceLabel(QStringLiteral("Wersja:"), 64, 24, akTop | akRight);
    lblVersion = PlaceLabel(QString(), 104, 24, akTop | akRight);
    QFont Bold = lblVersion->font();
    Bold.setBold(true);
    lblVersion->setFont(Bold);
    lblCopyright = Place(new QLabel(this), 64, 48, 225, 25, akTop | akRight);
    lblCopyright->setWordWrap(true);
    lblCopyright->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblUrl = PlaceLabel(QString(), 64, 80, akTop | akRight);
    MakeLink(lblUrl);
    lblEmail = PlaceLabel(QString(), 64, 100, akTop | akRight);
    MakeLink(lblEmail);
    bvlSep = Place(new QFrame(this), 8, 216, 281, 9, akLeft | akRight | akBottom);
    bvlSep->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    lblWarning = Place(new QLabel(this), 8, 224, 281, 61, akLeft | akRight | akBottom);
    lblWarning->setWordWrap(true);
    lblWarning->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont WarningFont(QStringLiteral("Arial"));
    WarningFont.setPixelSize(9);
    lblWarning->setFont(WarningFont);
    btnSysInfo = Place(new QPushButton(QStringLiteral("Informacje o systemie..."), this),
                       80, 288, 128, 23, akRight | akBottom);
    // Keeps Enter on the OK button even when this button has the focus.
    btnSysInfo->setAutoDefault(false);
    btnOk = Place(new QPushButton(QStringLiteral("OK"), this), 216, 288, 73, 23,
                  akRight | akBottom);
    btnOk->setDefault(true);
    btnOk->setFocus();

    connect(btnSysInfo, &QPushButton::clicked, this,
            [this] { Guarded(FAboutBox->Boxes(), [this] { btnSysInfoClick(btnSysInfo); }); });
    // OK is also the Esc button: both end the window with the cancel result.
    connect(btnOk, &QPushButton::clicked, this, &QDialog::reject);
    lblUrl->installEventFilter(this);
    lblEmail->installEventFilter(this);

    setWindowTitle(QStringLiteral("%s - Informacje").replace(QStringLiteral("%s"), FAboutBox->AppName()));
    SetAutoSizedText(lblAppName, lblAppName->text().replace(QStringLiteral("%s"), FAboutBox->AppName()));
    lblCopyright->setText(FAboutBox->Copyright());
    lblWarning->setText(FAboutBox->Warning());
    SetAutoSizedText(lblUrl, FAboutBox->Url());
    lblUrl->setToolTip(FAboutBox->UrlHint());
    lblUrl->setVisible(!FAboutBox->Url().isEmpty());
    SetAutoSizedText(lblEmail, FAboutBox->Email());
    lblEmail->setToolTip(FAboutBox->EmailHint());
    lblEmail->setVisible(!FAboutBox->Email().isEmpty());
    btnSysInfo->setVisible(FAboutBox->ShowSysInfo());

    // The designed picture size is the base for the window's change in size, so it is read before
    // the picture replaces it.
    int RememberedWidth = imgApp->width();
    int RememberedHeight = imgApp->height();
    if (!FAboutBox->Picture().isNull()) {
        imgApp->setPixmap(FAboutBox->Picture());
        imgApp->resize(FAboutBox->Picture().size());
    } else {
        // With both remembered sizes at zero as well, the differences below vanish and the window
        // keeps its designed size.
        imgApp->resize(0, 0);
        bvlOuter->hide();
        RememberedWidth = 0;
        RememberedHeight = 0;
    }
    // A narrower picture narrows the window; only a taller one makes it taller.
    const int NewHeight = imgApp->height() > RememberedHeight
        ? height() + imgApp->height() - RememberedHeight : height();
    // A 32 by 32 picture gives a width of 297 + 32 - 48 = 281 and leaves the height at 321; one of
    // 100 by 250 gives 349 by 371.
    ResizeClient(width() + imgApp->width() - RememberedWidth, NewHeight);
    bvlOuter->resize(imgApp->width() + 2, imgApp->height() + 2);

    if (QScreen* Screen = screen())
        move(Screen->availableGeometry().center() - rect().center());
    FormCreate(this);
}

// Has to follow ResizeClient, since the overlap check uses the final label positions. If "Wersja:"
// starts at 64 and is 50 wide, its right edge is 113 and the number moves from 104 to 117.
void TAboutWnd::FormCreate(QObject*)
{
    SetAutoSizedText(lblVersion, VersionText());
    lblVersionInfo->setVisible(!lblVersion->text().isEmpty());
    // A substitute font wider than the designed one must not run "Wersja:" into the number.
    if (lblVersion->x() < lblVersionInfo->geometry().right() + 4)
        lblVersion->move(lblVersionInfo->geometry().right() + 4, lblVersion->y());
}

void TAboutWnd::btnSysInfoClick(QObject*)
{
    if (!StartSystemInfoTool())
        ErrorBox(FAboutBox->Boxes(), QStringLiteral("Uruchomienie informacji o systemie nie jest możliwe!"));
}

void TAboutWnd::lblUrlClick(QObject*)
{
    TWaitCursor Wait;
    // The label's text is the address itself, and fromUserInput adds a scheme if it lacks one.
    QDesktopServices::openUrl(QUrl::fromUserInput(lblUrl->text()));
}

void TAboutWnd::lblEmailClick(QObject*)
{
    TWaitCursor Wait;
    QDesktopServices::openUrl(QUrl(MailtoLink(lblEmail->text(), FAboutBox->EmailSubject(),
                                              FAboutBox->EmailBody())));
}

// Acts on the release of the left button inside the label, so dragging off before letting go
// cancels the click.
bool TAboutWnd::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() == QEvent::MouseButtonRelease && (Watched == lblUrl || Watched == lblEmail)) {
        auto* Mouse = static_cast<QMouseEvent*>(Event);
        auto* Label = static_cast<QLabel*>(Watched);
        if (Mouse->button() == Qt::LeftButton && Label->rect().contains(Mouse->position().toPoint())) {
            Guarded(FAboutBox->Boxes(), [&] {
                if (Label == lblUrl)
                    lblUrlClick(Label);
                else
                    lblEmailClick(Label);
            });
            // A handled click ends here and does not reach the label; other events take the
            // dialog's normal route.
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

#include "moc_AboutFormU.cpp"
