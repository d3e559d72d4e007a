// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The program's message boxes, shown for real on the offscreen platform and answered by keys.
#include "ui/ErrorBox.h"
#include "ui/MessageBoxes.h"
#include "support/CoreSupport.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Nothing handed in: ui/ draws the boxes.
const TBoxes Drawn;

// Plain copies of what the box showed, since the box itself is gone by the time its call returns
// and the test checks them.
struct TSeen {
    QString Caption;
    QString Text;
    QStringList Buttons;
    QString Default;
    QPoint Pos;
    QSize Size;
};

// Waits for the modal box, notes what it shows, then sends Key to it.
void AnswerWith(Qt::Key Key, TSeen& Seen)
{
    // A zero timer fires only once an event loop runs, here the one the modal box starts. So
    // AnswerWith comes before the blocking box call, and Seen, held by reference, must live until
    // that call returns.
    QTimer::singleShot(0, [Key, &Seen] {
        ASSERT_TRUE(WaitUntil([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }));
        auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        Seen.Caption = Box->windowTitle();
        Seen.Text = Box->text();
        for (QAbstractButton* Button : Box->buttons())
            Seen.Buttons.append(Button->text());
        // Default stays empty for a box without a default button.
        if (Box->defaultButton())
            Seen.Default = Box->defaultButton()->text();
        // Read before the key is sent, because the key closes the box.
        Seen.Pos = Box->pos();
        Seen.Size = Box->size();
        QTest::keyClick(Box, Key);
    });
}

TEST(MessageBoxes, ErrorBoxHasOneOkButtonAndBreaksLinesAtCarriageReturns)
{
    TSeen Seen;
    AnswerWith(Qt::Key_Escape, Seen);
    // The CR LF pair must give one break and the lone CR another, so three lines come out with no
    // empty one between them.
    ErrorBox(Drawn, QStringLiteral("one\r\ntwo\rthree"));
    EXPECT_EQ(Seen.Caption, QStringLiteral("Błąd"));
    EXPECT_EQ(Seen.Text, QStringLiteral("one\ntwo\nthree"));
    EXPECT_EQ(Seen.Buttons, QStringList{QStringLiteral("OK")});
    EXPECT_EQ(Seen.Default, QStringLiteral("OK"));
}

TEST(MessageBoxes, QuestionConsentsOnlyThroughTak)
{
    TSeen Seen;
    // Return presses the default button, so this also shows that the default is the consenting
    // one.
    AnswerWith(Qt::Key_Return, Seen);
    EXPECT_TRUE(QuestionBox(Drawn, QStringLiteral("Sure?")));
    EXPECT_EQ(Seen.Caption, QStringLiteral("Ostrzeżenie"));
    EXPECT_EQ(Seen.Default, QStringLiteral("&Tak"));
    EXPECT_TRUE(Seen.Buttons.contains(QStringLiteral("&Nie")));

    TSeen Refused;
    AnswerWith(Qt::Key_Escape, Refused);
    EXPECT_FALSE(QuestionBox(Drawn, QStringLiteral("Sure?")));

    TSeen ByLetter;
    // QMessageBox takes a bare mnemonic letter without Alt, so N presses "&Nie".
    AnswerWith(Qt::Key_N, ByLetter);
    EXPECT_FALSE(QuestionBox(Drawn, QStringLiteral("Sure?")));
}

TEST(MessageBoxes, BoxStandsAtThePointOrCentredWhereACoordinateIsNegative)
{
    const QRect Area = QGuiApplication::primaryScreen()->availableGeometry();
    TSeen AtPoint;
    AnswerWith(Qt::Key_Escape, AtPoint);
    ErrorBox(Drawn, QStringLiteral("here"), QPoint(40, 30));
    EXPECT_EQ(AtPoint.Pos, QPoint(40, 30));

    TSeen LeftCentred;
    AnswerWith(Qt::Key_Escape, LeftCentred);
    // Each coordinate is judged by itself: -5 centres the box across the screen while 30 is kept
    // as its top.
    ErrorBox(Drawn, QStringLiteral("here"), QPoint(-5, 30));
    EXPECT_EQ(LeftCentred.Pos.y(), 30);
    // Place centres by the size hint, while Seen.Size is the size on screen; the tolerance of 2
    // pixels allows for a small difference and for halving in whole pixels.
    EXPECT_NEAR(LeftCentred.Pos.x(), Area.left() + (Area.width() - LeftCentred.Size.width()) / 2, 2);

    TSeen Centred;
    AnswerWith(Qt::Key_Escape, Centred);
    ErrorBox(Drawn, QStringLiteral("here"));
    EXPECT_NEAR(Centred.Pos.y(), Area.top() + (Area.height() - Centred.Size.height()) / 2, 2);
}

TEST(MessageBoxes, AnchorIsAQuarterIntoTheWindow)
{
    QWidget Window;
    // Neither side divides by 4, so the quarters are cut to whole pixels: 100 + 603 / 4 = 250 and
    // 50 + 402 / 4 = 150.
    Window.setGeometry(100, 50, 603, 402);
    // The window is never shown and so has no frame yet; the expected point holds only while outer
    // and inner geometry agree.
    ASSERT_EQ(Window.frameGeometry(), QRect(100, 50, 603, 402));
    EXPECT_EQ(AnchorPoint(&Window), QPoint(250, 150));
}

TEST(MessageBoxes, RecorderSeesTheBoxAndAnswersWithoutALoop)
{
    QList<TShownBox> Seen;
    TBoxes Recorder;
    Recorder.Message = [&](const TShownBox& Box) {
        Seen.append(Box);
        return true;
    };
    // The recorder's true comes back as the user's consent, with no key sent and no AnswerWith
    // needed.
    EXPECT_TRUE(QuestionBox(Recorder, QStringLiteral("a\rb"), QPoint(1, 2)));
    ErrorBox(Recorder, QStringLiteral("c"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    ASSERT_EQ(Seen.size(), 2);
    EXPECT_EQ(Seen[0].Kind, TBoxKind::Question);
    EXPECT_EQ(Seen[0].Text, QStringLiteral("a\nb"));
    EXPECT_EQ(Seen[0].At, QPoint(1, 2));
    EXPECT_EQ(Seen[1].Kind, TBoxKind::Error);
    // The recorder gets the point as the caller gave it, so a missing one stays missing instead of
    // becoming a centred position.
    EXPECT_FALSE(Seen[1].At.has_value());
}

// A handler's error goes to the recorder handed in: at once, or from the event loop when later.
TEST(MessageBoxes, RecorderSeesAHandlersError)
{
    QStringList Seen;
    TBoxes Recorder;
    Recorder.Exception = [&](const QString& Message) { Seen.append(Message); };
    // No event loop runs between this call and the check below, so the message must arrive before
    // Guarded returns.
    Guarded(Recorder, [] { throw std::runtime_error("teraz"); });
    EXPECT_EQ(Seen, QStringList{QStringLiteral("teraz")});
    QObject Context;
    // Context has to be alive when the queued call runs, or the message would be dropped instead
    // of recorded.
    GuardedLater(Recorder, &Context, [] { throw std::runtime_error("potem"); });
    EXPECT_EQ(Seen.size(), 1) << "shown before the handler returned";
    EXPECT_TRUE(WaitUntil([&] { return Seen.size() == 2; }));
    EXPECT_EQ(Seen.value(1), QStringLiteral("potem"));
}

// The box of a handler's error that another thread waits for: queued, then shown beside the
// window without a modal loop; one box for one message at a time; none once the window is gone.
class ErrorBoxLater : public testing::Test {
protected:
    void SetUp() override { Window = new QWidget; }
    // A test may delete the window itself; the QPointer is then null, and deleting null does
    // nothing.
    void TearDown() override { delete Window; }

    // Boxes are found as children of the window, so a box given another parent, or none, would not
    // be counted.
    QList<QMessageBox*> Boxes() const { return Window ? Window->findChildren<QMessageBox*>() : QList<QMessageBox*>(); }
    // Runs the event loop until everything queued before has run.
    static void Drain()
    {
        bool Reached = false;
        // ShowExceptionLater queues to qApp too, and calls queued to one object run in order, so
        // once this marker has run the earlier ones have as well.
        QMetaObject::invokeMethod(qApp, [&Reached] { Reached = true; }, Qt::QueuedConnection);
        ASSERT_TRUE(WaitUntil([&] { return Reached; }));
    }

    QPointer<QWidget> Window;
};

TEST_F(ErrorBoxLater, ShownFromTheEventLoopBesideTheWindowOfItsContext)
{
    // A plain QObject is no widget, so the box finds its window only by climbing from Part to its
    // parent.
    auto* Part = new QObject(Window);
    ShowExceptionLater(Drawn, std::runtime_error("nie można"), Part);
    EXPECT_TRUE(Boxes().isEmpty()) << "shown before the caller returned";
    ASSERT_TRUE(WaitUntil([&] { return !Boxes().isEmpty(); }));
    QMessageBox* Box = Boxes().value(0);
    EXPECT_TRUE(Box->isVisible());
    EXPECT_EQ(Box->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(Box->windowTitle(), QStringLiteral("Varkolen"));
    EXPECT_EQ(Box->text(), QStringLiteral("nie można"));
    EXPECT_EQ(Box->icon(), QMessageBox::Critical);
}

TEST_F(ErrorBoxLater, OneBoxForOneMessageUntilItIsClosed)
{
    // All three calls come before the event loop turns, so the second and third meet a message
    // that is still queued.
    for (int N = 0; N < 3; ++N)
        ShowExceptionLater(Drawn, std::runtime_error("ten sam"), Window);
    ASSERT_TRUE(WaitUntil([&] { return !Boxes().isEmpty(); }));
    // Now the same message is on screen instead of queued, and is dropped again; the other text
    // gets a box of its own, which makes two.
    ShowExceptionLater(Drawn, std::runtime_error("ten sam"), Window);
    ShowExceptionLater(Drawn, std::runtime_error("inny"), Window);
    ASSERT_TRUE(WaitUntil([&] { return Boxes().size() == 2; }));
    // Lets a wrongly queued third box appear before the count is checked.
    Drain();
    ASSERT_EQ(Boxes().size(), 2);

    // Picked by its text, so that the test does not depend on the order in which the children are
    // listed.
    const QPointer<QMessageBox> Same = Boxes().value(0)->text() == QStringLiteral("ten sam") ? Boxes().value(0) : Boxes().value(1);
    Same->button(QMessageBox::Ok)->click();
    // Closing is not enough: the message is freed when the box is destroyed, which happens later
    // from the event loop.
    ASSERT_TRUE(WaitUntil([&] { return Same.isNull(); }));
    // "inny" is still open, so the count goes from one back to two.
    ShowExceptionLater(Drawn, std::runtime_error("ten sam"), Window);
    EXPECT_TRUE(WaitUntil([&] { return Boxes().size() == 2; }));
}

TEST_F(ErrorBoxLater, NothingIsShownOnceTheContextIsGoneAndTheMessageMayComeAgain)
{
    auto* Part = new QObject(Window);
    ShowExceptionLater(Drawn, std::runtime_error("za późno"), Part);
    // Deleted while the call is still queued, so the call finds its context gone when it runs.
    delete Part;
    Drain();
    EXPECT_TRUE(Boxes().isEmpty());
    // The same text on purpose: it shows only if the dropped call also took its message off the
    // waiting list.
    ShowExceptionLater(Drawn, std::runtime_error("za późno"), Window);
    EXPECT_TRUE(WaitUntil([&] { return Boxes().size() == 1; }));
}

TEST_F(ErrorBoxLater, BoxGoesWithItsWindow)
{
    ShowExceptionLater(Drawn, std::runtime_error("z oknem"), Window);
    ASSERT_TRUE(WaitUntil([&] { return !Boxes().isEmpty(); }));
    const QPointer<QMessageBox> Box = Boxes().value(0);
    // Deleting a parent deletes its children at once, so no wait is needed before the check.
    delete Window;
    EXPECT_TRUE(Box.isNull());
}

} // namespace
