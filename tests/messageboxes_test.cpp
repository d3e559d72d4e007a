// The program's message boxes, shown for real on the offscreen platform and answered by keys.
#include "platform/MessageBoxes.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Opens the real message boxes and checks their wording, buttons, answers and placement. A box
// blocks its caller until it is closed, so each test first calls AnswerWith, which queues the
// reading and the key press, and only then opens the box. What was seen lands in a TSeen that the
// test inspects after the call returns. The last test sets a hook instead, which answers with no
// box on screen.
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
    // The zero timer fires only once an event loop runs, here the box's own. Seen is held by
    // reference, so it must live until the box call returns.
    QTimer::singleShot(0, [Key, &Seen] {
        ASSERT_TRUE(WaitUntil([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }));
        auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        Seen.Caption = Box->windowTitle();
        Seen.Text = Box->text();
        for (QAbstractButton* Button : Box->buttons())
            Seen.Buttons.append(Button->text());
        if (Box->defaultButton())
            Seen.Default = Box->defaultButton()->text();
        // Place and size are read before the key is sent, since the key closes the box.
        Seen.Pos = Box->pos();
        Seen.Size = Box->size();
        QTest::keyClick(Box, Key);
    });
}

TEST(MessageBoxes, ErrorBoxHasOneOkButtonAndBreaksLinesAtCarriageReturns)
{
    TSeen Seen;
    AnswerWith(Qt::Key_Escape, Seen);
    // A carriage return with a line feed gives one line break, and so does a lone carriage return.
    ErrorBox(QStringLiteral("one\r\ntwo\rthree"));
    EXPECT_EQ(Seen.Caption, QStringLiteral("Błąd"));
    EXPECT_EQ(Seen.Text, QStringLiteral("one\ntwo\nthree"));
    EXPECT_EQ(Seen.Buttons, QStringList{QStringLiteral("OK")});
    EXPECT_EQ(Seen.Default, QStringLiteral("OK"));
}

TEST(MessageBoxes, QuestionConsentsOnlyThroughTak)
{
    TSeen Seen;
    AnswerWith(Qt::Key_Return, Seen);
    EXPECT_TRUE(QuestionBox(QStringLiteral("Sure?")));
    EXPECT_EQ(Seen.Caption, QStringLiteral("Ostrzeżenie"));
    EXPECT_EQ(Seen.Default, QStringLiteral("&Tak"));
    EXPECT_TRUE(Seen.Buttons.contains(QStringLiteral("&Nie")));

    TSeen Refused;
    AnswerWith(Qt::Key_Escape, Refused);
    EXPECT_FALSE(QuestionBox(QStringLiteral("Sure?")));

    TSeen ByLetter;
    // The letter marked in &Nie answers without Alt being held.
    AnswerWith(Qt::Key_N, ByLetter);
    EXPECT_FALSE(QuestionBox(QStringLiteral("Sure?")));
}

TEST(MessageBoxes, BoxStandsAtThePointOrCentredWhereACoordinateIsNegative)
{
    const QRect Area = QGuiApplication::primaryScreen()->availableGeometry();
    TSeen AtPoint;
    AnswerWith(Qt::Key_Escape, AtPoint);
    ErrorBox(QStringLiteral("here"), QPoint(40, 30));
    EXPECT_EQ(AtPoint.Pos, QPoint(40, 30));

    TSeen LeftCentred;
    AnswerWith(Qt::Key_Escape, LeftCentred);
    ErrorBox(QStringLiteral("here"), QPoint(-5, 30));
    EXPECT_EQ(LeftCentred.Pos.y(), 30);
    // Only the negative coordinate is replaced: in an area 800 wide starting at 0, a box 200 wide
    // would stand at x = 300. The tolerance of 2 absorbs rounding.
    EXPECT_NEAR(LeftCentred.Pos.x(), Area.left() + (Area.width() - LeftCentred.Size.width()) / 2, 2);

    TSeen Centred;
    AnswerWith(Qt::Key_Escape, Centred);
    ErrorBox(QStringLiteral("here"));
    EXPECT_NEAR(Centred.Pos.y(), Area.top() + (Area.height() - Centred.Size.height()) / 2, 2);
}

TEST(MessageBoxes, AnchorIsAQuarterIntoTheWindow)
{
    QWidget Window;
    Window.setGeometry(100, 50, 603, 402);
    // The expected anchor holds only if no window frame shifts or widens the rectangle.
    ASSERT_EQ(Window.frameGeometry(), QRect(100, 50, 603, 402));
    // Sizes that four does not divide pin the rounding down: 100 + 603 / 4 = 250 and 50 + 402 / 4
    // = 150, fractions dropped.
    EXPECT_EQ(AnchorPoint(&Window), QPoint(250, 150));
}

TEST(MessageBoxes, HookSeesTheBoxAndAnswersWithoutALoop)
{
    QList<TShownBox> Seen;
    SetMessageBoxHook([&](const TShownBox& Box) {
        Seen.append(Box);
        return true;
    });
    EXPECT_TRUE(QuestionBox(QStringLiteral("a\rb"), QPoint(1, 2)));
    ErrorBox(QStringLiteral("c"));
    // The hook refers to the local list, so it is cleared before this test ends, and ahead of the
    // ASSERT, whose early return would otherwise leave it set for later tests.
    SetMessageBoxHook({});
    ASSERT_EQ(Seen.size(), 2);
    EXPECT_EQ(Seen[0].Kind, TBoxKind::Question);
    // The hook gets the text with its line breaks already converted.
    EXPECT_EQ(Seen[0].Text, QStringLiteral("a\nb"));
    EXPECT_EQ(Seen[0].At, QPoint(1, 2));
    EXPECT_EQ(Seen[1].Kind, TBoxKind::Error);
    EXPECT_FALSE(Seen[1].At.has_value());
}

} // namespace
