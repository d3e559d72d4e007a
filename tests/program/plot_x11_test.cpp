// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The plot window of the whole program as its users meet it: the real binary on an Xvfb of the
// test's own, lines sent on a pty at the far end of the line, the legend read through AT-SPI as a
// screen reader reads it (a session bus of the test's own with the accessibility bus on it), the
// mouse driven with xdotool and the CSV export chosen in its real file dialog.
#include "plot/SeriesColour.h"
#include "support/CannotRun.h"
#include "support/ProgramOnX.h"
#include "support/TestSupport.h"
#include "support/XServer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int DeadlineMs = 30000;

class PlotOnX : public testing::Test {
protected:
    void SetUp() override
    {
        QString Why;
        if (!X.Start(Why))
            CANNOT_RUN(Why.toStdString());
        ASSERT_TRUE(X.Connect(Why)) << Why.toStdString();
        ASSERT_TRUE(Folder.isValid());
        // A copy of the program of its own: the settings file lives beside the program.
        Program = CopyProgram(QStringLiteral(VARKOLEN_PROGRAM), Folder.path());
        ASSERT_FALSE(Program.isEmpty());
        const QString Runtime = Folder.filePath(QStringLiteral("runtime"));
        ASSERT_EQ(mkdir(QFile::encodeName(Runtime).constData(), 0700), 0);
        Env = ProgramEnvironment(X, Runtime, Folder.filePath(QStringLiteral("config")));
        const TAccessibilityBus::TStarted Started = Bus.Start(Why);
        if (Started == TAccessibilityBus::CannotRun)
            CANNOT_RUN(Why.toStdString());
        ASSERT_EQ(Started, TAccessibilityBus::Started) << Why.toStdString();
        for (auto It = Bus.Variables().cbegin(); It != Bus.Variables().cend(); ++It)
            Env.insert(It.key(), It.value());
    }
    void TearDown() override
    {
        if (Run && Run->state() == QProcess::Running) {
            for (quint64 Window : X.Windows(Run->processId())) {
                const QImage Picture = X.Grab(Window);
                const QString Name = QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name());
                if (!Picture.isNull() && QDir().mkpath(QStringLiteral(VARKOLEN_ARTIFACTS)))
                    Picture.save(QStringLiteral(VARKOLEN_ARTIFACTS "/%1-%2.png").arg(Name).arg(Window));
            }
        }
        // The copy is stopped by its own process id.
        if (Run && Run->state() != QProcess::NotRunning) {
            Run->kill();
            Run->waitForFinished(DeadlineMs);
        }
    }

    // Starts the program with Com1 bound to Pty, opens the port with Alt+O and the plot window
    // with Ctrl+Shift+W.
    void StartWithPlot(const TPty& Pty)
    {
        QFile Ini(Folder.filePath(QStringLiteral("varkolen.ini")));
        ASSERT_TRUE(Ini.open(QIODevice::WriteOnly));
        Ini.write("[Porty]\nCom1=" + QFile::encodeName(Pty.SlavePath()) + "\n");
        Ini.close();
        Run = std::make_unique<QProcess>();
        Run->setProcessEnvironment(Env);
        Run->setProcessChannelMode(QProcess::ForwardedChannels);
        EndsWithTest(*Run);
        Run->start(Program, {});
        ASSERT_TRUE(Run->waitForStarted(DeadlineMs));
        QList<quint64> Found;
        ASSERT_TRUE(WaitFor([&] { return !(Found = X.Windows(Run->processId(), QStringLiteral("^Varkolen$"))).isEmpty(); }))
            << "the main window did not show";
        Main = Found.first();
        ASSERT_TRUE(X.Keys(Main, {QStringLiteral("alt+o")}));
        ASSERT_TRUE(WaitFor([&] { return PortHeld(Pty.SlavePath()); })) << "Alt+O did not open the port";
        ASSERT_TRUE(X.Keys(Main, {QStringLiteral("ctrl+shift+w")}));
        ASSERT_TRUE(WaitFor([&] { return !(Found = X.Windows(Run->processId(), QStringLiteral("^Wykres$"))).isEmpty(); }))
            << "Ctrl+Shift+W did not show the plot window";
        Plot = Found.first();
    }

    // Starts the probe that reads or drives the program's windows through AT-SPI.
    void StartProbe(QProcess& Probe, const QStringList& What)
    {
        Probe.setProcessEnvironment(Env);
        EndsWithTest(Probe);
        Probe.start(QStringLiteral("/usr/bin/python3"),
                    QStringList{QStringLiteral(VARKOLEN_SOURCE_DIR "/tests/scripts/atspi_plot_probe.py"),
                                QString::number(Run->processId())} + What);
    }
    QJsonObject Probe(const QStringList& What)
    {
        QProcess Probe;
        StartProbe(Probe, What);
        if (!Probe.waitForFinished(DeadlineMs))
            return {{QStringLiteral("error"), QStringLiteral("the probe did not end")}};
        const QByteArray Out = Probe.readAllStandardOutput();
        QJsonObject Found = QJsonDocument::fromJson(Out).object();
        if (Probe.exitCode() != 0)
            Found.insert(QStringLiteral("stderr"), QString::fromUtf8(Out + Probe.readAllStandardError()));
        return Found;
    }
    // The legend's entries, each entry's cells' names.
    QList<QStringList> Legend(QJsonObject* Whole = nullptr)
    {
        const QJsonObject Found = Probe({QStringLiteral("legend")});
        if (Whole)
            *Whole = Found;
        QList<QStringList> Entries;
        for (const QJsonValue& Entry : Found.value(QStringLiteral("entries")).toArray()) {
            QStringList Names;
            for (const QJsonValue& Cell : Entry.toArray())
                Names << Cell.toObject().value(QStringLiteral("name")).toString();
            Entries << Names;
        }
        return Entries;
    }

    TXServer X;
    QTemporaryDir Folder;
    QString Program;
    QProcessEnvironment Env;
    TAccessibilityBus Bus;
    std::unique_ptr<QProcess> Run;
    quint64 Main = 0;
    quint64 Plot = 0;
};

TEST_F(PlotOnX, ReceivedLinesBecomeSeriesThatAScreenReaderFindsInTheLegend)
{
    TPty Pty;
    ASSERT_NO_FATAL_FAILURE(StartWithPlot(Pty));
    Pty.Send("boot v1.2 ready\r\ntemp:21.5 hum:40\r\ntemp: 22 hum=41.5 vbat:3.3\r\n");
    QJsonObject Found;
    const QList<QStringList> Expected{{QStringLiteral("temp: 22"), QStringLiteral("Osobna skala: temp")},
                                      {QStringLiteral("hum: 41.5"), QStringLiteral("Osobna skala: hum")},
                                      {QStringLiteral("vbat: 3.3"), QStringLiteral("Osobna skala: vbat")}};
    EXPECT_TRUE(WaitFor([&] { return Legend(&Found) == Expected; }))
        << QJsonDocument(Found).toJson().toStdString();
    // Each entry's check boxes are told: the curve shown, no scale of its own.
    for (const QJsonValue& Entry : Found.value(QStringLiteral("entries")).toArray()) {
        const QJsonArray Cells = Entry.toArray();
        ASSERT_EQ(Cells.size(), 2);
        EXPECT_TRUE(Cells[0].toObject().value(QStringLiteral("checked")).toBool()) << QJsonDocument(Found).toJson().toStdString();
        EXPECT_FALSE(Cells[1].toObject().value(QStringLiteral("checked")).toBool()) << QJsonDocument(Found).toJson().toStdString();
    }
    // A newer line's values replace the last ones told.
    Pty.Send("temp:-4.25 hum:0\r\n");
    EXPECT_TRUE(WaitFor([&] {
        const QList<QStringList> Entries = Legend(&Found);
        return Entries.size() == 3 && Entries[0][0] == QStringLiteral("temp: -4.25") &&
               Entries[1][0] == QStringLiteral("hum: 0") && Entries[2][0] == QStringLiteral("vbat: 3.3");
    })) << QJsonDocument(Found).toJson().toStdString();
}

// A spike in a burst of lines that arrive together: the burst's samples share one read's time (one
// pixel column of the plot), so only the line's position in the received stream tells its row.
TEST_F(PlotOnX, AClickOnASpikeSelectsTheRowOfItsLineAmongThousandsOfTheSameTime)
{
    TPty Pty;
    ASSERT_NO_FATAL_FAILURE(StartWithPlot(Pty));
    constexpr int Lines = 1500;
    const int SpikeAt[] = {1000, 7, 1499};
    QByteArray Before;
    for (int Burst = 0; Burst < 3; ++Burst) {
        QByteArray Block;
        for (int Line = 0; Line < Lines; ++Line)
            Block += Line == SpikeAt[Burst] ? QByteArray::number((Burst + 1) * 100) + "\r\n" : QByteArrayLiteral("0\r\n");
        // The burst ends in a value of its own, so the legend tells when it has been taken.
        Block += QByteArray::number(-(Burst + 1)) + "\r\n";
        Pty.Send(Block);
        const QString Last = QStringLiteral("1: %1").arg(-(Burst + 1));
        ASSERT_TRUE(WaitFor([&] {
            const QList<QStringList> Entries = Legend();
            return !Entries.isEmpty() && Entries[0][0] == Last;
        })) << "burst " << Burst << " was not plotted";
        // Apart in time from the next burst by a few pixel columns at least.
        QThread::msleep(400);
    }

    // Where the curve's colour runs down a column for long from its topmost pixel there, a burst's
    // column reaches up to its spike (a legend's swatch or a join between bursts is short).
    const QColor Colour = SeriesColour(0);
    struct TPeak {
        int X;
        int Y;
    };
    std::vector<TPeak> Peaks;
    ASSERT_TRUE(WaitFor([&] {
        const QImage Picture = X.Grab(Plot);
        Peaks.clear();
        for (int Px = 0; Px < Picture.width(); ++Px) {
            int Top = 0;
            while (Top < Picture.height() && QColor(Picture.pixel(Px, Top)) != Colour)
                ++Top;
            int Bottom = Top;
            while (Bottom < Picture.height() && QColor(Picture.pixel(Px, Bottom)) == Colour)
                ++Bottom;
            if (Bottom - Top < 30)
                continue;
            if (!Peaks.empty() && Peaks.back().X >= Px - 2) {
                if (Top < Peaks.back().Y)
                    Peaks.back() = TPeak{Px, Top};
                continue;
            }
            Peaks.push_back(TPeak{Px, Top});
        }
        return Peaks.size() == 3;
    })) << "the three spikes were not drawn apart: " << Peaks.size() << " found";
    // Spikes of 100, 200 and 300: each one higher than the one before.
    EXPECT_GT(Peaks[0].Y, Peaks[1].Y);
    EXPECT_GT(Peaks[1].Y, Peaks[2].Y);

    for (int Burst = 0; Burst < 3; ++Burst) {
        // The main window came to the front with the row shown: the plot is brought back over it.
        ASSERT_TRUE(X.Xdo({QStringLiteral("windowraise"), QString::number(Plot)}));
        ASSERT_TRUE(X.Xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(Plot),
                           QString::number(Peaks[size_t(Burst)].X), QString::number(Peaks[size_t(Burst)].Y),
                           QStringLiteral("click"), QStringLiteral("1")}));
        // Every line is a row of its own on the screen, the first received on the first row.
        const int Row = Burst * (Lines + 1) + SpikeAt[Burst];
        const QString Text = QString::number((Burst + 1) * 100);
        QJsonObject Found;
        EXPECT_TRUE(WaitFor([&] {
            Found = Probe({QStringLiteral("selection")});
            const QJsonArray Selections = Found.value(QStringLiteral("selections")).toArray();
            return Selections.size() == 1 && Selections[0].toObject().value(QStringLiteral("row")).toInt() == Row &&
                   Selections[0].toObject().value(QStringLiteral("text")).toString().trimmed() == Text;
        })) << "burst " << Burst << ", expected row " << Row << ": "
            << QJsonDocument(Found).toJson().toStdString();
    }
}

// The values of a line "a:... b:..." as the test wrote them.
struct TSent {
    QByteArray A;
    QByteArray B;
};

// The text of a value as the CSV has it, read back: "nan", or a double.
bool SameValue(const QByteArray& Csv, const QByteArray& Sent)
{
    if (Sent == "nan")
        return Csv == "nan";
    char* End = nullptr;
    const double Written = std::strtod(Csv.constData(), &End);
    const double Meant = std::strtod(Sent.constData(), nullptr);
    // Bit for bit: a negative zero stays one.
    return !Csv.isEmpty() && *End == '\0' && std::memcmp(&Written, &Meant, sizeof Written) == 0;
}

TEST_F(PlotOnX, ZapiszCsvWritesEverySampleAsItWasReceived)
{
    TPty Pty;
    ASSERT_NO_FATAL_FAILURE(StartWithPlot(Pty));
    // Values with all the digits a double holds, tiny and huge, negative, and gaps.
    std::mt19937_64 Random(27);
    std::vector<TSent> Sent;
    QByteArray Stream;
    const qint64 From = QDateTime::currentMSecsSinceEpoch();
    for (int I = 0; I < 2000; ++I) {
        char A[40];
        char B[40];
        std::snprintf(A, sizeof A, "%.17g", std::ldexp(double(Random() >> 11), int(Random() % 200) - 150) * (I % 3 ? 1 : -1));
        std::snprintf(B, sizeof B, "%.*g", int(Random() % 17) + 1, double(int64_t(Random() % 2000001) - 1000000) / 1000);
        Sent.push_back({QByteArray(A), I % 97 == 5 ? QByteArrayLiteral("nan") : QByteArray(B)});
        Stream += "a:" + Sent.back().A + " b:" + Sent.back().B + "\r\n";
    }
    Pty.Send(Stream);
    const QString Last = QStringLiteral("b: %1").arg(QString::fromLatin1(Sent.back().B));
    ASSERT_TRUE(WaitFor([&] {
        const QList<QStringList> Entries = Legend();
        return Entries.size() == 2 && Entries[1][0].startsWith(QStringLiteral("b: ")) &&
               std::strtod(Entries[1][0].mid(3).toLatin1().constData(), nullptr) ==
                   std::strtod(Sent.back().B.constData(), nullptr);
    })) << "the last line was not plotted";
    const qint64 To = QDateTime::currentMSecsSinceEpoch();

    // "Zapisz CSV...": the press is answered once the dialog has gone, so the probe runs meanwhile.
    QProcess Press;
    StartProbe(Press, {QStringLiteral("press"), QStringLiteral("Zapisz CSV")});
    quint64 Dialog = 0;
    ASSERT_TRUE(WaitFor([&] {
        for (quint64 W : X.Windows(Run->processId()))
            if (W != Main && W != Plot)
                Dialog = W;
        return Dialog != 0 || Press.state() == QProcess::NotRunning && Press.exitCode() != 0;
    })) << "the file dialog did not show";
    ASSERT_NE(Dialog, 0u) << Press.readAllStandardOutput().toStdString();
    const QString Path = Folder.filePath(QStringLiteral("próbki.csv"));
    ASSERT_TRUE(X.Keys(Dialog, {QStringLiteral("ctrl+a")}));
    ASSERT_TRUE(X.Xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), Path}));
    ASSERT_TRUE(X.Xdo({QStringLiteral("key"), QStringLiteral("Return")}));
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(Path); })) << "no file was written";
    ASSERT_TRUE(Press.waitForFinished(DeadlineMs));

    QFile Csv(Path);
    ASSERT_TRUE(Csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> Rows = Csv.readAll().split('\n');
    ASSERT_EQ(Rows.size(), qsizetype(Sent.size()) + 2) << "a header, a row per line, the last line's end";
    EXPECT_EQ(Rows[0], "czas,a,b");
    EXPECT_TRUE(Rows.back().isEmpty());
    qint64 Previous = From;
    for (size_t I = 0; I < Sent.size(); ++I) {
        const QList<QByteArray> Cells = Rows[qsizetype(I) + 1].split(',');
        ASSERT_EQ(Cells.size(), 3) << Rows[qsizetype(I) + 1].toStdString();
        const QDateTime Time = QDateTime::fromString(QString::fromLatin1(Cells[0]), Qt::ISODateWithMs);
        ASSERT_TRUE(Time.isValid()) << Cells[0].toStdString();
        EXPECT_EQ(Time.timeSpec(), Qt::UTC) << Cells[0].toStdString();
        EXPECT_GE(Time.toMSecsSinceEpoch(), Previous) << "row " << I;
        EXPECT_LE(Time.toMSecsSinceEpoch(), To) << "row " << I;
        Previous = Time.toMSecsSinceEpoch();
        EXPECT_TRUE(SameValue(Cells[1], Sent[I].A)) << "row " << I << ": " << Cells[1].toStdString() << " for " << Sent[I].A.toStdString();
        EXPECT_TRUE(SameValue(Cells[2], Sent[I].B)) << "row " << I << ": " << Cells[2].toStdString() << " for " << Sent[I].B.toStdString();
    }
}

} // namespace
