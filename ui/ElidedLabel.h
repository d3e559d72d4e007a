// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A status panel's label that, when the window leaves it less room than its text needs, shows the
// text cut short with "…" instead of spilling over its neighbours.
#include <QLabel>

class TElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit TElidedLabel(const QString& Text, QWidget* Parent = nullptr);

    // The text as the panel shows it at its present width.
    QString ShownText() const;
    // The width the panel asks for, whatever its text; it gets less when the window has less room.
    void SetWidth(int Width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    int FWidth = 0;
};
