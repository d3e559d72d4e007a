// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The open dialog driven for real on the offscreen platform: the test acts on the running dialog
// from a timer, as a user would, and checks what the caller gets back.
#include "dialogs/PlacesOpenDialog.h"
#include "ui/QtTranslation.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>
#include <string>

namespace {
// Runs the places open dialog offscreen and checks which file name the caller gets back after
// typing, Enter, Escape or a change of filter. The fixture prepares a dialog with this filter, a
// default extension and a pattern in a temporary folder. Run queues the test's action on a timer,
// then blocks in Execute until the action closes the dialog, with a watchdog behind it. Widget
// texts are copied out during the action and compared afterwards. The last tests check the filter
// string conversion on its own, without a dialog.
const QString LogFilter =
    QStringLiteral("Pliki typu log (*.log)|*.log|Wszystkie pliki (*.*)|*.*");

class PlacesOpenDialogTest : public testing::Test {
protected:
    // Runs before the first fixture object is built, so the translation is in place when the
    // Dialog member creates its buttons and labels.
    static void SetUpTestSuite()
    {
        // Qt's own texts in Polish, as the program has them.
        ASSERT_TRUE(InstallQtTranslation());
    }
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Dialog.SetFilter(LogFilter);
        Dialog.SetDefaultExt(QStringLiteral("log"));
        // The folder part decides where the dialog opens and the pattern part stands in the name
        // box, so relative names typed by the tests end up in the temporary folder.
        Dialog.SetFileName(Dir.path() + QStringLiteral("/*.log"));
    }

    // Runs the dialog; Act is called once it is on screen and must close it. A watchdog closes
    // a dialog that Act left open, so a fault fails the test instead of hanging it.
    bool Run(const std::function<void()>& Act)
    {
        bool WatchdogFired = false;
        // Has to be queued before Execute, which blocks. A zero timer fires as soon as the
        // dialog's event loop starts to run.
        QTimer::singleShot(0, &Dialog, Act);
        QTimer Watchdog;
        Watchdog.setSingleShot(true);
        // The lambda refers to locals of Run. The watchdog is a local too and is destroyed on
        // return, so it cannot fire later on a dead variable.
        QObject::connect(&Watchdog, &QTimer::timeout, &Dialog, [&] {
            WatchdogFired = true;
            Dialog.reject();
        });
        Watchdog.start(30000);
        const bool Result = Dialog.Execute();
        // Not an ASSERT, because those return without a value and this function has to return a
        // bool.
        EXPECT_FALSE(WatchdogFired) << "the dialog did not close";
        return Result;
    }

    // Types Text key by key; QTest::keyClicks takes ASCII only and names here are Polish.
    static void TypeText(QWidget* Target, const QString& Text)
    {
        for (const QChar C : Text) {
            // The line edit inserts the text carried by the event, so the key code does not matter
            // and letters such as "ł" need no key of their own.
            QKeyEvent Press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(C));
            QKeyEvent Release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(C));
            QApplication::sendEvent(Target, &Press);
            QApplication::sendEvent(Target, &Release);
        }
    }

    // Looks the box up by the object name Qt gives it inside its own file dialog. With a dialog
    // that has no such child the result is null, which TypeAndEnter checks for.
    QLineEdit* NameEdit() { return Dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }

    void TypeAndEnter(const QString& Name)
    {
        QLineEdit* Edit = NameEdit();
        // Fatal only for this helper: it returns with the dialog still open, and the watchdog in
        // Run then closes it.
        ASSERT_NE(Edit, nullptr);
        // The box already holds the pattern or a name from SetFileName, which would otherwise stay
        // in front of the typed text.
        Edit->clear();
        TypeText(Edit, Name);
        QTest::keyClick(Edit, Qt::Key_Return);
    }

    QTemporaryDir Dir;
    TPlacesOpenDialog Dialog;
};

struct TTypedName {
    const char* Typed;
    const char* Chosen; // relative to the test folder
};

class TypedNameTest : public PlacesOpenDialogTest,
                      public testing::WithParamInterface<TTypedName> {};

TEST_P(TypedNameTest, TypedNameIsChosenWithDefaultExtensionWhereItHasNone)
{
    const QString Typed = QString::fromUtf8(GetParam().Typed);
    EXPECT_TRUE(Run([&] { TypeAndEnter(Typed); }));
    EXPECT_EQ(Dialog.FileName(), Dir.filePath(QString::fromUtf8(GetParam().Chosen)));
}

// "nowy" gains the default extension and becomes nowy.log, while dane.txt keeps the one it has.
// None of these files exist, and for "brak/pomiar" not even the folder does, so the dialog must
// accept names that are yet to be created.
INSTANTIATE_TEST_SUITE_P(Names, TypedNameTest,
    testing::Values(TTypedName{"nowy", "nowy.log"},
                    TTypedName{"zapis.log", "zapis.log"},
                    TTypedName{"dane.txt", "dane.txt"},
                    TTypedName{"brak/pomiar", "brak/pomiar.log"}, // a folder that does not exist
                    TTypedName{"łącze", "łącze.log"}),
    [](const testing::TestParamInfo<TTypedName>& Info) { return "Case" + std::to_string(Info.index); });

TEST_F(PlacesOpenDialogTest, ExistingFileIsChosenWithItsFullPath)
{
    QFile Existing(Dir.filePath(QStringLiteral("stary.log")));
    ASSERT_TRUE(Existing.open(QIODevice::WriteOnly));
    // The file just has to exist under that name; it stays empty.
    Existing.close();
    EXPECT_TRUE(Run([&] { TypeAndEnter(QStringLiteral("stary.log")); }));
    EXPECT_EQ(Dialog.FileName(), Existing.fileName());
}

TEST_F(PlacesOpenDialogTest, NewNameIsNotCreatedByTheDialog)
{
    EXPECT_TRUE(Run([&] { TypeAndEnter(QStringLiteral("nowy")); }));
    EXPECT_FALSE(QFile::exists(Dialog.FileName()));
}

TEST_F(PlacesOpenDialogTest, CancelGivesFalseAndKeepsTheCallersName)
{
    // Here this is the folder with the pattern, as SetUp gave it, and it has to come back
    // unchanged.
    const QString Given = Dialog.FileName();
    EXPECT_FALSE(Run([&] { QTest::keyClick(&Dialog, Qt::Key_Escape); }));
    EXPECT_EQ(Dialog.FileName(), Given);
}

TEST_F(PlacesOpenDialogTest, CancelAfterTypingKeepsTheCallersName)
{
    // A bare pattern without a folder, so a dialog that completed the name to a full path on
    // cancel would be noticed as well.
    Dialog.SetFileName(QStringLiteral("*.log"));
    EXPECT_FALSE(Run([&] {
        TypeText(NameEdit(), QStringLiteral("porzucony"));
        Dialog.reject();
    }));
    EXPECT_EQ(Dialog.FileName(), QStringLiteral("*.log"));
}

TEST_F(PlacesOpenDialogTest, NameWithFolderOpensThereWithTheNameFilledIn)
{
    const QString Sub = Dir.filePath(QStringLiteral("logi"));
    ASSERT_TRUE(QDir().mkpath(Sub));
    Dialog.SetFileName(Sub + QStringLiteral("/pomiar.log"));
    QString Folder, Name;
    EXPECT_TRUE(Run([&] {
        Folder = Dialog.directory().absolutePath();
        Name = NameEdit()->text();
        // Enter without any typing accepts the name that was filled in, so the full path has to be
        // put together again from folder and name.
        QTest::keyClick(NameEdit(), Qt::Key_Return);
    }));
    EXPECT_EQ(Folder, QDir(Sub).absolutePath());
    EXPECT_EQ(Name, QStringLiteral("pomiar.log"));
    EXPECT_EQ(Dialog.FileName(), Sub + QStringLiteral("/pomiar.log"));
}

TEST_F(PlacesOpenDialogTest, PatternStandsInTheNameBoxAfterAnEarlierChoice)
{
    // The first run leaves a chosen file in the same Dialog object. The second checks that
    // SetFileName replaces it and that no old name remains in the box.
    EXPECT_TRUE(Run([&] { TypeAndEnter(QStringLiteral("pierwszy")); }));
    Dialog.SetFileName(Dir.path() + QStringLiteral("/*.log"));
    QString Name;
    EXPECT_FALSE(Run([&] {
        Name = NameEdit()->text();
        Dialog.reject();
    }));
    EXPECT_EQ(Name, QStringLiteral("*.log"));
}

TEST_F(PlacesOpenDialogTest, EnterOnThePatternChoosesNoFile)
{
    bool StillOpen = false;
    EXPECT_TRUE(Run([&] {
        QTest::keyClick(NameEdit(), Qt::Key_Return);
        // Read between the two Enters: the first, on the bare pattern, must not close the dialog,
        // so that a real name can still be typed.
        StillOpen = Dialog.isVisible();
        TypeAndEnter(QStringLiteral("pomiar"));
    }));
    EXPECT_TRUE(StillOpen);
    EXPECT_EQ(Dialog.FileName(), Dir.filePath(QStringLiteral("pomiar.log")));
    EXPECT_FALSE(QFile::exists(Dir.filePath(QStringLiteral("*.log"))));
}

TEST_F(PlacesOpenDialogTest, ButtonsAndLabelsArePolish)
{
    QStringList Buttons, Labels;
    EXPECT_FALSE(Run([&] {
        for (QPushButton* Button : Dialog.findChild<QDialogButtonBox*>()->findChildren<QPushButton*>())
            Buttons << Button->text();
        for (QLabel* Label : Dialog.findChildren<QLabel*>())
            Labels << Label->text();
        Dialog.reject();
    }));
    // The ampersand marks the shortcut letter and is part of the button's text. On failure the
    // texts found are printed, joined by bars.
    EXPECT_TRUE(Buttons.contains(QStringLiteral("&Otwórz"))) << Buttons.join(u'|').toStdString();
    EXPECT_TRUE(Buttons.contains(QStringLiteral("Anuluj"))) << Buttons.join(u'|').toStdString();
    EXPECT_TRUE(Labels.contains(QStringLiteral("Szukaj w:"))) << Labels.join(u'|').toStdString();
    for (const QString& English : {QStringLiteral("&Open"), QStringLiteral("Cancel")})
        EXPECT_FALSE(Buttons.contains(English));
}

TEST_F(PlacesOpenDialogTest, FilterShowsTheCallersTextsAndMatchesTheirPatterns)
{
    QStringList Texts, FirstPatterns, AllPatterns;
    EXPECT_FALSE(Run([&] {
        auto* Combo = Dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        auto* Model = Dialog.findChild<QFileSystemModel*>();
        // If a widget is not found the lists stay empty and the comparisons fail, but the action
        // still reaches reject and the dialog closes.
        if (Combo && Model) {
            for (int I = 0; I < Combo->count(); ++I)
                Texts << Combo->itemText(I);
            FirstPatterns = Model->nameFilters();
            // Picks the second filter; value(1) gives an empty string instead of failing when
            // there is none.
            Dialog.selectNameFilter(Dialog.nameFilters().value(1));
            AllPatterns = Model->nameFilters();
        }
        Dialog.reject();
    }));
    EXPECT_EQ(Texts, (QStringList{QStringLiteral("Pliki typu log (*.log)"),
                                  QStringLiteral("Wszystkie pliki (*.*)")}));
    EXPECT_EQ(FirstPatterns, QStringList{QStringLiteral("*.log")});
    // Files without an extension belong to "all files" as well.
    EXPECT_EQ(AllPatterns, QStringList{QStringLiteral("*")});
}

class PlacesBarTest : public PlacesOpenDialogTest, public testing::WithParamInterface<bool> {};

TEST_P(PlacesBarTest, SideBarFollowsShowPlacesBar)
{
    ASSERT_TRUE(Dialog.HasPlacesBar());
    Dialog.SetShowPlacesBar(GetParam());
    // Starts as the opposite of the expected value, so the test cannot pass when the action never
    // reads the side bar.
    bool Shown = !GetParam();
    EXPECT_FALSE(Run([&] {
        Shown = Dialog.findChild<QListView*>(QStringLiteral("sidebar"))->isVisible();
        Dialog.reject();
    }));
    EXPECT_EQ(Shown, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Shown, PlacesBarTest, testing::Bool());

TEST_F(PlacesOpenDialogTest, NewDialogShowsItsPlacesBar)
{
    // A dialog of its own, because Run works on the fixture's member. Nothing is set on it, so the
    // visible bar is the default. This run has no watchdog and relies on the reject in the action.
    TPlacesOpenDialog Fresh;
    bool Shown = false;
    QTimer::singleShot(0, &Fresh, [&] {
        Shown = Fresh.findChild<QListView*>(QStringLiteral("sidebar"))->isVisible();
        Fresh.reject();
    });
    EXPECT_FALSE(Fresh.Execute());
    EXPECT_TRUE(Shown);
}

struct TFilterCase {
    const char* Filter;
    QStringList Expected;
};

// Needs no dialog or folder, since the conversion is a plain function from a string to a list.
class NameFilterTest : public testing::TestWithParam<TFilterCase> {};

TEST_P(NameFilterTest, FilterStringBecomesQtNameFilters)
{
    EXPECT_EQ(NameFiltersFromFilter(QString::fromUtf8(GetParam().Filter)), GetParam().Expected);
}

// The string holds text|pattern pairs. "Makroinstrukcje|*.mkr;*.txt" becomes "Makroinstrukcje
// (*.mkr *.txt)", with spaces for semicolons, because Qt reads the patterns from the closing
// brackets. "*.*" turns into "*", as does a missing pattern after the bar, and a text without a
// bar gives no filter.
INSTANTIATE_TEST_SUITE_P(Filters, NameFilterTest, testing::Values(
    TFilterCase{"Pliki typu log (*.log)|*.log|Wszystkie pliki (*.*)|*.*",
                {"Pliki typu log (*.log) (*.log)", "Wszystkie pliki (*.*) (*)"}},
    TFilterCase{"Makroinstrukcje|*.mkr;*.txt", {"Makroinstrukcje (*.mkr *.txt)"}},
    TFilterCase{"Bez wzorca|", {"Bez wzorca (*)"}},
    TFilterCase{"Niepełna para", {}},
    TFilterCase{"", {}}),
    [](const testing::TestParamInfo<TFilterCase>& Info) { return "Case" + std::to_string(Info.index); });
} // namespace
