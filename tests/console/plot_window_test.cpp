// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The plot window over a pty: lines sent become series in its legend in every display mode,
// closing it stops the parsing and keeps the samples, "&Wyczyść" drops them, a paused view holds;
// its CSV export reads back to the same samples; its section "Wykres" of the settings file.
#include "console/main.h"
#include "plot/PlotLegend.h"
#include "plot/PlotView.h"
#include "plot/PlotWindow.h"
#include "screen/FindBar.h"
#include "screen/ScreenText.h"
#include "support/TestSupport.h"
#include "support/WindowGlobals.h"
#include "ui/MessageBoxes.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QToolButton>
#include <QApplication>
#include <QWheelEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QListWidget>
#include <QPointer>
#include <QTemporaryDir>
#include <QStatusBar>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <unistd.h>

namespace {

// Runs the terminal window over a pty and watches what its plot window makes of the lines written
// to the master side. Bytes go from Send through the port and the session both to the screen and
// to the plot, whose model keeps the samples that the legend and the view show. That path is
// asynchronous, so tests wait for the legend or the sample count before they check anything else.
// Start must come first, with Clock set before it where times matter, and OpenPlot before any line
// that is to be plotted. Options travel through the section "Wykres" of a settings file in a
// temporary folder.
class PlotWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Folder.isValid());
        // A global, so it is reset here and again in TearDown to keep a test that sets it from
        // affecting the next one.
        OtherInstanceRunning = 0;
    }
    void TearDown() override
    {
        delete Form;
        OtherInstanceRunning = 0;
    }
    // More follows directly after the [Opcje] entries. A bare "UTF8=1" therefore lands in that
    // section, while text starting with "[Wykres]" opens its own.
    void Start(const QByteArray& Mode = "ASCII", const QByteArray& More = QByteArray())
    {
        QFile Ini(SettingsIn(Folder));
        ASSERT_TRUE(Ini.open(QIODevice::WriteOnly));
        Ini.write("[Porty]\nCom1=" + QFile::encodeName(Pty.SlavePath()) + "\n[Opcje]\nVarkolen=" + Mode +
                  "\n" + More);
        // Writes the buffered text to disk before the window reads the file.
        Ini.close();
        TServices Services;
        // Copied at this moment, so a Clock assigned after Start has no effect.
        Services.Clock = Clock;
        // OnMessageBox is looked up when a box comes, not now, so a test may replace it while the
        // window is running.
        Services.Boxes.Message = [this](const TShownBox& Box) { return OnMessageBox(Box); };
        Form = new TTermForm(ServicesIn(Folder, Services));
        Form->show();
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form));
        Form->btOpenClick(Form->sbOpen);
        ASSERT_TRUE(Form->Comm1->IsOpen());
    }
    // The plot window is made at the first opening and stays alive when closed. The reference
    // returned here can be used after close() and after a second OpenPlot.
    TPlotWindow& OpenPlot()
    {
        Form->mnuPlot->trigger();
        EXPECT_TRUE(Form->PlotWindow && Form->PlotWindow->isVisible());
        return *Form->PlotWindow;
    }
    void Send(const QByteArray& Bytes)
    {
        // One write has to take all the bytes, since there is no loop for the rest. The ASSERT
        // ends Send but not the calling test.
        ASSERT_EQ(::write(Pty.Master(), Bytes.constData(), size_t(Bytes.size())), Bytes.size());
    }
    QStringList Legend() const
    {
        QStringList Texts;
        const TPlotLegend* List = Form->PlotWindow->Legend;
        // The rows come in the legend's own order, so comparing lists also checks the order in
        // which series appeared.
        for (int I = 0; I < List->topLevelItemCount(); ++I)
            Texts << List->topLevelItem(I)->text(TPlotLegend::NameColumn);
        return Texts;
    }
    // Waits until the legend reads Expected; false with what it read instead.
    testing::AssertionResult LegendBecomes(const QStringList& Expected)
    {
        // On failure the legend is read once more, and that text goes into the message, joined
        // with bars.
        if (WaitUntil([&] { return Legend() == Expected; }, 20000))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << Legend().join(QStringLiteral(" | ")).toStdString();
    }
    // Counted over all series: the line "1,2" adds two.
    qint64 Samples() const { return Form->PlotWindow->Model().Store().Samples(); }

    // Sends Count lines "v:0 idN", but line Spike gives v 100; every line shares one read's time.
    void SendSpike(int Count, int Spike)
    {
        QByteArray Lines;
        for (int N = 0; N < Count; ++N)
            Lines += (N == Spike ? "v:100 id" : "v:0 id") + QByteArray::number(N) + "\r\n";
        Send(Lines);
    }
    void Click(const QPointF& Point)
    {
        // The point is rounded to a whole pixel, so a hit may be a fraction of a pixel off the
        // sample.
        QTest::mouseClick(Form->PlotWindow->View->viewport(), Qt::LeftButton, {}, Point.toPoint());
    }

    TPty Pty;
    QTemporaryDir Folder;
    // What the window's message boxes do; a test that expects one sets its own.
    std::function<bool(const TShownBox&)> OnMessageBox = FailOnMessageBox;
    QPointer<TTermForm> Form;
    // The port's clock where set.
    std::function<qint64()> Clock;
};

TEST_F(PlotWindowTest, CtrlShiftWOpensTheWindowBesideTheConsole)
{
    Start();
    EXPECT_EQ(Form->mnuPlot->text(), QStringLiteral("&Wykres"));
    EXPECT_GT(Form->Varkolen1->actions().indexOf(Form->mnuPlot), Form->Varkolen1->actions().indexOf(Form->mnuTimes));
    // Nothing is built before the first opening.
    EXPECT_EQ(Form->PlotWindow, nullptr);
    QTest::keyClick(Form, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_NE(Form->PlotWindow, nullptr);
    EXPECT_TRUE(Form->PlotWindow->isVisible());
    // A window of its own that is not modal, so the terminal stays usable beside it.
    EXPECT_TRUE(Form->PlotWindow->isWindow());
    EXPECT_FALSE(Form->PlotWindow->isModal());
    EXPECT_EQ(Form->PlotWindow->windowTitle(), QStringLiteral("Wykres"));
}

// The display mode decides how the screen shows the bytes, and the plot has to read the same lines
// in each of them.
class PlotInEveryMode : public PlotWindowTest, public testing::WithParamInterface<const char*> {};

TEST_P(PlotInEveryMode, LinesSentBecomeNamedSeriesWithTheirLastValues)
{
    Start(GetParam());
    OpenPlot();
    // The first line has no value the plot accepts and makes up the one skipped line. The next two
    // feed the same two series, so the legend shows their later values, 22 and 41.25. The last has
    // bare numbers, which are named by position. CR LF, LF and a lone CR all end a line, and the
    // LF after a CR does not count as an empty, skipped one.
    Send("boot v1.2 ok\r\ntemp:21.5 hum:40\r\ntemp: 22, hum=41.25\n1,2,3\r");
    EXPECT_TRUE(LegendBecomes({QStringLiteral("temp: 22"), QStringLiteral("hum: 41.25"),
                               QStringLiteral("1: 1"), QStringLiteral("2: 2"), QStringLiteral("3: 3")}));
    EXPECT_EQ(Form->PlotWindow->lbSkipped->text(), QStringLiteral("pominięte: 1"));
    EXPECT_EQ(Form->PlotWindow->Legend->accessibleName(), QStringLiteral("Serie"));
}

INSTANTIATE_TEST_SUITE_P(Modes, PlotInEveryMode, testing::Values("ASCII", "HEX", "FAST"));

// The plot decodes the lines as the screen does: a UTF-8 label is read as its letters with the
// screen's UTF-8 option, whether it was on when the plot opened or switched on while it shows.
class PlotDecoding : public PlotWindowTest, public testing::WithParamInterface<bool> {};

TEST_P(PlotDecoding, LabelsAreDecodedAsTheScreenDecodes)
{
    const bool OnAtStart = GetParam();
    // Without the option the section simply lacks the entry, and the switch is thrown only after
    // the plot is open.
    Start("ASCII", OnAtStart ? "UTF8=1\n" : "");
    OpenPlot();
    if (!OnAtStart)
        Form->mnuUtf8->trigger();
    ASSERT_TRUE(Form->mnuUtf8->isChecked());
    // The sign takes three bytes in UTF-8, so a decoder working byte by byte would give the label
    // other letters.
    Send(QStringLiteral("t\u2103:5\r\n").toUtf8());
    EXPECT_TRUE(LegendBecomes({QStringLiteral("t\u2103: 5")}));
}

INSTANTIATE_TEST_SUITE_P(Switch, PlotDecoding, testing::Bool());

TEST_F(PlotWindowTest, ClosedWindowParsesNothingAndKeepsItsSamplesUntilCleared)
{
    Start();
    TPlotWindow& Plot = OpenPlot();
    Send("1,2\n");
    ASSERT_TRUE(LegendBecomes({QStringLiteral("1: 1"), QStringLiteral("2: 2")}));
    Plot.close();
    Send("3,4\n");
    // The screen has drawn the block: the session has published it.
    ASSERT_TRUE(WaitUntil([&] { return ScreenBytes(*Form->Memo1).contains("3,4"); }, 20000));
    // Still the two samples of "1,2": the line sent while the window was closed was not parsed,
    // then or later.
    EXPECT_EQ(Samples(), 2);
    OpenPlot();
    EXPECT_TRUE(LegendBecomes({QStringLiteral("1: 1"), QStringLiteral("2: 2")}));
    // After the gap the first line may be a cut one; the next is whole.
    Send("5,6\n7,8\n");
    EXPECT_TRUE(LegendBecomes({QStringLiteral("1: 7"), QStringLiteral("2: 8")}));
    // The legend shows last values only, so the stored samples are walked to make sure the 3 did
    // not slip in between 1 and 7.
    const TSeries& First = Plot.Model().Store().Series(0);
    for (qint64 I = First.FirstIndex(); I < First.EndIndex(); ++I)
        EXPECT_NE(First.At(I).Value, 3) << I;
    Plot.actClear->trigger();
    EXPECT_EQ(Samples(), 0);
    EXPECT_EQ(Plot.Legend->topLevelItemCount(), 0);
    // After clearing, series are created afresh, and the second column of earlier lines is not
    // remembered.
    Send("9\n");
    EXPECT_TRUE(LegendBecomes({QStringLiteral("1: 9")}));
}

TEST_F(PlotWindowTest, FiltersLeaveOutLinesWithoutLabelOrPrefix)
{
    Start();
    TPlotWindow& Plot = OpenPlot();
    Plot.cbLabelledOnly->setChecked(true);
    Plot.edPrefix->setText(QStringLiteral(">"));
    // Each of the first three lines fails one filter or both: no label and no prefix, a prefix
    // without label, a label without prefix. Only the last passes, so x is 2 and there are no
    // series named 1 or 2.
    Send("12 13\n>5 6\nx:1\n>x:2 y:3\n");
    EXPECT_TRUE(LegendBecomes({QStringLiteral("x: 2"), QStringLiteral("y: 3")}));
}

TEST_F(PlotWindowTest, PauseHoldsTheViewAndDoubleClickFollowsAgain)
{
    Start();
    TPlotWindow& Plot = OpenPlot();
    Send("1\n");
    ASSERT_TRUE(LegendBecomes({QStringLiteral("1: 1")}));
    Plot.actPause->trigger();
    ASSERT_FALSE(Plot.View->Live());
    const double To = Plot.View->To();
    // Lets the clock move on, so that a view still following the newest sample would have a
    // different right edge.
    QTest::qWait(20);
    Send("2\n");
    ASSERT_TRUE(LegendBecomes({QStringLiteral("1: 2")}));
    EXPECT_EQ(Plot.View->To(), To);
    // The double click both resumes following and releases the pause button, which have to agree.
    QTest::mouseDClick(Plot.View->viewport(), Qt::LeftButton, {}, Plot.View->viewport()->rect().center());
    EXPECT_TRUE(Plot.View->Live());
    EXPECT_FALSE(Plot.actPause->isChecked());
    const TSeries& Series = Plot.Model().Store().Series(0);
    // The sample that arrived during the pause is inside the view again.
    EXPECT_GT(Plot.View->To(), double(Series.At(Series.EndIndex() - 1).Time));
}

TEST_F(PlotWindowTest, WheelZoomsAndDragPansTheTimeAxis)
{
    Start();
    TPlotWindow& Plot = OpenPlot();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Plot));
    QWidget* Area = Plot.View->viewport();
    const QPoint Centre = Area->rect().center();
    const double Span = Plot.View->To() - Plot.View->From();
    // An angle of 120 is one notch of an ordinary wheel. Turned forward it narrows the view to 0.8
    // of its span, which also stops it following.
    QWheelEvent Wheel(Centre, Area->mapToGlobal(Centre), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(Area, &Wheel);
    EXPECT_FALSE(Plot.View->Live());
    // The edges are large time values, so the difference is compared with a small relative
    // tolerance rather than exactly.
    EXPECT_NEAR(Plot.View->To() - Plot.View->From(), Span * 0.8, Span * 1e-6);
    const double From = Plot.View->From();
    QTest::mousePress(Area, Qt::LeftButton, {}, Centre);
    QTest::mouseMove(Area, Centre + QPoint(40, 0));
    QTest::mouseRelease(Area, Qt::LeftButton, {}, Centre + QPoint(40, 0));
    // A drag to the right brings earlier times into view.
    EXPECT_LT(Plot.View->From(), From);
}

TEST_F(PlotWindowTest, PastTheBoundTheOldestGoAndTheWindowSaysSoOnce)
{
    // The settings file uses one byte for each Polish letter. The b is written \x62 because a
    // plain b after \xf3 would be read as part of the same hex escape.
    Start("ASCII", "[Wykres]\nPr\xf3\x62ki=1024\n");
    TPlotWindow& Plot = OpenPlot();
    EXPECT_TRUE(Plot.lbNotice->isHidden());
    QByteArray Lines;
    // The values are 1 to 1500 in order, so each one tells its own place in the stream.
    for (int I = 1; I <= 1500; ++I)
        Lines += QByteArray::number(I) + '\n';
    Send(Lines);
    ASSERT_TRUE(LegendBecomes({QStringLiteral("1: 1500")}));
    // The bound is an upper limit: the test does not ask for exactly 1024 samples to be left.
    EXPECT_LE(Samples(), 1024);
    EXPECT_GT(Plot.Model().Store().Dropped(), 0);
    EXPECT_FALSE(Plot.lbNotice->isHidden());
    EXPECT_TRUE(Plot.lbNotice->text().contains(QStringLiteral("1024"))) << Plot.lbNotice->text().toStdString();
    // The newest samples are the ones kept, oldest first.
    const TSeries& Series = Plot.Model().Store().Series(0);
    // Indexes keep counting from the first sample ever stored, also after old ones were dropped:
    // value 1500 sits at index 1499. A gap or a wrong order would break value = index + 1.
    for (qint64 I = Series.FirstIndex(); I < Series.EndIndex(); ++I)
        ASSERT_EQ(Series.At(I).Value, double(I + 1)) << I;
    Plot.actClear->trigger();
    EXPECT_TRUE(Plot.lbNotice->isHidden());
}

// Reads the CSV back: per series, its values with the row's time.
struct TRead {
    // The first name is the time column, so series S has its name at position S + 1.
    QStringList Header;
    std::vector<std::vector<std::pair<qint64, double>>> Series;
};

TRead ReadCsv(const QString& Path)
{
    TRead Read;
    QFile File(Path);
    // A file that cannot be opened gives an empty result, and the caller's comparison of the
    // header then fails.
    if (!File.open(QIODevice::ReadOnly))
        return Read;
    const QList<QByteArray> Lines = File.readAll().split('\n');
    Read.Header = QString::fromUtf8(Lines.value(0)).split(QLatin1Char(','));
    // One list for each column after the time. The lower bound of 0 keeps a header without columns
    // from turning into a huge unsigned size.
    Read.Series.resize(size_t(std::max<qsizetype>(0, Read.Header.size() - 1)));
    for (int L = 1; L < Lines.size(); ++L) {
        // The line break at the end of the file leaves an empty last piece.
        if (Lines[L].isEmpty())
            continue;
        const QList<QByteArray> Cells = Lines[L].split(',');
        const QDateTime Time = QDateTime::fromString(QString::fromLatin1(Cells[0]), Qt::ISODateWithMs);
        // An empty cell means the series had no value in that row and is skipped, so the lists can
        // have different lengths.
        for (int C = 1; C < Cells.size(); ++C)
            if (!Cells[C].isEmpty())
                Read.Series[size_t(C - 1)].push_back({Time.toMSecsSinceEpoch(),
                                                       Cells[C] == "nan" ? std::nan("") : Cells[C].toDouble()});
    }
    return Read;
}

bool SameValue(double A, double B)
{
    // NaN is not equal to itself, so any NaN matches any other. Other values are compared bit by
    // bit, which also tells -0 from 0 and allows no rounding in the text.
    return std::isnan(A) ? std::isnan(B) : std::memcmp(&A, &B, sizeof A) == 0;
}

TEST_F(PlotWindowTest, CsvExportReadsBackToTheSamplesExactly)
{
    Start();
    TPlotWindow& Plot = OpenPlot();
    // Covers fractions without an exact binary form, exponents, a NaN, both label signs and bare
    // numbers. No line holds all five series, so the rows of the file have empty cells.
    Send("a:0.1 b:-3e-7\nb:1e300 a:nan\nc=-0.5\n1,2\na:2\n");
    ASSERT_TRUE(LegendBecomes({QStringLiteral("a: 2"), QStringLiteral("b: 1e+300"),
                               QStringLiteral("c: -0.5"), QStringLiteral("1: 1"),
                               QStringLiteral("2: 2")}));
    const QString Path = Folder.filePath(QStringLiteral("próbki.csv"));
    ASSERT_TRUE(Plot.SaveCsv(Path));
    const TRead Read = ReadCsv(Path);
    EXPECT_EQ(Read.Header, QStringList({"czas", "a", "b", "c", "1", "2"}));
    const TSampleStore& Store = Plot.Model().Store();
    // ASSERT, because the loop below indexes the columns by the number of the series.
    ASSERT_EQ(int(Read.Series.size()), Store.SeriesCount());
    for (int S = 0; S < Store.SeriesCount(); ++S) {
        const TSeries& Series = Store.Series(S);
        // The sizes must match before the samples are compared pairwise, or the index could run
        // past the values read.
        ASSERT_EQ(qint64(Read.Series[size_t(S)].size()), Series.Size()) << S;
        for (qint64 I = 0; I < Series.Size(); ++I) {
            // Positions in the file start at 0, the store's at FirstIndex.
            const TSample Sample = Series.At(Series.FirstIndex() + I);
            EXPECT_EQ(Read.Series[size_t(S)][size_t(I)].first, Sample.Time) << S << " " << I;
            EXPECT_TRUE(SameValue(Read.Series[size_t(S)][size_t(I)].second, Sample.Value)) << S << " " << I;
        }
    }
}

TEST_F(PlotWindowTest, CsvThatCannotBeWrittenIsReportedAndLeavesNoFile)
{
    Start();
    TPlotWindow& Plot = OpenPlot();
    Send("1\n");
    ASSERT_TRUE(LegendBecomes({QStringLiteral("1: 1")}));
    QStringList Boxes;
    // Replaces the default handler, which fails the test at any box, by one that records the text.
    OnMessageBox = [&](const TShownBox& Box) {
        Boxes << Box.Text;
        return false;
    };
    // The folder "brak" does not exist, so the file cannot be created there.
    const QString Path = Folder.filePath(QStringLiteral("brak/próbki.csv"));
    EXPECT_FALSE(Plot.SaveCsv(Path));
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral("Nie można zapisać pliku ") + Path)) << Boxes[0].toStdString();
    EXPECT_FALSE(QFile::exists(Path));
}

TEST_F(PlotWindowTest, PngHoldsTheChartAsShownOrNothingIsWritten)
{
    Start();
    TPlotWindow& Plot = OpenPlot();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Plot));
    EXPECT_EQ(Plot.actSavePng->text(), QStringLiteral("Zapisz &PNG..."));
    Send("1\n5\n2\n");
    ASSERT_TRUE(LegendBecomes({QStringLiteral("1: 2")}));
    const QString Path = Folder.filePath(QStringLiteral("wykres.png"));
    ASSERT_TRUE(Plot.SavePng(Path));
    const QImage Saved(Path, "png");
    ASSERT_FALSE(Saved.isNull());
    // A PNG read back may use another pixel format than the grab, so the grab is converted before
    // the pixels are compared.
    EXPECT_EQ(Saved, Plot.View->grab().toImage().convertToFormat(Saved.format()));
    QStringList Boxes;
    OnMessageBox = [&](const TShownBox& Box) {
        Boxes << Box.Text;
        return false;
    };
    const QString Missing = Folder.filePath(QStringLiteral("brak/wykres.png"));
    EXPECT_FALSE(Plot.SavePng(Missing));
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral("Nie można zapisać pliku ") + Missing)) << Boxes[0].toStdString();
    EXPECT_FALSE(QFile::exists(Missing));
    // Nothing but the settings and the picture: no temporary file is left.
    EXPECT_EQ(QDir(Folder.path()).entryList(QDir::Files).size(), 2) << QDir(Folder.path()).entryList(QDir::Files).join(' ').toStdString();
}

// Section is written to the settings file as raw bytes, one for each Polish letter, while the
// expected texts are UTF-8. The remaining members are what LoadPlotSettings has to return for it.
struct TSettingsCase {
    const char* Section;
    QRect Geometry;
    bool LabelledOnly;
    const char* Prefix;
    qint64 Samples;
    QStringList OwnScale;
    TAxis Axis;
    const char* YFrom;
    const char* YTo;
};

// The sections hold bytes that are not valid UTF-8, so they are percent-encoded for the test's
// output. Line breaks are left out of the encoding and then turned into blanks, which keeps a case
// on one line.
void PrintTo(const TSettingsCase& Case, std::ostream* Out)
{
    *Out << QByteArray(Case.Section).toPercentEncoding(" =[]\n").replace('\n', ' ').constData();
}

class PlotSettingsRead : public PlotWindowTest, public testing::WithParamInterface<TSettingsCase> {};

TEST_P(PlotSettingsRead, GivesTheValuesOrTheDefaults)
{
    Start("ASCII", GetParam().Section);
    // The settings are read without opening the plot, so no window has changed them before the
    // checks.
    const TPlotOptions Options = Form->LoadPlotSettings();
    EXPECT_EQ(Options.Geometry, GetParam().Geometry);
    EXPECT_EQ(Options.LabelledOnly, GetParam().LabelledOnly);
    EXPECT_EQ(Options.Prefix, QString::fromUtf8(GetParam().Prefix));
    EXPECT_EQ(Options.Samples, GetParam().Samples);
    EXPECT_EQ(Options.OwnScale, GetParam().OwnScale);
    EXPECT_EQ(Options.Axis, GetParam().Axis);
    EXPECT_EQ(Options.YFrom, QString::fromUtf8(GetParam().YFrom));
    EXPECT_EQ(Options.YTo, QString::fromUtf8(GetParam().YTo));
}

// No section gives every default. The full one shows that empty names in the OsobnaSkala list are
// dropped: four parts, three names. In the third, one unreadable number discards the whole
// geometry, although the other three are fine, and a negative sample count and an unknown axis
// fall back to their defaults. The last does the same for a width of 0 and a count that is a word.
INSTANTIATE_TEST_SUITE_P(
    Sections, PlotSettingsRead,
    testing::Values(
        TSettingsCase{"", QRect(), false, "", TSampleStore::DefaultBound, {}, TAxis::Time, "", ""},
        TSettingsCase{"[Wykres]\nLewo=10\nG\xf3ra=20\nSzeroko\x9c\xe6=300\nWysoko\x9c\xe6=200\n"
                      "TylkoZEtykiet\xb9=1\nPocz\xb9tekWiersza=>\xb3\nPr\xf3\x62ki=5000\n"
                      "OsobnaSkala=temp,\xbf\x61r,,3\nO\x9cX=1\nO\x9cYOd=-1,5\nO\x9cYDo=2e3\n",
                      QRect(10, 20, 300, 200), true, ">ł", 5000, {"temp", "żar", "3"}, TAxis::Number, "-1,5",
                      "2e3"},
        TSettingsCase{"[Wykres]\nLewo=10\nG\xf3ra=20\nSzeroko\x9c\xe6=abc\nWysoko\x9c\xe6=200\n"
                      "Pr\xf3\x62ki=-5\nO\x9cX=7\n",
                      QRect(), false, "", TSampleStore::DefaultBound, {}, TAxis::Time, "", ""},
        TSettingsCase{"[Wykres]\nLewo=1\nG\xf3ra=1\nSzeroko\x9c\xe6=0\nWysoko\x9c\xe6=10\nPr\xf3\x62ki=dużo\n",
                      QRect(), false, "", TSampleStore::DefaultBound, {}, TAxis::Time, "", ""}));

TEST_F(PlotWindowTest, OptionsAreWrittenOnChangeAndOnCloseAndReadAtTheNextOpening)
{
    Start("ASCII", "[Wykres]\nPr\xf3\x62ki=4096\n");
    TPlotWindow& Plot = OpenPlot();
    EXPECT_EQ(Plot.Model().Store().Bound(), 4096);
    Plot.cbLabelledOnly->setChecked(true);
    // The check box is saved at once, while the window is still open. The prefix and the geometry
    // are looked at only after close().
    EXPECT_TRUE(FileBytes(SettingsIn(Folder)).contains("TylkoZEtykiet\xb9=1"));
    Plot.edPrefix->setText(QStringLiteral(">"));
    Plot.setGeometry(50, 60, 640, 400);
    Plot.close();
    TPlotOptions Read = Form->LoadPlotSettings();
    EXPECT_EQ(Read.Geometry, Plot.geometry());
    EXPECT_EQ(Read.Prefix, QStringLiteral(">"));
    EXPECT_TRUE(Read.LabelledOnly);
    EXPECT_EQ(Read.Samples, 4096);
    // A copy that found another running writes nothing.
    OtherInstanceRunning = 1;
    // The bytes are compared whole, so rewriting the file with any difference would be noticed,
    // whether on the change or on closing.
    const QByteArray Before = FileBytes(SettingsIn(Folder));
    OpenPlot();
    Plot.cbLabelledOnly->setChecked(false);
    Plot.close();
    EXPECT_EQ(FileBytes(SettingsIn(Folder)), Before);
}

TEST_F(PlotWindowTest, OwnScaleGivesASeriesItsAxisAndIsKeptByName)
{
    Start();
    TPlotWindow& Plot = OpenPlot();
    Send("a:1000 b:1\na:2000 b:2\n");
    ASSERT_TRUE(LegendBecomes({QStringLiteral("a: 2000"), QStringLiteral("b: 2")}));
    // Both on the shared axis: b's values are a flat line at its bottom.
    EXPECT_GE(Plot.View->Range(1).second, 2000);
    // Ticking the box in the legend takes series 0 off the shared axis, and b is left alone on it.
    Plot.Legend->topLevelItem(0)->setCheckState(TPlotLegend::OwnScaleColumn, Qt::Checked);
    EXPECT_EQ(Plot.View->OwnScale(), std::vector<int>{0});
    const auto [OwnLow, OwnHigh] = Plot.View->Range(0);
    EXPECT_LE(OwnLow, 1000);
    EXPECT_GE(OwnHigh, 2000);
    const auto [Low, High] = Plot.View->Range(1);
    EXPECT_LE(Low, 1);
    EXPECT_GE(High, 2);
    // While a shared the axis, its top was at least 2000. Below 3 it now fits b's values 1 and 2
    // alone.
    EXPECT_LT(High, 3);
    // Stored by name and not by number, since numbers depend on which series arrives first.
    EXPECT_TRUE(FileBytes(SettingsIn(Folder)).contains("OsobnaSkala=a\n"));
    // After a clearing the series comes back second: its axis follows its name.
    Plot.actClear->trigger();
    // No series exists after clearing, so no number can be listed, but the name a is still
    // remembered.
    EXPECT_TRUE(Plot.View->OwnScale().empty());
    Send("b:5 a:7\n");
    ASSERT_TRUE(LegendBecomes({QStringLiteral("b: 5"), QStringLiteral("a: 7")}));
    // b came first this time and took number 0, so a has its own axis under number 1.
    EXPECT_EQ(Plot.View->OwnScale(), std::vector<int>{1});
    EXPECT_EQ(Plot.Legend->topLevelItem(1)->checkState(TPlotLegend::OwnScaleColumn), Qt::Checked);
    Plot.Legend->topLevelItem(1)->setCheckState(TPlotLegend::OwnScaleColumn, Qt::Unchecked);
    EXPECT_TRUE(Plot.View->OwnScale().empty());
    // Unticking also removes the name from the settings, not just from the view.
    EXPECT_TRUE(Form->LoadPlotSettings().OwnScale.isEmpty());
}

// Handed out by the tests' clock, so that samples get a time known in advance.
constexpr qint64 OneTime = 1700000000000;

TEST_F(PlotWindowTest, AClickedPointSelectsItsLineAmongThousandsSharingOneTime)
{
    // Has to be set before Start, which copies it. With every sample at the same time, a row
    // cannot be found by time alone.
    Clock = [] { return OneTime; };
    Start();
    TPlotWindow& Plot = OpenPlot();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Plot));
    SendSpike(3000, 1234);
    ASSERT_TRUE(WaitUntil([&] { return Samples() == 3000; }, 20000)) << Samples();
    // A count of 3000 means the samples are stored, the legend shows they have reached the window
    // as well.
    ASSERT_TRUE(LegendBecomes({QStringLiteral("v: 0")}));
    const TSeries& Series = Plot.Model().Store().Series(0);
    // Proves that the clock was used for the first and the last sample, which the case depends on.
    ASSERT_EQ(Series.At(0).Time, OneTime);
    ASSERT_EQ(Series.At(2999).Time, OneTime);
    // PointOf has to answer for the same picture the click will hit, so the window is brought up
    // to date first.
    Plot.Frame();
    Click(Plot.View->PointOf(0, 1234));
    TScreenText& Memo = *Form->Memo1;
    EXPECT_EQ(Memo.Model().SelectedText(), QStringLiteral("v:100 id1234"));
    // The selection start counts characters through the whole text, each row taking RowWidth plus
    // one. With a width of 80, offset 405 gives 405 / 81 = row 5.
    const int Row = int(Memo.Model().SelStart() / (Memo.RowWidth() + 1));
    EXPECT_TRUE(WaitUntil([&] { return Memo.viewport()->rect().contains(Memo.CellRect(Row, 0).center()); }, 20000));
    // By sample number too, on a sample of no spike.
    Plot.cbAxis->setCurrentIndex(1);
    // Following is switched off first, since a live view would go back to the newest samples
    // instead of holding the range shown next.
    Plot.View->SetLive(false);
    Plot.View->Show(2000, 2100);
    Click(Plot.View->PointOf(0, 2050));
    // The neighbouring rows all have v 0 too, so only the id shows that exactly sample 2050 was
    // found.
    EXPECT_EQ(Memo.Model().SelectedText(), QStringLiteral("v:0 id2050"));
}

struct TLostRowCase {
    const char* Name;
    const char* Mode;
    // What happens to the rows after the lines came.
    std::function<void(TTermForm&)> Then;
    // Rows the screen keeps, 0 for its default.
    int Capacity;
};

void PrintTo(const TLostRowCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

// The samples outlive the rows they came from, so a click may point to a line that the screen does
// not have.
class PlotLostRow : public PlotWindowTest, public testing::WithParamInterface<TLostRowCase> {};

TEST_P(PlotLostRow, AClickSaysSoInTheStatusBar)
{
    Start(GetParam().Mode);
    // Set before the lines are sent, so that the screen drops rows as they arrive.
    if (GetParam().Capacity > 0)
        Form->Memo1->Model().SetCapacity(GetParam().Capacity);
    TPlotWindow& Plot = OpenPlot();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Plot));
    SendSpike(3000, 1234);
    ASSERT_TRUE(WaitUntil([&] { return Samples() == 3000; }, 20000)) << Samples();
    // Empty for the cases that need no extra step, and calling an empty std::function would throw.
    if (GetParam().Then)
        GetParam().Then(*Form);
    Plot.actPause->trigger();
    // Paused first, so this range stays. Ten more on each side keep the first and last samples off
    // the edges.
    Plot.View->Show(Plot.Model().Store().Series(0).At(0).Time - 10, Plot.Model().Store().Series(0).At(2999).Time + 10);
    Click(Plot.View->PointOf(0, 1234));
    EXPECT_TRUE(Form->sbStatus->currentMessage().startsWith(QStringLiteral("Wiersza tej próbki nie ma na ekranie")))
        << Form->sbStatus->currentMessage().toStdString();
    // A failed search must not leave some other row selected.
    EXPECT_EQ(Form->Memo1->Model().SelLength(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlotLostRow,
    testing::Values(TLostRowCase{"Fast", "FAST", {}, 0},
                    TLostRowCase{"Cleared", "ASCII", [](TTermForm& Form) { Form.Czyekran1->trigger(); }, 0},
                    TLostRowCase{"Dropped", "ASCII", {}, 64}));

TEST_F(PlotWindowTest, TheFindBarsMatchIsMarkedOnTheTimeAxis)
{
    // Atomic, so the clock may be read on another thread while the test sets it. Being static it
    // keeps its value between runs, hence the assignment that follows.
    static std::atomic<qint64> Now{OneTime};
    Now = OneTime;
    Clock = [] { return Now.load(); };
    Start();
    TPlotWindow& Plot = OpenPlot();
    Send("1\r\n2\r\n");
    ASSERT_TRUE(LegendBecomes({QStringLiteral("1: 2")}));
    // Moved on only after the legend has shown the first two lines, so those keep the earlier time
    // and the next line gets the later one.
    Now = OneTime + 1500;
    Send("needle 3\r\n");
    ASSERT_TRUE(LegendBecomes({QStringLiteral("1: 3")}));
    EXPECT_FALSE(Plot.View->MarkShown());
    Form->mnuFind->trigger();
    QTest::keyClicks(Form->FindBar->Field(), QStringLiteral("needle"));
    EXPECT_TRUE(Plot.View->MarkShown());
    // The mark stands at the time of the row that matched, 1500 after the first two.
    EXPECT_EQ(Plot.View->Mark(), OneTime + 1500);
    // "needles" matches nothing, so the mark goes, and taking the letter back finds the row again.
    QTest::keyClicks(Form->FindBar->Field(), QStringLiteral("s"));
    EXPECT_FALSE(Plot.View->MarkShown());
    QTest::keyClick(Form->FindBar->Field(), Qt::Key_Backspace);
    EXPECT_TRUE(Plot.View->MarkShown());
    // Leaving the find bar removes the mark although the text still matches.
    QTest::keyClick(Form->FindBar->Field(), Qt::Key_Escape);
    EXPECT_FALSE(Plot.View->MarkShown());
}

TEST_F(PlotWindowTest, XAxisCanCountSamplesAndIsKept)
{
    Start();
    TPlotWindow& Plot = OpenPlot();
    Send("5\n6\n7\n");
    ASSERT_TRUE(LegendBecomes({QStringLiteral("1: 7")}));
    // Paused so that the change of axis has something to undo: a time range would make no sense
    // for sample numbers.
    Plot.actPause->trigger();
    Plot.cbAxis->setCurrentIndex(1);
    EXPECT_EQ(Plot.View->Axis(), TAxis::Number);
    // A change of axis follows the newest samples again, now by their numbers.
    EXPECT_TRUE(Plot.View->Live());
    EXPECT_FALSE(Plot.actPause->isChecked());
    EXPECT_LE(Plot.View->From(), 0);
    // Three samples have the numbers 0, 1 and 2, so a view from 0 or less to 3 or more holds them
    // all.
    EXPECT_GE(Plot.View->To(), 3);
    EXPECT_GT(Plot.View->PointsDrawn(), 0);
    Plot.close();
    EXPECT_EQ(Form->LoadPlotSettings().Axis, TAxis::Number);
    OpenPlot();
    Plot.cbAxis->setCurrentIndex(0);
    EXPECT_EQ(Plot.View->Axis(), TAxis::Time);
    // Tells times from sample numbers: times are milliseconds since 1970, above 1e12, while the
    // numbers here end at 2.
    EXPECT_GT(Plot.View->From(), 1e12);
    EXPECT_GT(Plot.View->PointsDrawn(), 0);
}

struct TRangeCase {
    const char* From;
    const char* To;
    // Fixed: the range is [Low, High]; else it spans the values.
    bool Fixed;
    // Low and High are compared only when Fixed is set, the other cases leave them 0.
    double Low;
    double High;
};

// The quotes make leading blanks and empty fields visible in the test's output.
void PrintTo(const TRangeCase& Case, std::ostream* Out)
{
    *Out << '"' << Case.From << "\" \"" << Case.To << '"';
}

class PlotYRange : public PlotWindowTest, public testing::WithParamInterface<TRangeCase> {};

TEST_P(PlotYRange, IsFixedOnlyByTwoNumbersInOrder)
{
    Start();
    TPlotWindow& Plot = OpenPlot();
    // Both values lie outside 0 to 100, so a fixed range cannot be mistaken for one that spans the
    // values.
    Send("500\n-20\n");
    ASSERT_TRUE(LegendBecomes({QStringLiteral("1: -20")}));
    Plot.edYFrom->setText(QString::fromUtf8(GetParam().From));
    Plot.edYTo->setText(QString::fromUtf8(GetParam().To));
    const auto [Low, High] = Plot.View->Range(0);
    if (GetParam().Fixed) {
        EXPECT_EQ(Low, GetParam().Low);
        EXPECT_EQ(High, GetParam().High);
    } else {
        // Without a fixed range only the span is required, as the view may leave a margin around
        // the values.
        EXPECT_LE(Low, -20);
        EXPECT_GE(High, 500);
    }
    Plot.close();
    // The settings file keeps values without the blanks around them.
    const TPlotOptions Kept = Form->LoadPlotSettings();
    // The text is kept even when it gives no range: "dużo" is stored as typed, and " -1,5" loses
    // its blank.
    EXPECT_EQ(Kept.YFrom, QString::fromUtf8(GetParam().From).trimmed());
    EXPECT_EQ(Kept.YTo, QString::fromUtf8(GetParam().To).trimmed());
}

// Two cases are fixed, the second with a blank and a decimal comma. The others fall back to the
// values: an empty field, limits in the wrong order, equal limits that would leave no height, a
// word, and 1e999, which is too large for a double.
INSTANTIATE_TEST_SUITE_P(Fields, PlotYRange,
                         testing::Values(TRangeCase{"0", "100", true, 0, 100},
                                         TRangeCase{" -1,5", "2.5e1", true, -1.5, 25},
                                         TRangeCase{"", "100", false, 0, 0},
                                         TRangeCase{"5", "1", false, 0, 0},
                                         TRangeCase{"7", "7", false, 0, 0},
                                         TRangeCase{"0", "dużo", false, 0, 0},
                                         TRangeCase{"0", "1e999", false, 0, 0}));

} // namespace
