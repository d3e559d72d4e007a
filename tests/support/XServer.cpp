// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/XServer.h"

#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QThread>
#include <csignal>
#include <poll.h>
#include <sys/prctl.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// Runs a private Xvfb as a child process and works on it in two ways: xdotool processes send input
// and search for windows, while one Xlib connection reads the clipboard, pictures and window
// properties. Start has to succeed first, because it learns the display number that Connect and
// Xdo use. Clipboard, Grab, WmClass and Icons also need the connection opened by Connect; Windows
// and Keys go through Xdo and need just the display name. Trouble is reported as false, nullopt or
// an empty result.
constexpr int StartTimeoutMs = 30000;

::Display* Connection(void* Handle)
{
    return static_cast<::Display*>(Handle);
}

// Waits for an event of Type on Window; false when none comes by Deadline.
bool NextEvent(::Display* D, Window W, int Type, XEvent& Event, const QDeadlineTimer& Deadline)
{
    // The queue is drained before the deadline is looked at, so an event that has already arrived
    // is found even when the time is up. Events of another type or window are taken off the queue
    // and dropped.
    for (;;) {
        while (XPending(D) > 0) {
            XNextEvent(D, &Event);
            if (Event.type == Type && Event.xany.window == W)
                return true;
        }
        if (Deadline.hasExpired())
            return false;
        // Sleeps on the connection's socket for at most 100 ms a round, or less near the deadline:
        // with 30 ms left it waits 30. The result of poll can be ignored because XPending looks
        // again anyway.
        pollfd Fd{ConnectionNumber(D), POLLIN, 0};
        poll(&Fd, 1, int(std::min<qint64>(Deadline.remainingTime(), 100)));
    }
}

} // namespace

void EndsWithTest(QProcess& Process)
{
    // The modifier runs in the child between fork and exec, so it must be set before start(). The
    // kernel ties the signal to the thread that started the child: a process started from a worker
    // thread dies when that thread ends.
    Process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

bool WaitFor(const std::function<bool()>& Condition, int TimeoutMs)
{
    QDeadlineTimer Deadline(TimeoutMs);
    // Condition is checked before the deadline, so it runs at least once even with a timeout of 0.
    // The sleep blocks this thread and runs no Qt events, so Condition must not wait for work
    // queued on it.
    while (!Condition()) {
        if (Deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

TXServer::~TXServer()
{
    // The connection goes first, while the server still runs: XCloseDisplay still talks to the
    // server, and Xlib's default handler for a lost connection ends the whole process.
    if (FConnection)
        XCloseDisplay(Connection(FConnection));
    if (FServer.state() != QProcess::NotRunning) {
        FServer.terminate();
        if (!FServer.waitForFinished(10000)) {
            FServer.kill();
            FServer.waitForFinished(10000);
        }
    }
}

bool TXServer::Start(QString& Why)
{
    // Looking for the tools up front names the missing one in Why, instead of letting a later call
    // fail without a clear cause.
    for (const char* Tool : {"Xvfb", "xdotool", "setxkbmap"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(Tool)).isEmpty()) {
            Why = QStringLiteral("%1 is not installed (tools/install-deps.sh installs it): "
                                 "no X server for the whole-program tests")
                      .arg(QString::fromLatin1(Tool));
            return false;
        }
    }
    // -displayfd: the server takes the first free display and writes its number when it is
    // ready for clients. -noreset: the key map set below stays when a client leaves last.
    EndsWithTest(FServer);
    FServer.start(QStringLiteral("Xvfb"),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                   QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                   QStringLiteral("tcp"), QStringLiteral("-noreset")});
    QDeadlineTimer Deadline(StartTimeoutMs);
    QByteArray Number;
    // The number may come in pieces, such as "9" and then "9\n", so the newline marks its end. One
    // deadline covers the reads together, and a server that exits early ends the loop at once.
    while (!Number.endsWith('\n') && FServer.waitForReadyRead(int(Deadline.remainingTime())))
        Number += FServer.readAllStandardOutput();
    if (!Number.endsWith('\n')) {
        Why = QStringLiteral("Xvfb did not start: ") +
              QString::fromLocal8Bit(FServer.readAllStandardError()).trimmed();
        return false;
    }
    FDisplay = QStringLiteral(":") + QString::fromLatin1(Number.trimmed());
    return true;
}

bool TXServer::Connect(QString& Why)
{
    FConnection = XOpenDisplay(FDisplay.toLatin1().constData());
    if (!FConnection) {
        Why = QStringLiteral("cannot connect to Xvfb on ") + FDisplay;
        return false;
    }
    // The Polish layout has the Polish letters on AltGr, so typing them needs no change of the
    // key map on the way (which the program may read too late).
    QProcess Layout;
    EndsWithTest(Layout);
    Layout.start(QStringLiteral("setxkbmap"), {QStringLiteral("-display"), FDisplay, QStringLiteral("pl")});
    // waitForFinished is also false when the program could not be started. On this failure
    // FConnection stays open and the destructor closes it.
    if (!Layout.waitForFinished(StartTimeoutMs) || Layout.exitCode() != 0) {
        Why = QStringLiteral("setxkbmap could not set the Polish layout on ") + FDisplay;
        return false;
    }
    return true;
}

std::optional<QString> TXServer::Xdo(const QStringList& Args) const
{
    QProcess Tool;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QStringLiteral("DISPLAY"), FDisplay);
    Tool.setProcessEnvironment(Env);
    EndsWithTest(Tool);
    Tool.start(QStringLiteral("xdotool"), Args);
    // False here means a tool that never started or one still running after 30 seconds; the kill
    // ends the latter before Tool is destroyed. A run that succeeds but prints nothing gives an
    // empty string, not nullopt.
    if (!Tool.waitForFinished(30000)) {
        Tool.kill();
        Tool.waitForFinished(10000);
        return std::nullopt;
    }
    if (Tool.exitStatus() != QProcess::NormalExit || Tool.exitCode() != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(Tool.readAllStandardOutput());
}

QList<quint64> TXServer::Windows(qint64 Pid, const QString& Title) const
{
    // With --all a window must match both the process and the title; otherwise either would do.
    // Depth 1 suffices because no window manager is started here to put frames around top-level
    // windows.
    QStringList Args{QStringLiteral("search"), QStringLiteral("--all"),
                     QStringLiteral("--onlyvisible"), QStringLiteral("--maxdepth"), QStringLiteral("1"),
                     QStringLiteral("--pid"), QString::number(Pid)};
    Args << QStringLiteral("--name") << (Title.isEmpty() ? QStringLiteral(".*") : Title);
    QList<quint64> Found;
    // xdotool reports finding nothing as a failure.
    const std::optional<QString> Out = Xdo(Args);
    for (const QString& Line : Out.value_or(QString()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        Found.append(Line.toULongLong());
    return Found;
}

bool TXServer::Keys(quint64 Window, const QStringList& Keys) const
{
    // --sync waits until the focus has really moved; without it the first keys could reach another
    // window.
    if (!Xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(Window)}))
        return false;
    return Xdo(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30")} + Keys)
        .has_value();
}

std::optional<QString> TXServer::Clipboard()
{
    ::Display* D = Connection(FConnection);
    const Atom Selection = XInternAtom(D, "CLIPBOARD", False);
    const Atom Utf8 = XInternAtom(D, "UTF8_STRING", False);
    const Atom Property = XInternAtom(D, "VARKOLEN_TEST_CLIPBOARD", False);
    // This window is never shown: it is the address for the owner's answer. A new one for each
    // call keeps a late answer to an earlier call from matching in NextEvent.
    const Window W = XCreateSimpleWindow(D, DefaultRootWindow(D), 0, 0, 1, 1, 0, 0, 0);
    XConvertSelection(D, Selection, Utf8, Property, W, CurrentTime);
    XFlush(D);
    std::optional<QString> Text;
    XEvent Event;
    // With no owner the server itself answers at once with property None, so the 10 seconds are
    // used up just when an owner stays silent.
    if (NextEvent(D, W, SelectionNotify, Event, QDeadlineTimer(10000)) &&
        Event.xselection.property != None) {
        Atom Type;
        int Format;
        unsigned long Count, After;
        unsigned char* Data = nullptr;
        // The length counts 32-bit units, and True deletes the property once it is read whole. A
        // text that the owner sends piece by piece has another type than UTF8_STRING and gives
        // nullopt.
        if (XGetWindowProperty(D, W, Property, 0, 1 << 24, True, AnyPropertyType, &Type, &Format,
                               &Count, &After, &Data) == Success &&
            Type == Utf8 && Format == 8)
            Text = QString::fromUtf8(reinterpret_cast<const char*>(Data), int(Count));
        if (Data)
            XFree(Data);
    }
    XDestroyWindow(D, W);
    return Text;
}

QImage TXServer::Grab(quint64 Window)
{
    ::Display* D = Connection(FConnection);
    XWindowAttributes Attributes;
    if (!XGetWindowAttributes(D, Window, &Attributes))
        return QImage();
    XImage* Image = XGetImage(D, Window, 0, 0, Attributes.width, Attributes.height, AllPlanes, ZPixmap);
    if (!Image)
        return QImage();
    QImage Picture;
    // QImage only wraps the pixels of the XImage, so copy() must take them before XDestroyImage
    // frees them. Other pixel sizes give a null image.
    if (Image->bits_per_pixel == 32)
        Picture = QImage(reinterpret_cast<const uchar*>(Image->data), Image->width, Image->height,
                         Image->bytes_per_line, QImage::Format_RGB32)
                      .copy();
    XDestroyImage(Image);
    return Picture;
}

QStringList TXServer::WmClass(quint64 Window)
{
    QStringList Names;
    XClassHint Hint{};
    if (XGetClassHint(Connection(FConnection), Window, &Hint)) {
        Names << QString::fromLocal8Bit(Hint.res_name) << QString::fromLocal8Bit(Hint.res_class);
        XFree(Hint.res_name);
        XFree(Hint.res_class);
    }
    return Names;
}

QList<QImage> TXServer::Icons(quint64 Window)
{
    ::Display* D = Connection(FConnection);
    Atom Type;
    int Format;
    unsigned long Count, After;
    unsigned char* Data = nullptr;
    QList<QImage> Pictures;
    if (XGetWindowProperty(D, Window, XInternAtom(D, "_NET_WM_ICON", False), 0, 1 << 24, False,
                           XA_CARDINAL, &Type, &Format, &Count, &After, &Data) != Success)
        return Pictures;
    // Format 32 comes as longs: width, height, then width * height ARGB pixels, for each picture.
    const unsigned long* Values = reinterpret_cast<const unsigned long*>(Data);
    // A 16 by 16 picture at 0 has its pixels at 2 to 257, so the next header is at 258. A missing
    // property has type None and skips the loop.
    for (unsigned long At = 0; Type == XA_CARDINAL && Format == 32 && At + 2 <= Count;) {
        const unsigned long Width = Values[At], Height = Values[At + 1];
        At += 2;
        // A picture that claims more pixels than are left ends the reading; those already read are
        // still returned.
        if (Width == 0 || Height == 0 || Width * Height > Count - At)
            break;
        QImage Picture(int(Width), int(Height), QImage::Format_ARGB32);
        // A long has 8 bytes on 64-bit Linux while a pixel needs 4, so the pixels are converted
        // one by one instead of wrapping the buffer.
        for (unsigned long Y = 0; Y < Height; ++Y)
            for (unsigned long X = 0; X < Width; ++X)
                Picture.setPixel(int(X), int(Y), QRgb(Values[At + Y * Width + X]));
        Pictures << Picture;
        At += Width * Height;
    }
    if (Data)
        XFree(Data);
    return Pictures;
}
