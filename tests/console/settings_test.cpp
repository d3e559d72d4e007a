// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The remembered settings over a real file: what start-up reads, what the commands write.
#include "console/main.h"
#include "storage/CaptureLog.h"
#include "macros/MakroDef.h"
#include "base/FileNameBytes.h"
#include "storage/IniFile.h"
#include "base/InOutError.h"
#include "ui/MessageBoxes.h"
#include "storage/SettingsPath.h"
#include "support/SettingsFileTest.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>
#include <QSet>
#include <cerrno>
#include <csignal>
#include <functional>
#include <random>
#include <sys/wait.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace {

// Checks the remembered settings against real files: what the window and the macro editor take at
// start-up, what their saves write, and what happens when the file is odd, read-only or cut off in
// the middle of a save. The usual path is to write a file, build a window with MakeForm, which
// reads it, and then compare the window's state or the bytes on disk. Destroying a window and
// making another stands for a restart. The last tests have a fixture of their own for the place of
// the settings file; they change environment variables and the acting user, which belong to the
// whole process and must be put back.
class SettingsFile : public SettingsFileTest {
protected:
    std::unique_ptr<TTermForm> MakeForm() { return std::make_unique<TTermForm>(Services()); }
};

TEST_F(SettingsFile, NoFileGivesTheDesignValuesAndStartUpCreatesNoFile)
{
    auto Form = MakeForm();
    TComm* C = Form->Comm1;
    EXPECT_EQ(C->DeviceName(), QStringLiteral("Com1"));
    EXPECT_EQ(C->BaudRate(), br2400);
    EXPECT_EQ(C->Databits(), da8);
    EXPECT_EQ(C->Parity(), paNone);
    EXPECT_EQ(C->Stopbits(), sb10);
    EXPECT_EQ(C->ReadBufSize(), 4096);
    EXPECT_EQ(C->WriteBufSize(), 2048);
    EXPECT_EQ(Form->ModeName(), QStringLiteral("ASCII"));
    EXPECT_TRUE(Form->sbASCII->isChecked());
    EXPECT_FALSE(Form->mnuEcho->isChecked());
    EXPECT_FALSE(Form->mnuLog->isChecked());
    EXPECT_TRUE(Form->Session->LogFileName().isEmpty());
    // Start-up reads and does not write, so a run in which nothing is saved leaves no file behind.
    EXPECT_FALSE(QFile::exists(Path));
}

// Lines is the text under [Port]; the other fields are what the window must then show. Keys that a
// case leaves out are expected at their design values, so a bad value for one key must not disturb
// the others.
struct PortCase {
    const char* Lines;
    const char* Device;
    TBaudrate Rate;
    TDatabits Bits;
    TParity Parity;
    TStopbits Stop;
    int InBuffer;
    int OutBuffer;
};

class PortSection : public SettingsFile, public ::testing::WithParamInterface<PortCase> {};

// A value that is not on a key's list falls back to that key's design value: port 9 or 0 gives
// Com1, rate 12345 gives br2400, 3 or 9 data bits give da8. The rates 50 and 100 are refused while
// 110 and 256000 are taken. Parity ignores case and may be a letter or a word, so e and Even both
// give paEven. One and a half stop bits may be written with a comma or a point.
TEST_P(PortSection, ReadsByTheKeyRules)
{
    const PortCase& P = GetParam();
    WriteFile(QByteArray("[Port]\n") + P.Lines);
    auto Form = MakeForm();
    TComm* C = Form->Comm1;
    EXPECT_EQ(C->DeviceName(), QString::fromLatin1(P.Device));
    EXPECT_EQ(C->BaudRate(), P.Rate);
    EXPECT_EQ(C->Databits(), P.Bits);
    EXPECT_EQ(C->Parity(), P.Parity);
    EXPECT_EQ(C->Stopbits(), P.Stop);
    EXPECT_EQ(C->ReadBufSize(), P.InBuffer);
    EXPECT_EQ(C->WriteBufSize(), P.OutBuffer);
}

// Key names as Windows-1250 bytes: "Szybko\x9c\xe6", "Bit\xf3w", "Parzysto\x9c\xe6".
INSTANTIATE_TEST_SUITE_P(Keys, PortSection, ::testing::Values(
    PortCase{"Numer=3\n", "Com3", br2400, da8, paNone, sb10, 4096, 2048},
    PortCase{"Numer=9\n", "Com1", br2400, da8, paNone, sb10, 4096, 2048},
    PortCase{"Numer=0\n", "Com1", br2400, da8, paNone, sb10, 4096, 2048},
    PortCase{"Numer=trzy\n", "Com1", br2400, da8, paNone, sb10, 4096, 2048},
    PortCase{"Szybko\x9c\xe6=50\n", "Com1", br2400, da8, paNone, sb10, 4096, 2048},
    PortCase{"Szybko\x9c\xe6=100\n", "Com1", br2400, da8, paNone, sb10, 4096, 2048},
    PortCase{"Szybko\x9c\xe6=110\n", "Com1", br110, da8, paNone, sb10, 4096, 2048},
    PortCase{"Szybko\x9c\xe6=256000\n", "Com1", br256000, da8, paNone, sb10, 4096, 2048},
    PortCase{"Szybko\x9c\xe6=12345\n", "Com1", br2400, da8, paNone, sb10, 4096, 2048},
    PortCase{"Bit\xf3w=3\n", "Com1", br2400, da8, paNone, sb10, 4096, 2048},
    PortCase{"Bit\xf3w=9\n", "Com1", br2400, da8, paNone, sb10, 4096, 2048},
    PortCase{"Bit\xf3w=7\n", "Com1", br2400, da7, paNone, sb10, 4096, 2048},
    PortCase{"Parzysto\x9c\xe6=E\n", "Com1", br2400, da8, paEven, sb10, 4096, 2048},
    PortCase{"Parzysto\x9c\xe6=e\n", "Com1", br2400, da8, paEven, sb10, 4096, 2048},
    PortCase{"Parzysto\x9c\xe6=Even\n", "Com1", br2400, da8, paEven, sb10, 4096, 2048},
    PortCase{"Parzysto\x9c\xe6=even\n", "Com1", br2400, da8, paEven, sb10, 4096, 2048},
    PortCase{"Parzysto\x9c\xe6=x\n", "Com1", br2400, da8, paNone, sb10, 4096, 2048},
    PortCase{"Parzysto\x9c\xe6=\n", "Com1", br2400, da8, paNone, sb10, 4096, 2048},
    PortCase{"Parzysto\x9c\xe6=m\n", "Com1", br2400, da8, paMark, sb10, 4096, 2048},
    PortCase{"Stop=1,5\n", "Com1", br2400, da8, paNone, sb15, 4096, 2048},
    PortCase{"Stop=1.5\n", "Com1", br2400, da8, paNone, sb15, 4096, 2048},
    PortCase{"Stop=2\n", "Com1", br2400, da8, paNone, sb20, 4096, 2048},
    PortCase{"Stop=3\n", "Com1", br2400, da8, paNone, sb10, 4096, 2048},
    PortCase{"BuforWe=8192\nBuforWy=512\n", "Com1", br2400, da8, paNone, sb10, 8192, 512},
    // Sizes no dialog can produce are not taken.
    PortCase{"BuforWe=0\nBuforWy=-5\n", "Com1", br2400, da8, paNone, sb10, 4096, 2048},
    PortCase{"BuforWe=2000000000\nBuforWy=x\n", "Com1", br2400, da8, paNone, sb10, 4096, 2048}));

// Lines is the text under [Opcje]; an empty Log means that no log file is expected and that its
// menu item is off.
struct OptionsCase {
    const char* Lines;
    const char* Mode;
    bool Echo;
    const char* Log;
};

class OptionsSection : public SettingsFile, public ::testing::WithParamInterface<OptionsCase> {};

TEST_P(OptionsSection, ReadsModeEchoAndLog)
{
    const OptionsCase& P = GetParam();
    WriteFile(QByteArray("[Opcje]\n") + P.Lines);
    auto Form = MakeForm();
    const QString Mode = QString::fromLatin1(P.Mode);
    EXPECT_EQ(Form->ModeName(), Mode);
    // Exactly one of the three mode buttons may be down, so the two others are checked as well as
    // the chosen one.
    EXPECT_EQ(Form->sbASCII->isChecked(), Mode == QStringLiteral("ASCII"));
    EXPECT_EQ(Form->sbHEX->isChecked(), Mode == QStringLiteral("HEX"));
    EXPECT_EQ(Form->sbFAST->isChecked(), Mode == QStringLiteral("FAST"));
    // Echo is read as a number, and one other than zero turns it on: 7 works like 1, while the
    // word tak counts as zero. The menu item and the button must agree.
    EXPECT_EQ(Form->mnuEcho->isChecked(), P.Echo);
    EXPECT_EQ(Form->sbEcho->isChecked(), P.Echo);
    EXPECT_EQ(Form->Session->LogFileName(), QString::fromUtf8(P.Log));
    // There is no separate key for logging: a log name in the file switches it on, and an empty
    // one leaves it off.
    EXPECT_EQ(Form->mnuLog->isChecked(), *P.Log != 0);
}

// Mode names are matched without regard to case, so hEx gives HEX; an unknown or empty name gives
// ASCII.
INSTANTIATE_TEST_SUITE_P(Keys, OptionsSection, ::testing::Values(
    OptionsCase{"Varkolen=hEx\n", "HEX", false, ""},
    OptionsCase{"Varkolen=fast\n", "FAST", false, ""},
    OptionsCase{"Varkolen=ascii\n", "ASCII", false, ""},
    OptionsCase{"Varkolen=tekst\n", "ASCII", false, ""},
    OptionsCase{"Varkolen=\n", "ASCII", false, ""},
    OptionsCase{"Echo=1\n", "ASCII", true, ""},
    OptionsCase{"Echo=0\n", "ASCII", false, ""},
    OptionsCase{"Echo=7\n", "ASCII", true, ""},
    OptionsCase{"Echo=tak\n", "ASCII", false, ""},
    OptionsCase{"Log=/tmp/przechwyt.log\n", "ASCII", false, "/tmp/przechwyt.log"},
    OptionsCase{"Log=\n", "ASCII", false, ""}));

TEST_F(SettingsFile, AFileWrittenTheWindowsWayReadsRight)
{
    // Has CR LF line ends, spaces around names and values, and sections and keys in another case.
    // SZYBKO\x9c\xc6 mixes a small ś with a capital Ć, so the comparison of keys must ignore case
    // beyond ASCII letters too.
    WriteFile("[port]\r\n Numer = 2 \r\nSZYBKO\x9c\xc6 = 19200\r\nBit\xf3w=5\r\nParzysto\x9c\xe6 = o\r\n"
              "Stop = 1,5\r\n\r\n[OPCJE]\r\nVarkolen = HEX\r\nEcho = 1\r\n");
    auto Form = MakeForm();
    EXPECT_EQ(Form->PortDescription(Form->Comm1), QStringLiteral("Com2:19200:5:o:1,5"));
    EXPECT_EQ(Form->ModeName(), QStringLiteral("HEX"));
    EXPECT_TRUE(Form->mnuEcho->isChecked());
}

TEST_F(SettingsFile, SavedPortSettingsHoldTheChosenValues)
{
    auto Form = MakeForm();
    TComm* C = Form->Comm1;
    C->SetDeviceName(QStringLiteral("Com3"));
    C->SetBaudRate(br9600);
    C->SetDatabits(da7);
    C->SetParity(paEven);
    C->SetStopbits(sb20);
    C->SetFlowControl(fcCTS);
    Form->SavePortSettings();

    TIniFile Ini(Path);
    // The default of -1 is no valid value for these keys, so a key that was not written shows up
    // as a failure and not as a lucky match.
    EXPECT_EQ(Ini.ReadInteger("Port", "Numer", -1), 3);
    EXPECT_EQ(Ini.ReadInteger("Port", QStringLiteral("Szybkość"), -1), 9600);
    EXPECT_EQ(Ini.ReadInteger("Port", QStringLiteral("Bitów"), -1), 7);
    EXPECT_EQ(Ini.ReadString("Port", QStringLiteral("Parzystość"), ""), QByteArray("e"));
    EXPECT_EQ(Ini.ReadString("Port", "Stop", ""), QByteArray("2"));
    EXPECT_EQ(Ini.ReadInteger("Port", "BuforWe", -1), 4096);
    EXPECT_EQ(Ini.ReadInteger("Port", "BuforWy", -1), 2048);
    // The lookups above pass the names as Unicode text; this checks the bytes on disk, which must
    // be Windows-1250.
    EXPECT_TRUE(ReadFile().contains("Szybko\x9c\xe6"));

    // The flow control goes beside the other keys, after them.
    EXPECT_TRUE(ReadFile().contains("\nBuforWy=2048\nPrzep\xB3yw=1\n"));

    // One and a half stop bits are written with a comma; the flow control is remembered.
    C->SetDatabits(da5);
    C->SetStopbits(sb15);
    Form->SavePortSettings();
    EXPECT_EQ(TIniFile(Path).ReadString("Port", "Stop", ""), QByteArray("1,5"));
    // The first window must be gone before the next is built, so that what the second one shows
    // can come from the file alone.
    Form.reset();
    auto Again = MakeForm();
    EXPECT_EQ(Again->Comm1->Stopbits(), sb15);
    EXPECT_EQ(Again->Comm1->FlowControl(), fcCTS);
    EXPECT_EQ(Again->Comm1->DeviceName(), QStringLiteral("Com3"));
}

// A file without the key, or with a number that is no flow control, keeps the window's default.
TEST_F(SettingsFile, TheFlowControlKeyIsTakenOnlyForAFlowControl)
{
    // The numbers 0 to 4 stand for the five flow controls in the order listed; 5, -1 and a word
    // fall back to fcNone. The first entry spells out its type so that the compiler can deduce the
    // type of the whole list.
    for (const auto& [Line, Flow] : {std::pair<QByteArray, TFlowControl>{"", fcNone},
                                     {"Przep\xB3yw=0\n", fcNone},
                                     {"Przep\xB3yw=1\n", fcCTS},
                                     {"Przep\xB3yw=2\n", fcDTR},
                                     {"Przep\xB3yw=3\n", fcSoftware},
                                     {"Przep\xB3yw=4\n", fcDefault},
                                     {"Przep\xB3yw=5\n", fcNone},
                                     {"Przep\xB3yw=-1\n", fcNone},
                                     {"Przep\xB3yw=cts\n", fcNone}}) {
        WriteFile("[Port]\nNumer=2\n" + Line);
        // The temporary window lives until the comparison is done and is destroyed before the next
        // round rewrites the file.
        EXPECT_EQ(MakeForm()->Comm1->FlowControl(), Flow) << Line.constData();
    }
}

// Where DTR and RTS stand after an open: 0 to 2, anything else the flow control's rule; both
// are saved beside the flow control and read back.
TEST_F(SettingsFile, TheLinesAtOpenAreTakenOnlyForAChoiceAndSurviveARestart)
{
    // The stored number 0 means loFlow, 1 loRaised and 2 loLowered. Keys may be in small letters.
    // 3, -1, a word and an empty value give loFlow, separately for the two lines.
    for (const auto& [Lines, Dtr, Rts] : {std::tuple<QByteArray, TLineAtOpen, TLineAtOpen>{"", loFlow, loFlow},
                                          {"DTR=1\nRTS=2\n", loRaised, loLowered},
                                          {"dtr=2\nrts=0\n", loLowered, loFlow},
                                          {"DTR=3\nRTS=-1\n", loFlow, loFlow},
                                          {"DTR=tak\nRTS=\n", loFlow, loFlow}}) {
        WriteFile("[Port]\nNumer=2\n" + Lines);
        auto Form = MakeForm();
        EXPECT_EQ(Form->Comm1->DtrAtOpen(), Dtr) << Lines.constData();
        EXPECT_EQ(Form->Comm1->RtsAtOpen(), Rts) << Lines.constData();
    }
    // Starts from an empty file, so the keys found below can come only from this save and not from
    // the last round of the loop.
    WriteFile("");
    auto Form = MakeForm();
    Form->Comm1->SetDtrAtOpen(loRaised);
    Form->Comm1->SetRtsAtOpen(loLowered);
    Form->SavePortSettings();
    // The flow control was not touched, so it is written as 0, with DTR and RTS right after it.
    EXPECT_TRUE(ReadFile().contains("\nPrzep\xB3yw=0\nDTR=1\nRTS=2\n"));
    Form.reset();
    auto Again = MakeForm();
    EXPECT_EQ(Again->Comm1->DtrAtOpen(), loRaised);
    EXPECT_EQ(Again->Comm1->RtsAtOpen(), loLowered);
}

// An editor that saved the file in UTF-8: the Polish key names are still the keys.
TEST_F(SettingsFile, AFileSavedInUtf8ReadsRight)
{
    // C5 9B C4 87 is the UTF-8 form of the two letters that the other tests write as 9C E6. A
    // lookup must find the key in either encoding.
    WriteFile("[Port]\nNumer=2\nSzybko\xC5\x9B\xC4\x87=19200\nBit\xC3\xB3w=7\nParzysto\xC5\x9B\xC4\x87=e\n");
    auto Form = MakeForm();
    EXPECT_EQ(Form->Comm1->BaudRate(), br19200);
    EXPECT_EQ(Form->Comm1->Databits(), da7);
    EXPECT_EQ(Form->Comm1->Parity(), paEven);
}

// Each of the three saves writes several keys; a copy killed at any moment leaves in the file the
// old set of each or the new one, never a mix.
TEST_F(SettingsFile, ASaveKilledAtAnyMomentLeavesTheOldSetOrTheNew)
{
    auto Form = MakeForm();
    auto* Editor = new TDefMakro(Form.get(), Path, Form->Boxes());
    // A fixed seed gives the same series of waiting times in each run of the test.
    std::mt19937 Random(20);
    int Saved = 0;
    // The file is kept between rounds, so a later round can interrupt a save that replaces a
    // complete earlier set, not just the first one written.
    for (int Round = 0; Round < 40; ++Round) {
        const pid_t Child = fork();
        ASSERT_GE(Child, 0);
        if (Child == 0) {
            // The loop has no exit, so the child does not return into the test runner; the
            // parent's signal ends it. The values of one pass are tied to G: an odd G writes even
            // parity, two stop bits and echo on, an even G the opposite. A mix of two passes can
            // thus be told from a whole one.
            for (int G = 1;; ++G) {
                for (int N = 1; N <= 10; ++N)
                    Editor->sgMakra->item(N, 1)->setText(QStringLiteral("m%1").arg(G));
                Editor->SaveMacros();
                Form->Comm1->SetParity(G % 2 ? paEven : paOdd);
                Form->Comm1->SetStopbits(G % 2 ? sb20 : sb10);
                Form->SavePortSettings();
                Form->Session->SetEcho(G % 2 != 0);
                Form->Session->SetLogFileName(QStringLiteral("/tmp/%1.log").arg(G));
                Form->SaveOptions();
            }
        }
        // Waits up to 0.3 seconds, so that the signal lands at different points of the three
        // saves.
        usleep(useconds_t(Random() % 300000));
        kill(Child, SIGKILL);
        // Once the child has been reaped nothing writes to the file any more, and the reads below
        // see its final state.
        ASSERT_EQ(waitpid(Child, nullptr, 0), Child);

        const TIniFile Ini(Path);
        // The ten macros of one pass have the same text, so a whole set folds into one entry. Ten
        // missing keys read as empty and also give one entry, which covers a child killed before
        // its first save.
        QSet<QByteArray> Macros;
        for (int N = 0; N < 10; ++N)
            Macros << Ini.ReadString(QStringLiteral("Makroinstrukcje"), QStringLiteral("Alt%1").arg(N), "");
        EXPECT_EQ(Macros.size(), 1) << "round " << Round;
        const QByteArray Parity = Ini.ReadString("Port", QStringLiteral("Parzystość"), "");
        // The key is missing until the first port save has finished. Parity is compared with the
        // stop bits and not with the macros: the three saves are separate, and one may be a pass
        // ahead of another.
        if (!Parity.isEmpty())
            EXPECT_EQ(Parity == "e", Ini.ReadString("Port", "Stop", "") == "2") << "round " << Round;
        const QByteArray Log = Ini.ReadString("Opcje", "Log", "");
        if (!Log.isEmpty()) {
            ++Saved;
            // Gets G back from the log name: /tmp/37.log loses its first 5 and last 4 characters,
            // leaving 37, and 37 % 2 = 1 must be the stored echo.
            EXPECT_EQ(Ini.ReadInteger("Opcje", "Echo", -1), Log.mid(5).chopped(4).toInt() % 2) << "round " << Round;
        }
    }
    // Most rounds got as far as a few saves.
    EXPECT_GT(Saved, 10);
}

TEST_F(SettingsFile, OptionsSurviveARestart)
{
    // A letter outside ASCII in the name checks that it survives being written and read back.
    const QString Log = Dir.path() + QStringLiteral("/odbiór.log");
    {
        auto Form = MakeForm();
        Form->mnuHexClick(Form->mnuHex);
        Form->mnuEchoClick(Form->mnuEcho);
        Form->Session->SetLogFileName(Log);
        Form->mnuLog->setChecked(true);
        Form->SaveOptions();
    }
    auto Form = MakeForm();
    EXPECT_EQ(Form->ModeName(), QStringLiteral("HEX"));
    EXPECT_TRUE(Form->mnuEcho->isChecked());
    EXPECT_EQ(Form->Session->LogFileName(), Log);
    EXPECT_TRUE(Form->mnuLog->isChecked());
}

TEST_F(SettingsFile, ARefusedWriteNamesTheFileAndKeepsTheEarlierKeys)
{
    WriteFile("[Opcje]\nVarkolen=HEX\nEcho=0\nLog=\n");
    const QByteArray Before = ReadFile();
    auto Form = MakeForm();
    // Both are made read-only because a save has two ways to succeed: a new file in the folder, or
    // a rewrite of the existing one in place.
    ASSERT_EQ(chmod(QFile::encodeName(Dir.path()).constData(), 0555), 0);
    ASSERT_EQ(chmod(QFile::encodeName(Path).constData(), 0444), 0);
    Form->Session->SetEcho(true);
    {
        // Root is not held back by permission bits, so the save runs as an ordinary user. The
        // inner block ends that before the folder is opened up again.
        TUnprivileged Nobody;
        ASSERT_TRUE(Nobody.Ok());
        try {
            Form->SaveOptions();
            ADD_FAILURE() << "the refused write was not reported";
        } catch (const EIniFileError& E) {
            EXPECT_EQ(E.Message(), QStringLiteral("Nie można pisać do %1: %2").arg(Path, ErrorReason(EACCES)));
        }
    }
    // The folder must be writable again for the temporary directory to be removed.
    chmod(QFile::encodeName(Dir.path()).constData(), 0700);
    EXPECT_EQ(ReadFile(), Before);
    // A failed save does not undo the user's choice in the window; it is just not remembered.
    EXPECT_TRUE(Form->mnuEcho->isChecked());
}

TEST_F(SettingsFile, ALogNameWithALineBreakIsRefusedAndTheFileStaysAsItWas)
{
    auto Form = MakeForm();
    Form->SaveOptions();
    const QByteArray Before = ReadFile();
    // Written out as it stands, this name would end the Log line and add a [Port] section with
    // Numer=5 to the file. The save must throw before it changes anything.
    Form->Session->SetLogFileName(Dir.path() + QStringLiteral("/a\n[Port]\nNumer=5"));
    EXPECT_THROW(Form->SaveOptions(), EIniFileError);
    EXPECT_EQ(ReadFile(), Before);
}

TEST_F(SettingsFile, ASecondCopyLeavesTheFileByteForByte)
{
    auto First = MakeForm();
    First->SaveOptions();
    First->SavePortSettings();
    const QByteArray Before = ReadFile();
    First.reset();

    // Set only after the first window has saved, since its saves are needed to fill the file. From
    // here on the saves do nothing and raise no error, while the window itself still takes the
    // changes.
    OtherInstanceRunning = 1;
    auto Second = MakeForm();
    Second->mnuEchoClick(Second->mnuEcho);
    Second->mnuHexClick(Second->mnuHex);
    Second->Comm1->SetBaudRate(br115200);
    Second->SavePortSettings();
    Second->Session->SetLogFileName(Dir.path() + QStringLiteral("/x.log"));
    Second->SaveOptions();
    EXPECT_EQ(ReadFile(), Before);
}

// A settings or macro file that is no regular file, or too large, or that an editor saved with
// a byte-order mark, or that lies in a folder the user may not write.
enum class TWhich { Settings, Macros };

// One kind of odd file and what must come of it. Reason chooses the branch of the test: with a
// text, loading and saving must both fail and name it; with null, the file must be read and then
// saved.
struct TOddFileCase {
    const char* Name;
    TWhich Which;
    // Makes the odd file at its path; Plain is what a readable one holds.
    std::function<void(const QByteArray& Path, const QByteArray& Plain)> Make;
    // Why it is refused; null when it is read.
    const char* Reason;
    // The folder is read-only and the files are the user's own.
    bool ReadOnlyFolder;
};

// The test library finds this function by its name and argument types and uses it to show a
// parameter in messages; without it the fields would be printed as raw bytes.
void PrintTo(const TOddFileCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

// The file is closed on return, so a caller such as MakeHuge can change its size by path straight
// afterwards.
void WriteBytes(const QByteArray& Path, const QByteArray& Content)
{
    QFile File(QFile::decodeName(Path));
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(Content);
}

class OddFiles : public SettingsFile, public testing::WithParamInterface<TOddFileCase> {
protected:
    void SetUp() override
    {
        SettingsFile::SetUp();
        // Collects the text of the message boxes in place of showing them, so the test does not
        // wait for a user and can compare the exact list.
        Recorder.Message = [this](const TShownBox& Box) {
            Boxes << Box.Text;
            return true;
        };
    }
    void TearDown() override
    {
        // Undoes the read-only mode before the base class cleans up, because files cannot be
        // removed from a folder without write permission.
        chmod(QFile::encodeName(Dir.path()).constData(), 0700);
        SettingsFile::TearDown();
    }
    QStringList Boxes;
};

TEST_P(OddFiles, AreRefusedWithAMessageOrReadAndSaved)
{
    const TOddFileCase& Case = GetParam();
    // In a macro case the settings file is an ordinary one whose Plik key names the odd file. In a
    // settings case the settings file is itself the odd one and holds the macros too.
    const bool OfMacros = Case.Which == TWhich::Macros;
    const QString Odd = OfMacros ? Dir.filePath(QStringLiteral("makra.mkr")) : Path;
    const QByteArray OddBytes = QFile::encodeName(Odd);
    if (OfMacros) {
        WriteFile("[Makroinstrukcje]\nPlik=" + OddBytes + "\n");
        Case.Make(OddBytes, "[Makroinstrukcje]\nAlt0=x\n");
    } else {
        Case.Make(OddBytes, "[Port]\nNumer=3\n[Opcje]\nEcho=1\n[Makroinstrukcje]\nAlt0=x\n");
    }
    if (Case.ReadOnlyFolder) {
        // The files are handed to user 65534 and the folder is closed to writing, so that user can
        // change a file but cannot create one beside it.
        for (const QString& Name : QDir(Dir.path()).entryList(QDir::Files))
            ASSERT_EQ(chown(QFile::encodeName(Dir.filePath(Name)).constData(), 65534, 65534), 0);
        ASSERT_EQ(chmod(QFile::encodeName(Dir.path()).constData(), 0555), 0);
    }
    struct stat Before;
    // lstat looks at the link itself; stat would follow it and describe /dev/zero.
    ASSERT_EQ(lstat(OddBytes.constData(), &Before), 0);

    auto Form = MakeForm();
    auto* Editor = new TDefMakro(Form.get(), Path, Form->Boxes());
    const bool Refused = Case.Reason != nullptr;
    if (Refused) {
        // One box, although the settings file is read three times at start-up.
        EXPECT_EQ(Boxes, QStringList{QStringLiteral("Nie można wczytać pliku %1: %2. Użyto wartości domyślnych.")
                                         .arg(Odd, QString::fromUtf8(Case.Reason))});
        // Macros are counted from 1 here and from 0 in the file, so number 1 is the key Alt0.
        EXPECT_EQ(Editor->MacroText(1), QString());
    } else {
        EXPECT_TRUE(Boxes.isEmpty());
        EXPECT_EQ(Editor->MacroText(1), QStringLiteral("x"));
    }
    if (!OfMacros) {
        // A refused settings file leaves the design port and echo; a file that was read gives Com3
        // and echo on, as its plain text says.
        EXPECT_EQ(Form->Comm1->DeviceName(), Refused ? QStringLiteral("Com1") : QStringLiteral("Com3"));
        EXPECT_EQ(Form->mnuEcho->isChecked(), !Refused);
    }

    // Only the read-only folder's case saves as a user whom the folder refuses.
    const auto Save = [&] {
        // The optional stays empty in the other cases, so the user is changed for one case only
        // and changed back when the lambda returns.
        std::optional<TUnprivileged> Nobody;
        if (Case.ReadOnlyFolder)
            ASSERT_TRUE(Nobody.emplace().Ok());
        if (OfMacros) {
            // Row 2 is the key Alt1, which the file does not have yet, so the save must add a key
            // and keep Alt0.
            Editor->sgMakra->item(2, 1)->setText(QStringLiteral("y"));
            Editor->SaveMacros();
        } else {
            Form->Session->SetEcho(false);
            Form->SaveOptions();
        }
    };
    // A file that could not be read must not be saved over either, or the defaults now in use
    // would replace what the user had there.
    if (Refused) {
        try {
            Save();
            ADD_FAILURE() << "the save was taken";
        } catch (const EIniFileError& E) {
            EXPECT_EQ(E.Message(), QStringLiteral("Nie można pisać do %1: %2").arg(Odd, QString::fromUtf8(Case.Reason)));
        }
        struct stat After;
        ASSERT_EQ(lstat(OddBytes.constData(), &After), 0);
        // The same inode, mode and size show that the file was neither replaced by a new one nor
        // cut short or filled.
        EXPECT_EQ(After.st_ino, Before.st_ino);
        EXPECT_EQ(After.st_mode, Before.st_mode);
        EXPECT_EQ(After.st_size, Before.st_size);
        return;
    }
    ASSERT_NO_THROW(Save());
    QFile Saved(Odd);
    ASSERT_TRUE(Saved.open(QIODevice::ReadOnly));
    const QByteArray Content = Saved.readAll();
    // Among the files that are read, those outside a read-only folder are the ones with a
    // byte-order mark, so this asks that the mark be kept where it was and not added where it was
    // not.
    EXPECT_EQ(Content.startsWith("\xEF\xBB\xBF"), !Case.ReadOnlyFolder);
    // In the macro file this header comes right after the byte-order mark. If the mark were taken
    // as part of the line, the section would not be found and a second one would be added.
    EXPECT_EQ(Content.count("[Makroinstrukcje]"), 1);
    EXPECT_TRUE(Content.contains(OfMacros ? "\nAlt0=x\nAlt1=y\n" : "\nEcho=0\n"));
    // Rewritten in place where the folder refuses a new file.
    if (Case.ReadOnlyFolder) {
        struct stat After;
        ASSERT_EQ(lstat(OddBytes.constData(), &After), 0);
        // The same inode means that the old file was written over and not swapped for a new one,
        // which the folder would have refused.
        EXPECT_EQ(After.st_ino, Before.st_ino);
    }
}

// Opening a pipe for reading normally waits for a writer, so a reader that did not check the type
// of the file could hang at start-up.
const auto MakeFifo = [](const QByteArray& Path, const QByteArray&) { ASSERT_EQ(mkfifo(Path.constData(), 0600), 0); };
const auto MakeFolder = [](const QByteArray& Path, const QByteArray&) { ASSERT_EQ(mkdir(Path.constData(), 0700), 0); };
// The device gives zeros without end, and its reported size is no guide to that, so a limit on the
// size alone would not refuse it.
const auto MakeZeroLink = [](const QByteArray& Path, const QByteArray&) {
    ASSERT_EQ(symlink("/dev/zero", Path.constData()), 0);
};
// The start of the file is valid, so its size must be the ground for refusal. 30 << 20 is 30 MiB,
// well over the limit of 1 MiB, and the added part takes hardly any disk space where the file
// system keeps holes.
const auto MakeHuge = [](const QByteArray& Path, const QByteArray& Plain) {
    WriteBytes(Path, Plain);
    ASSERT_EQ(truncate(Path.constData(), 30 << 20), 0);
};
const auto MakeWithBom = [](const QByteArray& Path, const QByteArray& Plain) { WriteBytes(Path, "\xEF\xBB\xBF" + Plain); };
const auto MakePlain = [](const QByteArray& Path, const QByteArray& Plain) { WriteBytes(Path, Plain); };
// These texts are compared letter for letter, both in the box at start-up and in the error of a
// save.
const char* const NotRegular = "to nie jest zwykły plik";
const char* const TooLarge = "plik jest większy niż 1 MiB";

// Six kinds of file, tried once as the settings file and once as the macro file, make 12 cases.
// The last field is true only for the two in a read-only folder.
INSTANTIATE_TEST_SUITE_P(
    Cases, OddFiles,
    testing::Values(TOddFileCase{"SettingsPipe", TWhich::Settings, MakeFifo, NotRegular, false},
                    TOddFileCase{"SettingsFolder", TWhich::Settings, MakeFolder, NotRegular, false},
                    TOddFileCase{"SettingsLinkToDevZero", TWhich::Settings, MakeZeroLink, NotRegular, false},
                    TOddFileCase{"SettingsOverTheBound", TWhich::Settings, MakeHuge, TooLarge, false},
                    TOddFileCase{"SettingsWithBom", TWhich::Settings, MakeWithBom, nullptr, false},
                    TOddFileCase{"SettingsInReadOnlyFolder", TWhich::Settings, MakePlain, nullptr, true},
                    TOddFileCase{"MacroPipe", TWhich::Macros, MakeFifo, NotRegular, false},
                    TOddFileCase{"MacroFolder", TWhich::Macros, MakeFolder, NotRegular, false},
                    TOddFileCase{"MacroLinkToDevZero", TWhich::Macros, MakeZeroLink, NotRegular, false},
                    TOddFileCase{"MacroOverTheBound", TWhich::Macros, MakeHuge, TooLarge, false},
                    TOddFileCase{"MacroWithBom", TWhich::Macros, MakeWithBom, nullptr, false},
                    TOddFileCase{"MacroInReadOnlyFolder", TWhich::Macros, MakePlain, nullptr, true}),
    [](const testing::TestParamInfo<TOddFileCase>& Info) { return std::string(Info.param.Name); });

TEST_F(SettingsFile, ALogNameThatIsNotUtf8IsWrittenToAndSavedBackUnchanged)
{
    // A Windows-1250 name, as on a disk from another system.
    const QByteArray LogBytes = QFile::encodeName(Dir.path()) + "/odbi\xF3r \xA3\xF3\x64\x9F.log";
    // Qt's own file functions cannot name it, so the folder would not be emptied.
    const auto Remove = qScopeGuard([&LogBytes] { unlink(LogBytes.constData()); });
    WriteFile("[Opcje]\nLog=" + LogBytes + "\n");
    auto Form = MakeForm();
    EXPECT_TRUE(Form->mnuLog->isChecked());
    // The name must pass through the window in the form that FileNameFromBytes gives it, from
    // which the same bytes can be restored when the file is opened or the settings are saved.
    EXPECT_EQ(Form->Session->LogFileName(), FileNameFromBytes(LogBytes));
    EXPECT_TRUE(AppendToCapture(Form->Session->LogFileName(), "abc").ok());
    EXPECT_TRUE(AppendToCapture(Form->Session->LogFileName(), "def").ok());
    struct stat St;
    ASSERT_EQ(stat(LogBytes.constData(), &St), 0);
    // Two appends of 3 bytes make 6, so both reached one file, and stat found it under the
    // original bytes.
    EXPECT_EQ(St.st_size, 6);
    // Not the name that a lossy decoding makes of it.
    EXPECT_NE(stat(QFile::encodeName(QFile::decodeName(LogBytes)).constData(), &St), 0);
    Form->Session->SetEcho(true);
    Form->SaveOptions();
    // Saving for another reason, here the echo, must write the name back byte for byte, or the
    // next start would log to a different file.
    EXPECT_TRUE(ReadFile().contains("\nLog=" + LogBytes + "\n"));
}

} // namespace

namespace {

// Where a program keeps its settings: beside itself while it may write there, else in the
// user's config folder, which the first run has to make.
class SettingsPlace : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        // Reachable by the unprivileged user that stands in for an ordinary one under root.
        chmod(QFile::encodeName(Dir.path()).constData(), 0777);
        OldConfig = qgetenv("XDG_CONFIG_HOME");
        // Points the config folder into the temporary directory, so that the user's real one is
        // not touched. The folder config is not created here; the program has to make it.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(Dir.filePath(QStringLiteral("config"))));
    }
    // If the variable was not set before, this leaves it empty, which the XDG rules treat like an
    // unset one.
    void TearDown() override { qputenv("XDG_CONFIG_HOME", OldConfig); }
    QString MakeFolder(const QString& Name, mode_t Mode)
    {
        const QString Folder = Dir.filePath(Name);
        mkdir(QFile::encodeName(Folder).constData(), 0777);
        // The mode given to mkdir is reduced by the umask, so chmod sets the exact one. Without it
        // a folder meant to be writable by other users might not be.
        chmod(QFile::encodeName(Folder).constData(), Mode);
        return Folder;
    }

    QTemporaryDir Dir;
    QByteArray OldConfig;
};

TEST_F(SettingsPlace, AProgramInAWritableFolderKeepsItsSettingsBesideItself)
{
    const QString Folder = MakeFolder(QStringLiteral("bin"), 0777);
    EXPECT_EQ(DefaultSettingsFileName(Folder + QStringLiteral("/varkolen")),
              Folder + QStringLiteral("/varkolen.ini"));
    // An extension of the program is replaced, not added to: varkolen.bin gives varkolen.ini.
    EXPECT_EQ(DefaultSettingsFileName(Folder + QStringLiteral("/varkolen.bin")),
              Folder + QStringLiteral("/varkolen.ini"));
}

TEST_F(SettingsPlace, AnInstalledProgramSavesIntoAConfigFolderItMakes)
{
    const QString Folder = MakeFolder(QStringLiteral("bin"), 0555);
    // Has to come before the name is asked for: root may write even into a folder with mode 0555,
    // and the program would then keep its settings beside itself.
    TUnprivileged Nobody;
    ASSERT_TRUE(Nobody.Ok());
    const QString Name = DefaultSettingsFileName(Folder + QStringLiteral("/varkolen"));
    EXPECT_EQ(Name, Dir.filePath(QStringLiteral("config/varkolen/varkolen.ini")));
    TIniFile Ini(Name);
    // Neither config nor the folder varkolen in it was there when the test began, so a write that
    // succeeds shows that the missing path was made.
    EXPECT_NO_THROW(Ini.WriteString(QStringLiteral("Opcje"), QStringLiteral("Echo"), "1"));
    EXPECT_EQ(Ini.ReadString(QStringLiteral("Opcje"), QStringLiteral("Echo"), QByteArray()), "1");
}

// Run as root from a user's build folder, with that user's HOME (sudo -E): nothing of root's
// is left there, where it would later refuse the user's own saves.
TEST_F(SettingsPlace, RootLeavesNothingInAnotherUsersFolders)
{
    // Giving folders to another user needs root. Without it the test is skipped on a developer's
    // machine but fails under CI, where a skipped test could pass unnoticed.
    if (geteuid() != 0) {
        if (qEnvironmentVariableIsSet("CI"))
            FAIL() << "needs root";
        GTEST_SKIP() << "needs root";
    }
    const QString Home = MakeFolder(QStringLiteral("home"), 0755);
    const QString Build = MakeFolder(QStringLiteral("home/build"), 0755);
    ASSERT_EQ(chown(QFile::encodeName(Home).constData(), 65534, 65534), 0);
    ASSERT_EQ(chown(QFile::encodeName(Build).constData(), 65534, 65534), 0);
    const QByteArray OldHome = qgetenv("HOME");
    // Puts HOME back even when an assertion leaves the test early; XDG_CONFIG_HOME is put back by
    // TearDown.
    const auto Restore = qScopeGuard([&] { qputenv("HOME", OldHome); });
    qputenv("HOME", QFile::encodeName(Home));
    // The first round leaves the variable unset, so the config folder would follow from HOME; the
    // second names a folder in that home outright. Both lead to the other user's files.
    for (const QByteArray& Config : {QByteArray(), QFile::encodeName(Home) + "/.config"}) {
        if (Config.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", Config);
        const QString Name = DefaultSettingsFileName(Build + QStringLiteral("/varkolen"));
        // Root is able to write in the build folder, so being writable is not enough: the chosen
        // file must lie outside the other user's home altogether.
        EXPECT_FALSE(Name.startsWith(Home + QLatin1Char('/'))) << Name.toStdString();
        // Hidden entries are listed too, so a .config folder made on the way would be found.
        EXPECT_EQ(QDir(Home).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("build")});
        // Catches any file left behind by a trial of whether the folder can be written to.
        EXPECT_TRUE(QDir(Build).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }
}

} // namespace
