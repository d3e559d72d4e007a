/*
 * Checks TIniFile against real files in a temporary folder, which each test gets fresh from the
 * fixture. A test puts raw bytes in place or lets the class write them, then compares the values
 * read back or the exact bytes on disk. Two tables cover reading of strings and of integers; the
 * single tests after them cover cutting, encoding, line ends, links and permissions. Refused
 * writes go through one helper, which expects EIniFileError, and the tests then check that the
 * file and its folder are as they were.
 */
#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The settings key names as the original platform stores them.
const QByteArray SzybkoscBytes("\x53\x7A\x79\x62\x6B\x6F\x9C\xE6");
// The last two bytes are ś and ć in Windows-1250. UTF-8 would take two bytes for each, so a file
// written in the wrong encoding fails the byte comparisons.
const QByteArray ParzystoscBytes("\x50\x61\x72\x7A\x79\x73\x74\x6F\x9C\xE6");

class IniFileTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs without its folder.
    void SetUp() override { ASSERT_TRUE(Dir.isValid()); }

    QString Path() const { return Dir.filePath(QStringLiteral("settings.ini")); }

    // Replaces the whole file. The QFile closes on return, so the bytes are on disk before a
    // TIniFile opens the path.
    void Put(const QByteArray& Content)
    {
        QFile File(Path());
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(Content);
    }

    // A file that cannot be opened gives an empty array, the same as an empty file; tests that
    // care about the difference look at FolderEntries as well.
    QByteArray Contents() const
    {
        QFile File(Path());
        return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
    }

    // Hidden entries are included so that a helper file with a leading dot, left behind by a
    // write, would show up too.
    QStringList FolderEntries() const
    {
        return QDir(Dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir Dir;
};

// Passes only if the write throws EIniFileError with the message that names this object's file.
// ADD_FAILURE does not throw, so a write that goes through is reported and the test carries on to
// its checks of the file.
void ExpectRefused(TIniFile& Ini, const QString& Section, const QString& Ident, const QByteArray& Value)
{
    try {
        Ini.WriteString(Section, Ident, Value);
        ADD_FAILURE() << "the write was taken";
    } catch (const EIniFileError& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Nie można pisać do ") + Ini.FileName());
    }
}

struct TReadCase {
    const char* Name;
    QByteArray Content;
    QString Section;
    QString Ident;
    // The text "default" here means that the key must not be found, as that is what the test
    // passes as the default.
    QByteArray Expected;
};

class IniFileRead : public IniFileTest, public ::testing::WithParamInterface<TReadCase> {};

TEST_P(IniFileRead, FindsTheValue)
{
    Put(GetParam().Content);
    const TIniFile Ini(Path());
    EXPECT_EQ(Ini.ReadString(GetParam().Section, GetParam().Ident, "default"), GetParam().Expected);
}

// The table fixes the matching rules. Bytes 8C C6 are the capitals of 9C E6 in Windows-1250, so
// ignoring case must work beyond ASCII. Blanks are trimmed at both ends but kept inside: "  3 x
// \t" gives "3 x". A key with nothing after "=" counts as found and gives an empty string, not the
// default. Only the first "=" splits a line, and of two equal keys the first wins.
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
    // No case has -99 as a number to be parsed, so getting it back shows that the text was turned
    // down.
    EXPECT_EQ(Ini.ReadInteger(QStringLiteral("Port"), QStringLiteral("BuforWe"), -99), GetParam().Expected);
}

// Hex may fill all 32 bits and wraps to a signed value, so $FFFFFFFF is -1, while decimal stops at
// the int range: 2147483647 is read and 2147483648 gives the default. A value must be a number as
// a whole; "12a" is not read as 12.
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
    // Here the folder "sub" is missing as well as the file; the second object below has its folder
    // but no file. Reading must create neither.
    const TIniFile Ini(Dir.filePath(QStringLiteral("sub/settings.ini")));
    EXPECT_EQ(Ini.ReadString(QStringLiteral("Port"), QStringLiteral("Stop"), "1"), QByteArray("1"));
    EXPECT_EQ(Ini.ReadInteger(QStringLiteral("Port"), QStringLiteral("Numer"), 1), 1);
    const TIniFile Here(Path());
    EXPECT_EQ(Here.ReadInteger(QStringLiteral("Port"), QStringLiteral("Numer"), 1), 1);
    EXPECT_TRUE(FolderEntries().isEmpty());
}

TEST_F(IniFileTest, ValuesComeBackCutTo2047Bytes)
{
    const QByteArray Long(3000, 'x');
    TIniFile Ini(Path());
    Ini.WriteString(QStringLiteral("Opcje"), QStringLiteral("Log"), Long);
    EXPECT_EQ(Ini.ReadString(QStringLiteral("Opcje"), QStringLiteral("Log"), ""), QByteArray(2047, 'x'));
    // The file holds all 3000 bytes, so the cut to 2047 happens on reading and not on writing.
    EXPECT_TRUE(Contents().contains(Long));
    // The key is absent, so this shows that a default is cut to the same length as a stored value.
    EXPECT_EQ(Ini.ReadString(QStringLiteral("Opcje"), QStringLiteral("Brak"), Long), QByteArray(2047, 'x'));
}

TEST_F(IniFileTest, FileWrittenTheWindowsWayReadsRight)
{
    // Blanks around "=", CR LF line ends and an empty line between sections must all be accepted.
    // The escape in "Bit\xF3w" ends before the w, which is not a hex digit.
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
    EXPECT_EQ(Ini.ReadString(QStringLiteral("Opcje"), QStringLiteral("Log"), "x"), QByteArray(""));
}

TEST_F(IniFileTest, FirstWriteCreatesTheFileInWindows1250WithLf)
{
    TIniFile Ini(Path());
    Ini.WriteInteger(QStringLiteral("Port"), QStringLiteral("Szybkość"), 9600);
    Ini.WriteString(QStringLiteral("Port"), QStringLiteral("Parzystość"), "e");
    Ini.WriteInteger(QStringLiteral("Opcje"), QStringLiteral("Echo"), -1);
    // Sections and keys stand in the order of the writes, with no blanks around "=" and no empty
    // line between sections.
    EXPECT_EQ(Contents(), "[Port]\n" + SzybkoscBytes + "=9600\n" + ParzystoscBytes + "=e\n[Opcje]\nEcho=-1\n");
    EXPECT_EQ(FolderEntries(), QStringList{QStringLiteral("settings.ini")});
}

TEST_F(IniFileTest, WriteChangesOnlyItsOwnLine)
{
    const QByteArray Before = "; hand-written\r\n[Port]\r\nNUMER = 1\r\nStop=2\r\n\r\n[Opcje]\nEcho=0\n";
    Put(Before);
    TIniFile Ini(Path());
    // Section and key are found whatever their case. The line is rebuilt with the caller's
    // spelling and LF, so "NUMER = 1" with CR LF becomes "Numer=5" with LF, while the untouched
    // lines keep their CR LF.
    Ini.WriteInteger(QStringLiteral("port"), QStringLiteral("Numer"), 5);
    EXPECT_EQ(Contents(), "; hand-written\r\n[Port]\r\nNumer=5\nStop=2\r\n\r\n[Opcje]\nEcho=0\n");
    // A new key goes after the last line of its section that is not empty, so the empty line still
    // parts it from [Opcje].
    Ini.WriteString(QStringLiteral("Port"), QStringLiteral("Bitów"), "7");
    EXPECT_EQ(Contents(), "; hand-written\r\n[Port]\r\nNumer=5\nStop=2\r\nBit\xF3w=7\n\r\n[Opcje]\nEcho=0\n");
    // A section that does not exist yet is added at the end of the file.
    Ini.WriteString(QStringLiteral("Makroinstrukcje"), QStringLiteral("Alt0"), "&0D");
    EXPECT_EQ(Contents(), "; hand-written\r\n[Port]\r\nNumer=5\nStop=2\r\nBit\xF3w=7\n\r\n[Opcje]\nEcho=0\n"
                          "[Makroinstrukcje]\nAlt0=&0D\n");
    EXPECT_EQ(Ini.ReadInteger(QStringLiteral("PORT"), QStringLiteral("numer"), 1), 5);
}

TEST_F(IniFileTest, KeyAddedToAFileWithoutFinalLineBreak)
{
    Put("[Port]\nNumer=2");
    TIniFile Ini(Path());
    // The unfinished last line must get its line break first, or the result would be
    // "Numer=2Stop=2".
    Ini.WriteString(QStringLiteral("Port"), QStringLiteral("Stop"), "2");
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
    // The mode is set explicitly, so it does not depend on the umask. A write that made a new file
    // with default permissions would be likely to lose it.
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
    // A write that replaced the path it was given would turn the link into a plain file and leave
    // the target with the old value.
    EXPECT_TRUE(QFileInfo(Link).isSymLink());
    EXPECT_EQ(Contents(), QByteArray("[Port]\nNumer=3\n"));
}

TEST_F(IniFileTest, LineBreakInAValueIsRefusedAndTheFileStaysUnchanged)
{
    TIniFile Ini(Path());
    // Written as it stands, this value would start a new [Port] section and set a key there. No
    // file exists yet, and the refusal must not create one.
    ExpectRefused(Ini, QStringLiteral("Opcje"), QStringLiteral("Log"), "a\n[Port]\nNumer=9");
    EXPECT_TRUE(FolderEntries().isEmpty());
    Ini.WriteString(QStringLiteral("Opcje"), QStringLiteral("Log"), "/tmp/a.log");
    const QByteArray Before = Contents();
    // LF and CR are each refused alone, and the key name is held to the same rule as the value.
    ExpectRefused(Ini, QStringLiteral("Opcje"), QStringLiteral("Log"), "/tmp/b\n.log");
    ExpectRefused(Ini, QStringLiteral("Opcje"), QStringLiteral("Log"), "/tmp/b\r.log");
    ExpectRefused(Ini, QStringLiteral("Opcje"), QStringLiteral("Log\nNumer"), "1");
    EXPECT_EQ(Contents(), Before);
    EXPECT_EQ(Ini.ReadString(QStringLiteral("Opcje"), QStringLiteral("Log"), ""), QByteArray("/tmp/a.log"));
}

TEST_F(IniFileTest, ReadOnlyFileRefusesAndKeepsTheEarlierKeys)
{
    TIniFile Ini(Path());
    Ini.WriteInteger(QStringLiteral("Port"), QStringLiteral("Numer"), 3);
    Ini.WriteInteger(QStringLiteral("Port"), QStringLiteral("Szybkość"), 9600);
    const QByteArray Before = Contents();
    ASSERT_EQ(chmod(QFile::encodeName(Path()).constData(), 0444), 0);
    // The folder is open to everyone, so only the file's own mode can cause the refusal. Replacing
    // a file by a rename asks for rights on the folder alone and would get past a read-only file.
    ASSERT_EQ(chmod(QFile::encodeName(Dir.path()).constData(), 0777), 0);
    {
        // Root is not held back by mode bits, so the refused writes stay within the scope of this
        // object.
        TUnprivileged Nobody;
        ASSERT_TRUE(Nobody.Ok());
        ExpectRefused(Ini, QStringLiteral("Port"), QStringLiteral("Numer"), "4");
        ExpectRefused(Ini, QStringLiteral("Port"), QStringLiteral("Stop"), "2");
    }
    EXPECT_EQ(Contents(), Before);
    EXPECT_EQ(Ini.ReadInteger(QStringLiteral("Port"), QStringLiteral("Szybkość"), 2400), 9600);
    EXPECT_EQ(FolderEntries(), QStringList{QStringLiteral("settings.ini")});
}

TEST_F(IniFileTest, ReadOnlyFolderRefusesAndLeavesNothingBehind)
{
    TIniFile Ini(Path());
    Ini.WriteInteger(QStringLiteral("Port"), QStringLiteral("Numer"), 3);
    const QByteArray Before = Contents();
    // The reverse of the test before: the file may be written by everyone, and the folder's mode
    // alone must make the write fail.
    ASSERT_EQ(chmod(QFile::encodeName(Path()).constData(), 0666), 0);
    ASSERT_EQ(chmod(QFile::encodeName(Dir.path()).constData(), 0555), 0);
    {
        TUnprivileged Nobody;
        ASSERT_TRUE(Nobody.Ok());
        ExpectRefused(Ini, QStringLiteral("Port"), QStringLiteral("Numer"), "4");
    }
    // Without write permission on the folder an ordinary user could not remove its entries, and
    // the temporary folder would stay behind after the test.
    ASSERT_EQ(chmod(QFile::encodeName(Dir.path()).constData(), 0700), 0);
    EXPECT_EQ(Contents(), Before);
    EXPECT_EQ(FolderEntries(), QStringList{QStringLiteral("settings.ini")});
}

TEST_F(IniFileTest, MissingFolderRefuses)
{
    TIniFile Ini(Dir.filePath(QStringLiteral("none/settings.ini")));
    ExpectRefused(Ini, QStringLiteral("Port"), QStringLiteral("Numer"), "4");
    // The missing folder is not made for the sake of the write.
    EXPECT_TRUE(FolderEntries().isEmpty());
}

} // namespace
