// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ElidedLabel.h"

#include <QPainter>
#include <QStyle>
#include <algorithm>

TElidedLabel::TElidedLabel(const QString& Text, QWidget* Parent) : QLabel(Text, Parent) {}

QString TElidedLabel::ShownText() const
{
    // contentsRect() already leaves out the frame, so just the margin is taken off, once per side:
    // contents 100 wide with margin 2 leave 96 for text. The clamp keeps a very narrow label from
    // passing a negative width.
    return fontMetrics().elidedText(text(), Qt::ElideRight, std::max(0, contentsRect().width() - 2 * margin()));
}

void TElidedLabel::SetWidth(int Width)
{
    FWidth = Width;
    // Tells the layout that the size hint changed; otherwise it could keep the old width.
    updateGeometry();
}

QSize TElidedLabel::sizeHint() const
{
    const QSize Hint = QLabel::sizeHint();
    return FWidth > 0 ? QSize(FWidth, Hint.height()) : Hint;
}

QSize TElidedLabel::minimumSizeHint() const
{
    // Room for the frame and "…" at least; the text may be cut to that.
    const QSize Hint = QLabel::minimumSizeHint();
    return QSize(frameWidth() * 2 + fontMetrics().horizontalAdvance(QStringLiteral("…")) + 2 * margin(),
                 Hint.height());
}

void TElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter Painter(this);
    drawFrame(&Painter);
    // This is the same width that ShownText measures against, so the shortened text fits here.
    const QRect Room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&Painter, Room, int(alignment()), palette(), isEnabled(), ShownText(), foregroundRole());
}
