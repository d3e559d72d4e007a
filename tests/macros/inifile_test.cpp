// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/IniFile.h"

#include "base/FileNameBytes.h"
#include "base/InOutError.h"
#include "ui/MessageBoxes.h"
#include "support/CoreSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cerrno>
#include <climits>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <atomic>
#include <thread>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The settings key names as they are stored: in Windows-1250.
const QByteArray SzybkoscBytes("\x53\x7A\x79\x62\x6B\x6F\x9C\xE6");
// Tests put these bytes into files and expected contents, while the calls under test pass the same
// names as QString; a wrong conversion on either side therefore shows up.
const QByteArray ParzystoscBytes("\x50\x61\x72\x7A\x79\x73\x74\x6F\x9C\xE6");

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        // Boxes are noted instead of shown, so a test can count them and compare their text.
        Recorder.Message = [this](const TShownBox& Box) {
            Boxes << Box.Text;
            return true;
        };
    }
    void TearDown() override
    {
        // A test may have taken write permission from the folder; without it back, QTemporaryDir
        // could not delete the files inside unless run as root.
        chmod(QFile::encodeName(Dir.path()).constData(), 0700);
    }

    QString Path() const { return Dir.filePath(QStringLiteral("settings.ini")); }

    // Opening with WriteOnly empties an existing file but keeps its inode and mode. The data is on
    // disk when Put returns, because the QFile closes as it goes out of scope.
    void Put(const QByteArray& Content)
    {
        QFile File(Path());
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(Content);
    }

    // A missing file and an empty one both give an empty array; tests that must tell them apart
    // look at FolderEntries.
    QByteArray Contents() const
    {
        QFile File(Path());
        return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
    }

    QStringList FolderEntries() const
    {
        // Hidden brings in temporaries, whose names start with a dot, and System brings in pipes
        // and dangling links. Without these flags leftovers would go unnoticed.
        return QDir(Dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QByteArray PathBytes() const { return QFile::encodeName(Path()); }
    struct stat StatOf(const QString& Name) const
    {
        struct stat St {};
        // EXPECT and not ASSERT, because a fatal assertion can only return from a void function.
        // On failure the caller gets the zeroed struct.
        EXPECT_EQ(stat(QFile::encodeName(Name).constData(), &St), 0) << Name.toStdString();
        return St;
    }

    QTemporaryDir Dir;
    QStringList Boxes;
    // The boxes of what loads a file: noted in Boxes.
    TBoxes Recorder;
};

// Passes only if the write throws EIniFileError with exactly this text; any other exception leaves
// the helper and fails the test.
void ExpectRefused(TIniFile& Ini, const QString& Section, const QString& Ident, const QByteArray& Value,
                   const QString& Reason)
{
    try {
        Ini.WriteString(Section, Ident, Value);
        ADD_FAILURE() << "the write was taken";
    } catch (const EIniFileError& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Nie można pisać do %1: %2").arg(Ini.FileName(), Reason));
    }
}

const QString LineBreak = QStringLiteral("wartość zawiera znak końca wiersza");

// What the window and the macro editor do with a file they load.
void Report(const TBoxes& Boxes, const TIniFile& Ini)
{
    ReadErrorBox(Boxes, Ini.Path(), Ini.ReadError());
}

struct TReadCase {
    const char* Name;
    QByteArray Content;
    QString Section;
    QString Ident;
    QByteArray Expected;
};

// WithParamInterface adds the parameter without a second ::testing::Test base, which IniFileTest
// already brings; TestWithParam would make that base ambiguous.
class IniFileRead : public IniFileTest, public ::testing::WithParamInterface<TReadCase> {};

TEST_P(IniFileRead, FindsTheValue)
{
    Put(GetParam().Content);
    const TIniFile Ini(Path());
    EXPECT_EQ(Ini.ReadString(GetParam().Section, GetParam().Ident, "default"), GetParam().Expected);
}

// The word "default" separates an absent key from an empty one: "Numer=" yields "", while a
// missing Numer yields "default". Other cases fix that the first of two equal keys wins, that a
// line is split at its first '=', that blanks are trimmed at the ends but kept inside ("3 x"), and
// that case is ignored for Polish letters too.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniFileRead,
    ::testing::Values(
        TReadCase{"Plain", "[Port]\nNumer=3\n", "Port", "Numer", "3"},
        TReadCase{"SectionAndKeyInOtherCase", "[PORT]\nnUMER=3\n", "port", "Numer", "3"},
        TReadCase{"PolishKeyInUpperCase", "[Port]\nSZYBKO\x8C\xC6=9600\n", "Port",
                  QStringLiteral("Szybkość"), "9600"},
        TReadCase{"BlanksAroundKeyAndValue", "  [ Port ]  \n \t Numer \t=  3 x \t\n", "Port", "Numer",
                  "3 x"},
        TReadCase{"EmptyValueIsEmpty", "[Port]\nNumer=\n", "Port", "Numer", ""},
        TReadCase{"MissingKey", "[Port]\nStop=2\n", "Port", "Numer", "default"},
        TReadCase{"MissingSection", "[Opcje]\nNumer=3\n", "Port", "Numer", "default"},
        TReadCase{"KeyOfTheNextSection", "[Port]\nStop=2\n[Opcje]\nNumer=3\n", "Port", "Numer",
                  "default"},
        TReadCase{"KeyBeforeAnySection", "Numer=3\n[Port]\n", "Port", "Numer", "default"},
        TReadCase{"FirstOfTwo", "[Port]\nNumer=3\nnumer=4\n", "Port", "Numer", "3"},
        TReadCase{"EqualsInTheValue", "[Opcje]\nLog=/tmp/a=b.log\n", "Opcje", "Log", "/tmp/a=b.log"},
        TReadCase{"LineWithoutEquals", "[Port]\nNumer\nNumer=5\n", "Port", "Numer", "5"},
        TReadCase{"CrLfAndNoFinalBreak", "[Port]\r\nStop=1,5\r\nNumer=7", "Port", "Numer", "7"}),
    [](const ::testing::TestParamInfo<TReadCase>& Info) { return std::string(Info.param.Name); });

struct TIntegerCase {
    const char* Name;
    QByteArray Value;
    int Expected;
};

class IniFileReadInteger : public IniFileTest, public ::testing::WithParamInterface<TIntegerCase> {};

TEST_P(IniFileReadInteger, ReadsDecimalAndHexOrGivesTheDefault)
{
    Put("[Port]\nBuforWe=" + GetParam().Value + "\n");
    const TIniFile Ini(Path());
    // The default -99 is not the value of any case that parses, so a refused number cannot pass
    // for a read one.
    EXPECT_EQ(Ini.ReadInteger(QStringLiteral("Port"), QStringLiteral("BuforWe"), -99), GetParam().Expected);
}

// Hexadecimal input may fill all 32 bits and is then taken as signed, so $FFFFFFFF gives -1.
// Decimal input must fit a signed int: 2147483648 is one past INT_MAX and gives the default, as
// does 0x100000000, which needs 33 bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniFileReadInteger,
    ::testing::Values(TIntegerCase{"Decimal", "4096", 4096}, TIntegerCase{"Negative", "-7", -7},
                      TIntegerCase{"Plus", "+5", 5}, TIntegerCase{"Blanks", "  12  ", 12},
                      TIntegerCase{"HexLower", "0x1f", 31}, TIntegerCase{"HexUpper", "0X1F", 31},
                      TIntegerCase{"Dollar", "$Ff", 255}, TIntegerCase{"HexFullWord", "$FFFFFFFF", -1},
                      TIntegerCase{"Largest", "2147483647", INT_MAX},
                      TIntegerCase{"Smallest", "-2147483648", INT_MIN},
                      TIntegerCase{"TooLarge", "2147483648", -99},
                      TIntegerCase{"HexTooLarge", "0x100000000", -99}, TIntegerCase{"Empty", "", -99},
                      TIntegerCase{"PrefixOnly", "0x", -99}, TIntegerCase{"DollarOnly", "$", -99},
                      TIntegerCase{"TrailingText", "12a", -99}, TIntegerCase{"Text", "abc", -99},
                      TIntegerCase{"InnerBlank", "1 2", -99}, TIntegerCase{"HexWithoutPrefix", "ff", -99},
                      TIntegerCase{"Fraction", "1.5", -99}),
    [](const ::testing::TestParamInfo<TIntegerCase>& Info) { return std::string(Info.param.Name); });

TEST_F(IniFileTest, MissingFileGivesDefaultsAndIsNotCreated)
{
    // The folder "sub" does not exist; reading must neither fail nor create it.
    const TIniFile Ini(Dir.filePath(QStringLiteral("sub/settings.ini")));
    EXPECT_EQ(Ini.ReadString(QStringLiteral("Port"), QStringLiteral("Stop"), "1"), QByteArray("1"));
    EXPECT_EQ(Ini.ReadInteger(QStringLiteral("Port"), QStringLiteral("Numer"), 1), 1);
    const TIniFile Here(Path());
    EXPECT_EQ(Here.ReadInteger(QStringLiteral("Port"), QStringLiteral("Numer"), 1), 1);
    EXPECT_TRUE(FolderEntries().isEmpty());
}

// A value of a given length made of bytes that a macro or a file name holds: Windows-1250
// letters, macro codes and '=', but no blank, which the file's syntax would trim.
QByteArray PatternValue(int Length)
{
    // Thirteen bytes, appended whole until the length is reached and then cut: a length of 5 gives
    // "Ab&0D".
    const QByteArray Pattern("Ab&0D~5\xB9\xE6\x9C=;\xA3");
    QByteArray Value;
    while (Value.size() < Length)
        Value += Pattern;
    return Value.left(Length);
}

struct TLengthCase {
    const char* Name;
    int Length;
};

class ValueLengthTest : public IniFileTest, public ::testing::WithParamInterface<TLengthCase> {};

// Values of every length come back whole from a file read afresh, and the keys around them
// are not disturbed; lengths up to 2047 are those every earlier file holds.
TEST_P(ValueLengthTest, ValueReadsWholeBetweenItsNeighbours)
{
    const QByteArray Value = PatternValue(GetParam().Length);
    Put("[Opcje]\nPrzed=1\nLog=" + Value + "\nPo=2\n[Makroinstrukcje]\nAlt0=x\n");
    const TIniFile Ini(Path());
    EXPECT_EQ(Ini.ReadError(), QString());
    const QByteArray Read = Ini.ReadString(QStringLiteral("Opcje"), QStringLiteral("Log"), "brak");
    EXPECT_EQ(Read.size(), Value.size());
    // Compared inside EXPECT_TRUE so that a failure does not print a value of up to a megabyte;
    // the sizes above give the first hint.
    EXPECT_TRUE(Read == Value);
    EXPECT_EQ(Ini.ReadInteger(QStringLiteral("Opcje"), QStringLiteral("Przed"), 0), 1);
    EXPECT_EQ(Ini.ReadInteger(QStringLiteral("Opcje"), QStringLiteral("Po"), 0), 2);
    EXPECT_EQ(Ini.ReadString(QStringLiteral("Makroinstrukcje"), QStringLiteral("Alt0"), ""), QByteArray("x"));
}

// What a write puts in the file comes back whole from the next reader, and a default is
// handed back as given.
TEST_P(ValueLengthTest, WrittenValueAndDefaultComeBackWhole)
{
    const QByteArray Value = PatternValue(GetParam().Length);
    {
        TIniFile Ini(Path());
        Ini.WriteString(QStringLiteral("Opcje"), QStringLiteral("Log"), Value);
    }
    const TIniFile Ini(Path());
    EXPECT_TRUE(Ini.ReadString(QStringLiteral("Opcje"), QStringLiteral("Log"), "brak") == Value);
    // No key "Brak" was written, so this returns the default, which must not be shortened either.
    EXPECT_TRUE(Ini.ReadString(QStringLiteral("Opcje"), QStringLiteral("Brak"), Value) == Value);
}

// 2047 and 2048 lie on either side of the older length limit. The last case leaves 100 bytes under
// PlainFileLimit for the text around the value; the first test needs 51 of them, so the file is
// still accepted.
INSTANTIATE_TEST_SUITE_P(, ValueLengthTest,
    ::testing::Values(TLengthCase{"Short", 5}, TLengthCase{"LongestOfTheOldShape", 2047},
                      TLengthCase{"OneLonger", 2048}, TLengthCase{"FiveThousand", 5000},
                      TLengthCase{"NearTheFileBound", int(PlainFileLimit) - 100}),
    [](const ::testing::TestParamInfo<TLengthCase>& Info) { return std::string(Info.param.Name); });

TEST_F(IniFileTest, FileWrittenTheWindowsWayReadsRight)
{
    Put("[Port]\r\nNumer = 3\r\n" + SzybkoscBytes + " = 9600\r\nBit\xF3w = 7\r\n" + ParzystoscBytes
        + " = e\r\nStop = 1,5\r\n\r\n[Opcje]\r\nVarkolen = HEX\r\nLog = \r\n");
    const TIniFile Ini(Path());
    const QString Port = QStringLiteral("Port");
    EXPECT_EQ(Ini.ReadInteger(Port, QStringLiteral("Numer"), 1), 3);
    EXPECT_EQ(Ini.ReadInteger(Port, QStringLiteral("Szybkość"), 2400), 9600);
    EXPECT_EQ(Ini.ReadInteger(Port, QStringLiteral("Bitów"), 8), 7);
    EXPECT_EQ(Ini.ReadString(Port, QStringLiteral("Parzystość"), "n"), QByteArray("e"));
    EXPECT_EQ(Ini.ReadString(Port, QStringLiteral("Stop"), "1"), QByteArray("1,5"));
    EXPECT_EQ(Ini.ReadString(QStringLiteral("Opcje"), QStringLiteral("Varkolen"), ""), QByteArray("HEX"));
    // The key is present with nothing but a blank after '=', so the result is empty and not the
    // default "x".
    EXPECT_EQ(Ini.ReadString(QStringLiteral("Opcje"), QStringLiteral("Log"), "x"), QByteArray(""));
}

TEST_F(IniFileTest, FirstWriteCreatesTheFileInWindows1250WithLf)
{
    TIniFile Ini(Path());
    Ini.WriteInteger(QStringLiteral("Port"), QStringLiteral("Szybkość"), 9600);
    Ini.WriteString(QStringLiteral("Port"), QStringLiteral("Parzystość"), "e");
    Ini.WriteInteger(QStringLiteral("Opcje"), QStringLiteral("Echo"), -1);
    // The second Port key joins the existing section, and Opcje opens a new one at the end. Lines
    // end in LF alone.
    EXPECT_EQ(Contents(), "[Port]\n" + SzybkoscBytes + "=9600\n" + ParzystoscBytes + "=e\n[Opcje]\nEcho=-1\n");
    EXPECT_EQ(FolderEntries(), QStringList{QStringLiteral("settings.ini")});
}

TEST_F(IniFileTest, WriteChangesOnlyItsOwnLine)
{
    const QByteArray Before = "; hand-written\r\n[Port]\r\nNUMER = 1\r\nStop=2\r\n\r\n[Opcje]\nEcho=0\n";
    Put(Before);
    TIniFile Ini(Path());
    Ini.WriteInteger(QStringLiteral("port"), QStringLiteral("Numer"), 5);
    // The section is found in another case and its header is left as it was. The key's line is
    // rebuilt from the caller's spelling, without blanks and with LF: "NUMER = 1\r\n" becomes
    // "Numer=5\n", while the other lines keep their CRLF.
    EXPECT_EQ(Contents(), "; hand-written\r\n[Port]\r\nNumer=5\nStop=2\r\n\r\n[Opcje]\nEcho=0\n");
    Ini.WriteString(QStringLiteral("Port"), QStringLiteral("Bitów"), "7");
    // A new key goes after the last line of its section that has text, so the empty line before
    // the next header still separates the two.
    EXPECT_EQ(Contents(), "; hand-written\r\n[Port]\r\nNumer=5\nStop=2\r\nBit\xF3w=7\n\r\n[Opcje]\nEcho=0\n");
    Ini.WriteString(QStringLiteral("Makroinstrukcje"), QStringLiteral("Alt0"), "&0D");
    EXPECT_EQ(Contents(), "; hand-written\r\n[Port]\r\nNumer=5\nStop=2\r\nBit\xF3w=7\n\r\n[Opcje]\nEcho=0\n"
                          "[Makroinstrukcje]\nAlt0=&0D\n");
    // The object that wrote also sees its own change on a later read.
    EXPECT_EQ(Ini.ReadInteger(QStringLiteral("PORT"), QStringLiteral("numer"), 1), 5);
}

TEST_F(IniFileTest, KeyAddedToAFileWithoutFinalLineBreak)
{
    Put("[Port]\nNumer=2");
    TIniFile Ini(Path());
    Ini.WriteString(QStringLiteral("Port"), QStringLiteral("Stop"), "2");
    // The last line is given its missing break first; otherwise the new key would be glued to it
    // as "Numer=2Stop=2".
    EXPECT_EQ(Contents(), QByteArray("[Port]\nNumer=2\nStop=2\n"));
}

TEST_F(IniFileTest, KeyAddedToAnEmptySection)
{
    Put("[Port]\n[Opcje]\nEcho=1\n");
    TIniFile Ini(Path());
    Ini.WriteInteger(QStringLiteral("Port"), QStringLiteral("Numer"), 4);
    EXPECT_EQ(Contents(), QByteArray("[Port]\nNumer=4\n[Opcje]\nEcho=1\n"));
}

TEST_F(IniFileTest, WriteKeepsTheFilePermissions)
{
    Put("[Port]\nNumer=2\n");
    // A save may put a new file in place of the old one, so the mode has to be carried over. 0640
    // differs from the usual 0644 and 0600 and would show a mode taken from elsewhere.
    ASSERT_EQ(chmod(QFile::encodeName(Path()).constData(), 0640), 0);
    TIniFile Ini(Path());
    Ini.WriteInteger(QStringLiteral("Port"), QStringLiteral("Numer"), 3);
    struct stat St;
    ASSERT_EQ(stat(QFile::encodeName(Path()).constData(), &St), 0);
    EXPECT_EQ(St.st_mode & 07777, 0640u);
}

TEST_F(IniFileTest, WriteThroughALinkUpdatesTheLinkedFile)
{
    Put("[Port]\nNumer=2\n");
    const QString Link = Dir.filePath(QStringLiteral("link.ini"));
    ASSERT_TRUE(QFile::link(Path(), Link));
    TIniFile Ini(Link);
    Ini.WriteInteger(QStringLiteral("Port"), QStringLiteral("Numer"), 3);
    EXPECT_TRUE(QFileInfo(Link).isSymLink());
    // Contents reads the linked file by its own name. Had the save replaced the link with a
    // regular file, this would still show Numer=2.
    EXPECT_EQ(Contents(), QByteArray("[Port]\nNumer=3\n"));
}

TEST_F(IniFileTest, LineBreakInAValueIsRefusedAndTheFileStaysUnchanged)
{
    TIniFile Ini(Path());
    // Written as it stands, this value would start a section and set a key of its own. The refusal
    // comes before a file is created, as the empty folder shows.
    ExpectRefused(Ini, QStringLiteral("Opcje"), QStringLiteral("Log"), "a\n[Port]\nNumer=9", LineBreak);
    EXPECT_TRUE(FolderEntries().isEmpty());
    Ini.WriteString(QStringLiteral("Opcje"), QStringLiteral("Log"), "/tmp/a.log");
    const QByteArray Before = Contents();
    ExpectRefused(Ini, QStringLiteral("Opcje"), QStringLiteral("Log"), "/tmp/b\n.log", LineBreak);
    ExpectRefused(Ini, QStringLiteral("Opcje"), QStringLiteral("Log"), "/tmp/b\r.log", LineBreak);
    // The key's name is checked as well as the value, since a break in it would split the line
    // just the same.
    ExpectRefused(Ini, QStringLiteral("Opcje"), QStringLiteral("Log\nNumer"), "1", LineBreak);
    EXPECT_EQ(Contents(), Before);
    // The refused values must not stay in the object's memory either.
    EXPECT_EQ(Ini.ReadString(QStringLiteral("Opcje"), QStringLiteral("Log"), ""), QByteArray("/tmp/a.log"));
}

TEST_F(IniFileTest, ReadOnlyFileRefusesAndKeepsTheEarlierKeys)
{
    TIniFile Ini(Path());
    Ini.WriteInteger(QStringLiteral("Port"), QStringLiteral("Numer"), 3);
    Ini.WriteInteger(QStringLiteral("Port"), QStringLiteral("Szybkość"), 9600);
    const QByteArray Before = Contents();
    ASSERT_EQ(chmod(QFile::encodeName(Path()).constData(), 0444), 0);
    // The folder is opened to everyone so that the refusal can only come from the file's own mode
    // 0444. A save that just renamed a new file over it would succeed here and ignore that mode.
    ASSERT_EQ(chmod(QFile::encodeName(Dir.path()).constData(), 0777), 0);
    {
        // Root is not stopped by permission bits, so the writes are tried under an unprivileged
        // identity.
        TUnprivileged Nobody;
        ASSERT_TRUE(Nobody.Ok());
        ExpectRefused(Ini, QStringLiteral("Port"), QStringLiteral("Numer"), "4", ErrorReason(EACCES));
        ExpectRefused(Ini, QStringLiteral("Port"), QStringLiteral("Stop"), "2", ErrorReason(EACCES));
    }
    EXPECT_EQ(Contents(), Before);
    EXPECT_EQ(Ini.ReadInteger(QStringLiteral("Port"), QStringLiteral("Szybkość"), 2400), 9600);
    EXPECT_EQ(FolderEntries(), QStringList{QStringLiteral("settings.ini")});
}

TEST_F(IniFileTest, MissingFolderRefuses)
{
    TIniFile Ini(Dir.filePath(QStringLiteral("none/settings.ini")));
    // A save does not create missing folders; the error of the system reaches the caller.
    ExpectRefused(Ini, QStringLiteral("Port"), QStringLiteral("Numer"), "4", ErrorReason(ENOENT));
    EXPECT_TRUE(FolderEntries().isEmpty());
}

TEST_F(IniFileTest, AFileIsReadOnceForAllItsKeys)
{
    Put("[Port]\nNumer=3\n");
    const TIniFile Ini(Path());
    EXPECT_EQ(Ini.ReadInteger(QStringLiteral("Port"), QStringLiteral("Numer"), 1), 3);
    // Changes the file behind the object's back. Ini keeps answering from what it read first, so
    // Numer stays 3 and Stop stays absent, while a new TIniFile sees 4.
    Put("[Port]\nNumer=4\nStop=2\n");
    EXPECT_EQ(Ini.ReadInteger(QStringLiteral("Port"), QStringLiteral("Numer"), 1), 3);
    EXPECT_EQ(Ini.ReadString(QStringLiteral("Port"), QStringLiteral("Stop"), "1"), QByteArray("1"));
    EXPECT_EQ(TIniFile(Path()).ReadInteger(QStringLiteral("Port"), QStringLiteral("Numer"), 1), 4);
}

TEST_F(IniFileTest, AByteOrderMarkIsSkippedOnReadingAndKeptOnWriting)
{
    Put("\xEF\xBB\xBF[Makroinstrukcje]\r\nAlt0=stary\r\n");
    TIniFile Ini(Path());
    // If the mark were taken as part of the first line, the header would not start with '[' and
    // Alt0 would belong to no section.
    EXPECT_EQ(Ini.ReadString(QStringLiteral("Makroinstrukcje"), QStringLiteral("Alt0"), ""), QByteArray("stary"));
    Ini.WriteString(QStringLiteral("Makroinstrukcje"), QStringLiteral("Alt0"), "nowy");
    Ini.WriteString(QStringLiteral("Makroinstrukcje"), QStringLiteral("Alt1"), "drugi");
    // The mark stays once, at the very start, although the file was saved twice.
    EXPECT_EQ(Contents(), QByteArray("\xEF\xBB\xBF[Makroinstrukcje]\r\nAlt0=nowy\nAlt1=drugi\n"));
    EXPECT_TRUE(Boxes.isEmpty());
}

// Peak memory of the process so far, in KiB.
long PeakKiB()
{
    rusage Usage{};
    getrusage(RUSAGE_SELF, &Usage);
    // This is a high-water mark that does not fall when memory is freed, so the difference of two
    // readings is the growth beyond the earlier peak.
    return Usage.ru_maxrss;
}

struct TRefusedReadCase {
    const char* Name;
    // Makes the odd file at Path.
    std::function<void(const QByteArray& Path)> Make;
    const char* Reason;
};

void PrintTo(const TRefusedReadCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class RefusedRead : public IniFileTest, public ::testing::WithParamInterface<TRefusedReadCase> {};

TEST_P(RefusedRead, GivesTheDefaultsAndOneBoxAndRefusesToWrite)
{
    GetParam().Make(PathBytes());
    struct stat Before;
    // lstat looks at the entry itself, so for LinkToDevZero the link is compared before and after,
    // not the device.
    ASSERT_EQ(lstat(PathBytes().constData(), &Before), 0);
    const long PeakBefore = PeakKiB();
    const QString Expected = QStringLiteral("Nie można wczytać pliku %1: %2. Użyto wartości domyślnych.")
                                 .arg(Path(), QString::fromUtf8(GetParam().Reason));
    {
        TIniFile Ini(Path());
        EXPECT_EQ(Ini.ReadInteger(QStringLiteral("Port"), QStringLiteral("Numer"), 1), 1);
        EXPECT_EQ(Ini.ReadString(QStringLiteral("Port"), QStringLiteral("Stop"), "1"), QByteArray("1"));
        // A file that could not be read also refuses writes, since a save built from the defaults
        // would discard its contents. The reason is the same as for the read.
        ExpectRefused(Ini, QStringLiteral("Port"), QStringLiteral("Numer"), "5", QString::fromUtf8(GetParam().Reason));
        // The file only says what went wrong; showing it is the caller's.
        EXPECT_TRUE(Boxes.isEmpty());
        EXPECT_EQ(Ini.ReadError(), Expected);
        Report(Recorder, Ini);
    }
    // The next operation on the same file does not repeat the box.
    const TIniFile Again(Path());
    EXPECT_EQ(Again.ReadInteger(QStringLiteral("Port"), QStringLiteral("Numer"), 1), 1);
    Report(Recorder, Again);
    // Two objects reported the same file and one box appeared, so the memory of what was reported
    // outlives a single TIniFile.
    EXPECT_EQ(Boxes, QStringList{Expected});
    // Nothing was read whole: a huge file or an endless device costs no memory.
    EXPECT_LT(PeakKiB() - PeakBefore, 8 * 1024);
    struct stat After;
    ASSERT_EQ(lstat(PathBytes().constData(), &After), 0);
    // The same inode, mode and size show that the refused write neither replaced nor changed the
    // entry.
    EXPECT_EQ(After.st_ino, Before.st_ino);
    EXPECT_EQ(After.st_mode, Before.st_mode);
    EXPECT_EQ(After.st_size, Before.st_size);
    EXPECT_EQ(FolderEntries(), QStringList{QStringLiteral("settings.ini")});
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefusedRead,
    ::testing::Values(
        TRefusedReadCase{"NamedPipe", [](const QByteArray& P) { ASSERT_EQ(mkfifo(P.constData(), 0600), 0); },
                         "to nie jest zwykły plik"},
        TRefusedReadCase{"Directory", [](const QByteArray& P) { ASSERT_EQ(mkdir(P.constData(), 0700), 0); },
                         "to nie jest zwykły plik"},
        TRefusedReadCase{"LinkToDevZero",
                         [](const QByteArray& P) { ASSERT_EQ(symlink("/dev/zero", P.constData()), 0); },
                         "to nie jest zwykły plik"},
        // 64 MiB that take no room on the disk: the file system keeps the hole.
        TRefusedReadCase{"OverTheBound",
                         [](const QByteArray& P) {
                             const int Fd = open(P.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
                             ASSERT_GE(Fd, 0);
                             // "[Port]\n" is 7 bytes and "Numer=3\n" is 8, hence 15. The start is
                             // a valid file, so only the size can be the reason for refusing it.
                             ASSERT_EQ(write(Fd, "[Port]\nNumer=3\n", 15), 15);
                             ASSERT_EQ(ftruncate(Fd, 64 << 20), 0);
                             close(Fd);
                         },
                         "plik jest większy niż 1 MiB"},
        TRefusedReadCase{"JustOverTheBound",
                         [](const QByteArray& P) {
                             QFile File(QFile::decodeName(P));
                             ASSERT_TRUE(File.open(QIODevice::WriteOnly));
                             // 15 bytes of text and PlainFileLimit - 14 of filler make
                             // PlainFileLimit + 1, the smallest size that is refused.
                             File.write("[Port]\nNumer=3\n" + QByteArray(PlainFileLimit - 14, ';'));
                         },
                         "plik jest większy niż 1 MiB"}),
    [](const ::testing::TestParamInfo<TRefusedReadCase>& Info) { return std::string(Info.param.Name); });

TEST_F(IniFileTest, AFileAtTheBoundIsRead)
{
    // 15 + (PlainFileLimit - 15) is exactly PlainFileLimit, so the bound itself is still accepted.
    Put("[Port]\nNumer=3\n" + QByteArray(PlainFileLimit - 15, ';'));
    EXPECT_EQ(TIniFile(Path()).ReadInteger(QStringLiteral("Port"), QStringLiteral("Numer"), 1), 3);
    EXPECT_TRUE(Boxes.isEmpty());
}

TEST_F(IniFileTest, ARefusedFileIsReportedAgainOnlyAfterItWasReadMeanwhile)
{
    const auto Read = [this] {
        const TIniFile Ini(Path());
        Report(Recorder, Ini);
        return Ini.ReadInteger(QStringLiteral("Port"), QStringLiteral("Numer"), 1);
    };
    ASSERT_EQ(mkfifo(PathBytes().constData(), 0600), 0);
    Read();
    Read();
    EXPECT_EQ(Boxes.size(), 1);
    // The pipe has to go before Put, whose open for writing would block on a pipe without a
    // reader.
    ASSERT_EQ(unlink(PathBytes().constData()), 0);
    Put("[Port]\nNumer=3\n");
    // This successful read ends the silence about the file, so the pipe made next is reported as a
    // second box.
    EXPECT_EQ(Read(), 3);
    ASSERT_EQ(unlink(PathBytes().constData()), 0);
    ASSERT_EQ(mkfifo(PathBytes().constData(), 0600), 0);
    Read();
    EXPECT_EQ(Boxes.size(), 2);
}

TEST_F(IniFileTest, AHardLinkIsRewrittenInPlaceAndStaysOneFile)
{
    Put("[Port]\nNumer=2\n");
    const QString Other = Dir.filePath(QStringLiteral("other.ini"));
    // Two names now share one inode. A save by renaming a new file over Path would leave other.ini
    // with the old contents, so the file must be rewritten in place.
    ASSERT_EQ(link(PathBytes().constData(), QFile::encodeName(Other).constData()), 0);
    const ino_t Inode = StatOf(Path()).st_ino;
    TIniFile Ini(Path());
    Ini.WriteInteger(QStringLiteral("Port"), QStringLiteral("Numer"), 3);
    EXPECT_EQ(StatOf(Path()).st_ino, Inode);
    EXPECT_EQ(StatOf(Other).st_ino, Inode);
    EXPECT_EQ(StatOf(Other).st_nlink, 2u);
    EXPECT_EQ(Contents(), QByteArray("[Port]\nNumer=3\n"));
}

TEST_F(IniFileTest, AnotherOwnersFileKeepsItsOwnerAndInode)
{
    Put("[Port]\nNumer=2\n");
    // Giving a file away needs root. A replacement file would belong to the user who saves, so
    // keeping the owner again means writing into the existing file.
    ASSERT_EQ(chown(PathBytes().constData(), 65534, 65534), 0);
    const ino_t Inode = StatOf(Path()).st_ino;
    TIniFile Ini(Path());
    Ini.WriteInteger(QStringLiteral("Port"), QStringLiteral("Numer"), 3);
    EXPECT_EQ(StatOf(Path()).st_ino, Inode);
    EXPECT_EQ(StatOf(Path()).st_uid, 65534u);
    EXPECT_EQ(Contents(), QByteArray("[Port]\nNumer=3\n"));
}

TEST_F(IniFileTest, AWritableFileInAReadOnlyFolderIsRewrittenInPlace)
{
    // The writer's own file, so that only the folder stands in the way of a rename.
    Put("[Port]\nNumer=123456789\nStop=2\n");
    ASSERT_EQ(chown(PathBytes().constData(), 65534, 65534), 0);
    ASSERT_EQ(chmod(QFile::encodeName(Dir.path()).constData(), 0555), 0);
    const ino_t Inode = StatOf(Path()).st_ino;
    {
        TUnprivileged Nobody;
        ASSERT_TRUE(Nobody.Ok());
        TIniFile Ini(Path());
        // The text shrinks from 30 bytes to 22, so an in-place rewrite must also cut the file;
        // otherwise the last 8 old bytes would remain after the new text. The next write makes it
        // grow again.
        Ini.WriteInteger(QStringLiteral("Port"), QStringLiteral("Numer"), 4);
        Ini.WriteString(QStringLiteral("Opcje"), QStringLiteral("Echo"), "1");
    }
    EXPECT_EQ(Contents(), QByteArray("[Port]\nNumer=4\nStop=2\n[Opcje]\nEcho=1\n"));
    EXPECT_EQ(StatOf(Path()).st_ino, Inode);
    EXPECT_EQ(FolderEntries(), QStringList{QStringLiteral("settings.ini")});
}

TEST_F(IniFileTest, TemporariesOfAKilledSaveGoAtTheNextSave)
{
    Put("[Port]\nNumer=2\n");
    // Leaves a half-written temporary, as a save that was killed would.
    const auto Make = [this](const char* Name) {
        QFile File(Dir.filePath(QString::fromLatin1(Name)));
        EXPECT_TRUE(File.open(QIODevice::WriteOnly));
        File.write("[Port]\nNu");
    };
    Make(".settings.ini.0badcafe.tmp");
    Make(".settings.ini.00000001.tmp");
    // Not of the program's own pattern: an editor's file, another file's temporary.
    Make(".settings.ini.swp");
    Make(".other.ini.0badcafe.tmp");
    // A save that is still running holds a lock on its temporary.
    Make(".settings.ini.12345678.tmp");
    // flock belongs to the open file, so a second open, even in this same process, meets the lock
    // as a stranger. That lets the test play the running save itself.
    const int Running = open(QFile::encodeName(Dir.filePath(QStringLiteral(".settings.ini.12345678.tmp"))).constData(),
                             O_RDONLY | O_CLOEXEC);
    ASSERT_GE(Running, 0);
    ASSERT_EQ(flock(Running, LOCK_EX), 0);

    TIniFile Ini(Path());
    Ini.WriteInteger(QStringLiteral("Port"), QStringLiteral("Numer"), 3);
    // The lock has to last until the write is over; closing the descriptor releases it.
    close(Running);
    QStringList Expected{QStringLiteral(".other.ini.0badcafe.tmp"), QStringLiteral(".settings.ini.12345678.tmp"),
                         QStringLiteral(".settings.ini.swp"), QStringLiteral("settings.ini")};
    QStringList Entries = FolderEntries();
    // Sorted so that the comparison does not depend on the order in which QDir lists the names.
    Entries.sort();
    EXPECT_EQ(Entries, Expected);
    EXPECT_EQ(Contents(), QByteArray("[Port]\nNumer=3\n"));
}

TEST_F(IniFileTest, ANameThatIsNotUtf8IsExactlyItsOwnFile)
{
    // The letter d is written as \x64 because a hex escape takes in every hex digit after it, and
    // \xF3d would be read as one escape. The bytes above 0x7F do not form valid UTF-8.
    const QByteArray Bytes = QFile::encodeName(Dir.path()) + "/ustawienia \xB3\xF3\x64\xBC.ini";
    // Qt's own file functions cannot name it, so the folder would not be emptied.
    const auto Remove = qScopeGuard([&Bytes] { unlink(Bytes.constData()); });
    {
        TIniFile Ini(FileNameFromBytes(Bytes));
        Ini.WriteInteger(QStringLiteral("Port"), QStringLiteral("Numer"), 3);
    }
    struct stat St;
    EXPECT_EQ(stat(Bytes.constData(), &St), 0);
    // Not the name that a lossy decoding makes of it.
    EXPECT_NE(stat(QFile::encodeName(QFile::decodeName(Bytes)).constData(), &St), 0);
    EXPECT_EQ(TIniFile(FileNameFromBytes(Bytes)).ReadInteger(QStringLiteral("Port"), QStringLiteral("Numer"), 1), 3);
}

} // namespace

namespace {

TEST_F(IniFileTest, SeveralKeysGoInOneReplacementAndARefusalChangesNone)
{
    Put("[Opcje]\nVarkolen=ASCII\nEcho=0\nLog=\n");
    const ino_t Before = StatOf(Path()).st_ino;
    TIniFile Ini(Path());
    Ini.WriteStrings(QStringLiteral("Opcje"), {{QStringLiteral("Varkolen"), "HEX"},
                                               {QStringLiteral("Echo"), "1"},
                                               {QStringLiteral("Log"), "/tmp/a.log"}});
    EXPECT_EQ(Contents(), QByteArray("[Opcje]\nVarkolen=HEX\nEcho=1\nLog=/tmp/a.log\n"));
    // One new file: the old one was replaced once, not once per key.
    EXPECT_NE(StatOf(Path()).st_ino, Before);
    EXPECT_EQ(FolderEntries(), QStringList{QStringLiteral("settings.ini")});

    const QByteArray Taken = Contents();
    try {
        // The first pair is acceptable and the second is not. Echo must keep its 1, so the pairs
        // are either all taken or all refused.
        Ini.WriteStrings(QStringLiteral("Opcje"), {{QStringLiteral("Echo"), "0"}, {QStringLiteral("Log"), "a\nb"}});
        ADD_FAILURE() << "the write was taken";
    } catch (const EIniFileError& E) {
        EXPECT_EQ(E.ErrorCode, EINVAL);
    }
    EXPECT_EQ(Contents(), Taken);
}

// A file near the bound: the Echo key alone would still fit, the log's name makes it too large.
TEST_F(IniFileTest, ASaveOverTheSizeBoundChangesNothing)
{
    const QByteArray Head("[Opcje]\nVarkolen=ASCII\nEcho=0\nLog=\n");
    // Head is 35 bytes, and with the filler and the final break the file has PlainFileLimit - 99.
    // The longer Log adds 200 and would bring it to PlainFileLimit + 101; Echo keeps its length.
    Put(Head + QByteArray(PlainFileLimit - Head.size() - 100, ';') + '\n');
    const QByteArray Before = Contents();
    TIniFile Ini(Path());
    try {
        Ini.WriteStrings(QStringLiteral("Opcje"),
                         {{QStringLiteral("Echo"), "1"}, {QStringLiteral("Log"), QByteArray(200, 'x')}});
        ADD_FAILURE() << "the write was taken";
    } catch (const EIniFileError& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Nie można pisać do %1: plik byłby większy niż 1 MiB").arg(Path()));
        EXPECT_EQ(E.ErrorCode, EFBIG);
    }
    EXPECT_EQ(Contents(), Before);
}

struct TRefusedWriteCase {
    const char* Name;
    // Makes the fault for the settings file at Path, in Folder; runs as nobody when AsNobody.
    std::function<void(const QString& Path, const QString& Folder)> Make;
    bool AsNobody;
    int Code;
};

void PrintTo(const TRefusedWriteCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class RefusedWrite : public IniFileTest, public ::testing::WithParamInterface<TRefusedWriteCase> {
protected:
    void TearDown() override
    {
        // Done in TearDown because a failed ASSERT leaves the test body early. Left in place, the
        // limit and the ignored signal would affect every later test in this process.
        struct rlimit Unlimited{RLIM_INFINITY, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &Unlimited);
        signal(SIGXFSZ, SIG_DFL);
        IniFileTest::TearDown();
    }
};

TEST_P(RefusedWrite, SaysWhyAndChangesNothing)
{
    Put("[Port]\nNumer=2\n");
    GetParam().Make(Path(), Dir.path());
    // Stays empty where Path cannot be opened, as with a link that leads nowhere; the read after
    // the write must then be empty too.
    QByteArray Before;
    QFile Old(Path());
    if (Old.open(QIODevice::ReadOnly))
        Before = Old.readAll();
    {
        // An optional, so the identity changes only for the cases that ask for it. It is declared
        // before Ini and so outlives it, and it is gone before the file is read again below.
        std::optional<TUnprivileged> Nobody;
        if (GetParam().AsNobody) {
            Nobody.emplace();
            ASSERT_TRUE(Nobody->Ok());
        }
        TIniFile Ini(Path());
        try {
            Ini.WriteStrings(QStringLiteral("Port"), {{QStringLiteral("Numer"), "3"}, {QStringLiteral("Stop"), "2"}});
            ADD_FAILURE() << "the write was taken";
        } catch (const EIniFileError& E) {
            EXPECT_EQ(E.Message(), QStringLiteral("Nie można pisać do %1: %2").arg(Path(), ErrorReason(GetParam().Code)));
            EXPECT_EQ(E.ErrorCode, GetParam().Code);
        }
    }
    QFile After(Path());
    EXPECT_EQ(After.open(QIODevice::ReadOnly) ? After.readAll() : QByteArray(), Before);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RefusedWrite,
    ::testing::Values(
        TRefusedWriteCase{"ReadOnlyFile",
                          [](const QString& P, const QString& F) {
                              ASSERT_EQ(chmod(QFile::encodeName(P).constData(), 0444), 0);
                              // With the folder open to everyone, the file's mode is the only
                              // obstacle, as in ReadOnlyFileRefusesAndKeepsTheEarlierKeys.
                              ASSERT_EQ(chmod(QFile::encodeName(F).constData(), 0777), 0);
                          },
                          true, EACCES},
        TRefusedWriteCase{"MissingFolderOfALink",
                          [](const QString& P, const QString& F) {
                              ASSERT_TRUE(QFile::remove(P));
                              // The folder "none" does not exist, so the link's target cannot be
                              // created, unlike a dangling link into an existing folder.
                              ASSERT_TRUE(QFile::link(F + QStringLiteral("/none/settings.ini"), P));
                          },
                          false, ENOENT},
        TRefusedWriteCase{"LinkLoop",
                          [](const QString& P, const QString&) {
                              ASSERT_TRUE(QFile::remove(P));
                              // The link names itself, so following it never ends and the system
                              // gives up with ELOOP.
                              ASSERT_EQ(symlink(QFile::encodeName(P).constData(), QFile::encodeName(P).constData()), 0);
                          },
                          false, ELOOP},
        // The process may write no file past a few bytes, as a full quota or disk would stop it.
        TRefusedWriteCase{"FileSizeLimit",
                          [](const QString&, const QString&) {
                              // By default this signal ends the process; ignored, it lets the
                              // write fail with EFBIG instead.
                              signal(SIGXFSZ, SIG_IGN);
                              // Only the soft limit drops to 8 bytes, less than the 22 the new
                              // contents need. The hard limit stays unlimited so that TearDown can
                              // raise the soft one again.
                              struct rlimit Small{8, RLIM_INFINITY};
                              ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &Small), 0);
                          },
                          false, EFBIG}),
    [](const ::testing::TestParamInfo<TRefusedWriteCase>& Info) { return std::string(Info.param.Name); });

// PlainFile.h promises that a link is written through: one that leads nowhere yet too.
TEST_F(IniFileTest, ADanglingLinkIsWrittenThroughToTheFileItNames)
{
    const QString Target = Dir.filePath(QStringLiteral("target.ini"));
    // The target is relative and so counts from the link's folder, not from the current directory
    // of the process.
    ASSERT_TRUE(QFile::link(QStringLiteral("target.ini"), Path()));
    TIniFile Ini(Path());
    Ini.WriteInteger(QStringLiteral("Port"), QStringLiteral("Numer"), 3);
    EXPECT_TRUE(QFileInfo(Path()).isSymLink());
    QFile File(Target);
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    EXPECT_EQ(File.readAll(), QByteArray("[Port]\nNumer=3\n"));
}

// A program blocked opening a named pipe for writing would be let go by any reader's open.
TEST_F(IniFileTest, ANamedPipeIsNeverOpened)
{
    ASSERT_EQ(mkfifo(PathBytes().constData(), 0600), 0);
    std::atomic<int> Writer{0};
    std::thread Blocked([this, &Writer] {
        // Stored before the open, which blocks: the test needs the thread's id to watch it asleep.
        // 0 means that the thread has not got this far.
        Writer.store(int(gettid()));
        const int Fd = open(PathBytes().constData(), O_WRONLY | O_CLOEXEC);
        if (Fd >= 0)
            close(Fd);
    });
    // Linux gives here the name of the kernel function a thread sleeps in; a writer waiting for
    // the other end of a pipe shows wait_for_partner.
    const auto Wchan = [&Writer] {
        QFile File(QStringLiteral("/proc/self/task/%1/wchan").arg(Writer.load()));
        return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
    };
    // The read must not start until the writer is asleep in its open, or an open of the pipe by
    // TIniFile could pass unnoticed.
    ASSERT_TRUE(WaitUntil([&] { return Writer.load() != 0 && Wchan() == "wait_for_partner"; }));
    {
        TIniFile Ini(Path());
        EXPECT_EQ(Ini.ReadInteger(QStringLiteral("Port"), QStringLiteral("Numer"), 1), 1);
        EXPECT_THROW(Ini.WriteInteger(QStringLiteral("Port"), QStringLiteral("Numer"), 3), EIniFileError);
    }
    // A reader's open wakes the writer at once; still asleep, it saw none.
    EXPECT_EQ(Wchan(), QByteArray("wait_for_partner"));
    // Opening the reading end lets the writer's open return; without it join would wait forever.
    // O_NONBLOCK keeps this open from waiting for a writer in turn.
    const int Release = open(PathBytes().constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    Blocked.join();
    close(Release);
}

// A folder that takes no new file (here an immutable one) refuses the temporary with EPERM.
TEST_F(IniFileTest, AFolderThatRefusesNewFilesWithEpermGetsTheFileRewrittenInPlace)
{
    Put("[Port]\nNumer=2\n");
    const ino_t Inode = StatOf(Path()).st_ino;
    const int Folder = open(QFile::encodeName(Dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(Folder, 0);
    int Flags = 0;
    ASSERT_EQ(ioctl(Folder, FS_IOC_GETFLAGS, &Flags), 0);
    const int Immutable = Flags | FS_IMMUTABLE_FL;
    // Setting the flag needs a privilege and a file system that supports it. Where that is lacking
    // the test is skipped, but under CI it fails, so that the case does not silently drop out.
    if (ioctl(Folder, FS_IOC_SETFLAGS, &Immutable) != 0) {
        close(Folder);
        if (qEnvironmentVariableIsSet("CI"))
            FAIL() << "the file system keeps no immutable flag";
        GTEST_SKIP() << "the file system keeps no immutable flag";
    }
    // Runs when the test body ends, before the fixture removes the folder: entries of an immutable
    // folder cannot be deleted.
    const auto Restore = qScopeGuard([&] {
        ioctl(Folder, FS_IOC_SETFLAGS, &Flags);
        close(Folder);
    });
    ASSERT_NE(open(QFile::encodeName(Dir.filePath(QStringLiteral("new"))).constData(), O_WRONLY | O_CREAT, 0600), 0);
    ASSERT_EQ(errno, EPERM);
    TIniFile Ini(Path());
    Ini.WriteInteger(QStringLiteral("Port"), QStringLiteral("Numer"), 3);
    EXPECT_EQ(Contents(), QByteArray("[Port]\nNumer=3\n"));
    // The same inode shows that EPERM on the temporary leads to writing into the existing file,
    // just as a folder without write permission does.
    EXPECT_EQ(StatOf(Path()).st_ino, Inode);
}

TEST_F(IniFileTest, AnotherUsersStaleTemporarySurvivesTheCleanUp)
{
    Put("[Port]\nNumer=2\n");
    const QString Stale = Dir.filePath(QStringLiteral(".settings.ini.0badcafe.tmp"));
    {
        QFile File(Stale);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write("[Port]\nNu");
    }
    // The name is one that TemporariesOfAKilledSaveGoAtTheNextSave expects to be removed; the
    // owner is the only difference that can keep it here.
    ASSERT_EQ(chown(QFile::encodeName(Stale).constData(), 65534, 65534), 0);
    TIniFile Ini(Path());
    Ini.WriteInteger(QStringLiteral("Port"), QStringLiteral("Numer"), 3);
    EXPECT_TRUE(QFileInfo::exists(Stale));
    EXPECT_EQ(Contents(), QByteArray("[Port]\nNumer=3\n"));
}

// An editor may have saved the file in UTF-8: its Polish key names are the same keys, and a
// write replaces the line rather than adding a second one.
TEST_F(IniFileTest, KeysSpelledInUtf8AreThePartsKeys)
{
    Put("[Port]\nSzybko\xC5\x9B\xC4\x87=9600\nParzysto\xC5\x9B\xC4\x87=e\n");
    TIniFile Ini(Path());
    EXPECT_EQ(Ini.ReadInteger(QStringLiteral("Port"), QStringLiteral("Szybkość"), 2400), 9600);
    EXPECT_EQ(Ini.ReadString(QStringLiteral("Port"), QStringLiteral("Parzystość"), "n"), QByteArray("e"));
    Ini.WriteInteger(QStringLiteral("Port"), QStringLiteral("Szybkość"), 19200);
    // The changed line is written with the Windows-1250 name, while the untouched one keeps its
    // UTF-8 bytes. One file can therefore hold both spellings, and a lookup has to match either.
    EXPECT_EQ(Contents(), "[Port]\n" + SzybkoscBytes + "=19200\nParzysto\xC5\x9B\xC4\x87=e\n");
}

} // namespace
