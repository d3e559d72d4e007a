// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The status bar's panels keep to their own room: a text longer than its panel is cut short with
// "…", and at the window's least width no panel runs over another.
#include "console/main.h"
#include "support/SettingsFileTest.h"
#include "support/TestSupport.h"
#include "ui/ElidedLabel.h"

#include <QLabel>
#include <QStatusBar>
#include <QTest>
#include <gtest/gtest.h>
#include <algorithm>

namespace {

TEST(ElidedLabel, CutsATextThatDoesNotFitAndShowsOneThatDoes)
{
    TElidedLabel Label(QStringLiteral("/home/użytkownik/pomiary/bardzo/długa/ścieżka/do/pliku.log"));
    Label.resize(80, 20);
    const QString Cut = Label.ShownText();
    EXPECT_TRUE(Cut.endsWith(QStringLiteral("…"))) << Cut.toStdString();
    EXPECT_TRUE(Label.text().startsWith(Cut.chopped(1)));
    EXPECT_LE(Label.fontMetrics().horizontalAdvance(Cut), 80);
    EXPECT_LT(Label.minimumSizeHint().width(), 80);
    Label.resize(Label.fontMetrics().horizontalAdvance(Label.text()) + 20, 20);
    EXPECT_EQ(Label.ShownText(), Label.text());
}

class StatusPanels : public SettingsFileTest {};

TEST_F(StatusPanels, NoPanelRunsOverAnotherAtTheLeastWidth)
{
    TTermForm Form(Services());
    Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
    Form.resize(Form.minimumSize().width(), Form.height());
    Form.StatusPanels[5]->setText(QStringLiteral("/home/użytkownik/pomiary/bardzo/długa/ścieżka/do/pliku.log"));
    Form.TxHeldPanel->show();
    Form.SelectionShrunkPanel->show();
    QTest::qWait(50);
    QList<QWidget*> Shown;
    for (QWidget* Panel : Form.sbStatus->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (Panel->isVisible() && Panel->width() > 0)
            Shown.append(Panel);
    std::sort(Shown.begin(), Shown.end(), [](QWidget* A, QWidget* B) { return A->x() < B->x(); });
    ASSERT_GE(Shown.size(), 6);
    for (int N = 1; N < Shown.size(); ++N)
        EXPECT_LE(Shown[N - 1]->geometry().right(), Shown[N]->x()) << Shown[N - 1]->metaObject()->className();
    EXPECT_LE(Shown.last()->geometry().right(), Form.sbStatus->width());
    const auto* Log = static_cast<TElidedLabel*>(Form.StatusPanels[5]);
    EXPECT_TRUE(Log->ShownText().endsWith(QStringLiteral("…")));
    // With room, each panel has its own width and its whole text.
    Form.resize(1400, Form.height());
    const int Widths[5] = {120, 80, 100, 50, 50};
    for (int N = 0; N < 5; ++N)
        EXPECT_TRUE(WaitUntil([&] { return Form.StatusPanels[N]->width() == Widths[N]; })) << N;
    EXPECT_EQ(static_cast<TElidedLabel*>(Form.StatusPanels[0])->ShownText(), Form.StatusPanels[0]->text());
}

} // namespace
