// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Paste on the screen: the clipboard goes down the line as if typed, after a question when it is
// more than a line or a few kilobytes.
#include "console/Paste.h"

#include "console/main.h"
#include "session/TextJob.h"
#include "session/Transmitter.h"
#include "ui/MessageBoxes.h"

#include <QApplication>
#include <QClipboard>
#include <memory>

namespace {
// More than this asks first, even on one line.
constexpr qsizetype QuietPasteBytes = 4096;
} // namespace

QStringList PastedLines(const QString& Text)
{
    QString Lines = Text;
    Lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    Lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (Lines.endsWith(QLatin1Char('\n')))
        Lines.chop(1);
    return Text.isEmpty() ? QStringList() : Lines.split(QLatin1Char('\n'));
}

// Line breaks as the Enter key gives them.
QString TypedText(const QString& Text)
{
    QString Typed = Text;
    Typed.replace(QLatin1String("\r\n"), QLatin1String("\r"));
    Typed.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    return Typed;
}

QString PasteQuestion(int Lines, qsizetype Bytes)
{
    return QStringLiteral("Wysłać %1 wierszy (%2 bajtów)?").arg(Lines).arg(Bytes);
}

void TTermForm::PasteClicked(QClipboard::Mode Mode)
{
    const QString Text = QApplication::clipboard()->text(Mode);
    if (Text.isEmpty())
        return;
    const QByteArray Bytes = TextBytes(TypedText(Text));
    const auto Lines = PastedLines(Text).size();
    if ((Lines > 1 || Bytes.size() > QuietPasteBytes)
        && !QuestionBox(Boxes(), PasteQuestion(int(Lines), Bytes.size()), AnchorPoint(this)))
        return;
    SendPasted({TSendStep{TSendStep::Send, Bytes, 0}});
}

bool TTermForm::SendPasted(std::vector<TSendStep> Steps)
{
    if (LineTaken())
        return false;
    if (!Comm1->IsOpen()) {
        Beep();
        return false;
    }
    QByteArray Whole;
    bool Plain = true;
    for (const TSendStep& Step : Steps) {
        Plain = Plain && Step.Kind == TSendStep::Send;
        Whole += Step.Bytes;
    }
    if (Plain && Whole.isEmpty())
        return true;
    // What fits goes at once, as typed keys do, even while a macro plays.
    if (Plain && Whole.size() <= Comm1->OutputRoom())
        return SendText(Whole);
    if (Transmitter->MacroRunning()) {
        Beep();
        return false;
    }
    return Transmitter->Submit(std::make_unique<TTextJob>(std::move(Steps), [this] { return Comm1->OutputRoom(); }));
}
