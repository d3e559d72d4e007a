// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Files sent and received through a pty: raw to a reader on the far end, and by XMODEM and YMODEM
// against lrzsz's programs there, over a clean line and over one that drops or flips a byte.
#include "serial/CommInt.h"
#include "session/ConsoleSession.h"
#include "session/FileTransfer.h"
#include "session/Transmitter.h"
#include "session/XmodemPacket.h"
#include "support/CannotRun.h"
#include "support/CoreSupport.h"
#include "support/FarEnd.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <atomic>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

// Every byte value, in an order that is not a plain count.
QByteArray Pattern(qint64 Size)
{
    // N * 7 passes through all 256 values in each run of 256 bytes, because 7 is odd, and N / 256
    // shifts the next run by one: byte 0 is 0, byte 1 is 7, byte 256 is 1792 + 1 = 1793, which
    // masks to 1. Neighbouring blocks therefore differ, so a block lost, doubled or swapped shows
    // in a comparison. The pattern repeats after 65536 bytes.
    QByteArray Bytes(int(Size), Qt::Uninitialized);
    for (qint64 N = 0; N < Size; ++N)
        Bytes[int(N)] = char((N * 7 + N / 256) & 0xFF);
    return Bytes;
}

bool WriteFile(const QString& Path, const QByteArray& Bytes)
{
    QFile File(Path);
    // A failed write gives -1, which no size equals. The file closes when File goes out of scope,
    // so the bytes are on disk for whoever opens the path next.
    return File.open(QIODevice::WriteOnly) && File.write(Bytes) == Bytes.size();
}

QByteArray ReadFile(const QString& Path)
{
    QFile File(Path);
    // The marker keeps a file that is not there apart from an empty one, which the cases of size 0
    // need.
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray("<missing>");
}

// What an XMODEM file comes back as: the bytes, then 0x1A up to the end of the last block.
bool PaddedCopy(const QByteArray& Got, const QByteArray& Sent, int MaxPad)
{
    // XMODEM carries no length, so the copy is a whole number of short blocks: 129 bytes come back
    // as 256 with 127 of padding, or as 1024 with 895 if a long block carried them. For an empty
    // file every copy passes startsWith, and the size check is what rejects the nine bytes of
    // "<missing>".
    if (!Got.startsWith(Sent) || Got.size() % Xmodem::ShortBlock != 0 || Got.size() - Sent.size() > MaxPad)
        return false;
    // The check begins after the sent bytes, so data that itself ends in the pad byte is not taken
    // for padding.
    for (qsizetype N = Sent.size(); N < Got.size(); ++N)
        if (Got.at(N) != Xmodem::Pad)
            return false;
    return true;
}

// The port is the slave side of a pty and the test plays the far end on the master side, by hand,
// with TPtyReader or with a program. Finished writes its result into Ended, Succeeded and
// Message_, which the tests wait on and then read.
class TransferTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Comm->SetDeviceName(Pty.SlavePath());
        Comm->SetBaudRate(br115200);
        Comm->SetMonitorEvents({evRxChar});
        // As the window does: each received-data event publishes a block.
        Comm->OnRxChar = [this](QObject*, int) {
            TCaptureOutcome Outcome;
            Session.Receive(Outcome);
        };
        Comm->Open();
        ASSERT_TRUE(Comm->IsOpen());
        // Connected without a context object, the lambda runs inside the emit, so Ended is already
        // true when a call that emits Finished returns. The raw cancel test relies on this.
        QObject::connect(&Transfer, &TFileTransfer::Finished, [this](bool Ok, const QString& Message) {
            Ended = true;
            Succeeded = Ok;
            Message_ = Message;
        });
        // Peak holds the largest count seen at a Progress signal. It shows that the signals
        // themselves reached the full size, which State() read after the end could not tell.
        QObject::connect(&Transfer, &TFileTransfer::Progress, [this] { Peak = std::max(Peak, Transfer.State().Bytes); });
    }
    void TearDown() override { Comm->Close(); }
    // Ended stays true after a transfer, so a test that runs several must clear it first or this
    // returns at once with the old result.
    bool WaitForEnd(int TimeoutMs = 120000) { return WaitUntil([this] { return Ended; }, TimeoutMs); }
    QString Path(const QString& Name) const { return Dir.filePath(Name); }
    // Files in the folder, far end's error file and ours aside.
    QStringList Files(const QString& Folder) const
    {
        // Hidden files are listed too, so a part file left behind under a name with a leading dot
        // would be found.
        return QDir(Folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir Dir;
    TPty Pty;
    TConsoleSession Session;
    // The session owns the port; this is only a pointer to it. The order of these members matters:
    // Session must exist before Comm is taken from it, Tx needs Comm, and Transfer needs both.
    // Destruction runs the other way, so Transfer goes before what it points to.
    TComm* Comm = Session.Comm();
    TTransmitter Tx{Comm};
    TFileTransfer Transfer{&Session, &Tx};
    bool Ended = false;
    bool Succeeded = false;
    QString Message_;
    qint64 Peak = 0;
};

// Reads everything the program writes into a file, as fast as it comes.
class TPtyReader {
public:
    // The file is opened before the thread starts, and from then on only the thread touches it, up
    // to closing it. The test's thread shares nothing with it but the two atomics.
    TPtyReader(int Master, const QString& Path) : FFile(Path)
    {
        FFile.open(QIODevice::WriteOnly);
        FThread = std::thread([this, Master] {
            QByteArray Buffer(65536, Qt::Uninitialized);
            while (!FStop.load()) {
                // The 50 ms limit lets the loop look at FStop on a silent line. Bytes still in the
                // pty when the flag is seen stay unread, so a test waits for the expected Count()
                // before it calls Stop().
                pollfd P{Master, POLLIN, 0};
                if (poll(&P, 1, 50) <= 0)
                    continue;
                const ssize_t N = read(Master, Buffer.data(), size_t(Buffer.size()));
                if (N > 0) {
                    FFile.write(Buffer.constData(), N);
                    // The count is of bytes read from the pty; some may still sit in the file's
                    // buffer. The file is complete only after Stop(), when the thread has closed
                    // it.
                    FCount += N;
                }
            }
            FFile.close();
        });
    }
    ~TPtyReader() { Stop(); }
    void Stop()
    {
        FStop.store(true);
        // After the first join the thread is no longer joinable, so the destructor may call Stop()
        // again after a test has done so.
        if (FThread.joinable())
            FThread.join();
    }
    qint64 Count() const { return FCount.load(); }

private:
    QFile FFile;
    std::atomic<bool> FStop{false};
    std::atomic<qint64> FCount{0};
    std::thread FThread;
};

TEST_F(TransferTest, RawFileOf64MiBArrivesExactWithProgressToItsSize)
{
    constexpr qint64 Size = 64 * 1024 * 1024;
    {
        // The inner scope closes the file, and so flushes it, before the transfer opens it.
        QFile File(Path("big"));
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        const QByteArray Block = Pattern(1024 * 1024);
        for (int N = 0; N < 64; ++N)
            ASSERT_EQ(File.write(Block), Block.size());
    }
    // The reader runs before the send begins, since the pty holds only a little and would
    // otherwise stay full.
    TPtyReader Reader(Pty.Master(), Path("got"));
    ASSERT_EQ(Transfer.SendRaw(Path("big"), {}), QString());
    EXPECT_TRUE(Transfer.Running());
    ASSERT_TRUE(WaitForEnd());
    EXPECT_TRUE(Succeeded) << Message_.toStdString();
    EXPECT_EQ(Transfer.State().Bytes, Size);
    EXPECT_EQ(Peak, Size);
    // The transfer's end does not mean that the far end has read everything, so the bytes are
    // awaited before the reader is stopped.
    ASSERT_TRUE(WaitUntil([&] { return Reader.Count() >= Size; }, 60000));
    Reader.Stop();
    // cmp gives 0 only for identical files. A cmp that cannot be started gives a negative value,
    // which fails the test as well.
    EXPECT_EQ(QProcess::execute(QStringLiteral("cmp"), {Path("big"), Path("got")}), 0);
}

TEST_F(TransferTest, RawCancelStopsTheBytesAndTheLineGoesOnServing)
{
    QFile File(Path("big"));
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    // Growing the file by resize fills it with zeros without writing 256 MiB, and leaves plenty
    // unsent when the cancel comes after the first 1 MiB.
    ASSERT_TRUE(File.resize(256 * 1024 * 1024));
    File.close();
    TPtyReader Reader(Pty.Master(), Path("got"));
    ASSERT_EQ(Transfer.SendRaw(Path("big"), {}), QString());
    ASSERT_TRUE(WaitUntil([&] { return Reader.Count() > 1024 * 1024; }, 60000));
    Transfer.Cancel();
    // Checked without waiting: cancelling a raw send must report its end before Cancel() returns.
    EXPECT_TRUE(Ended);
    EXPECT_FALSE(Succeeded);
    EXPECT_FALSE(Tx.MacroRunning());
    // Whatever was on its way settles; then nothing more comes.
    qint64 Settled = -1;
    // Settled means two equal counts at least 200 ms apart. Starting from -1, the first pass can
    // never match: counts of 5, 6 and 6 MiB end the wait on the third pass. The sleep holds only
    // this thread; the reader goes on in its own.
    ASSERT_TRUE(WaitUntil(
        [&] {
            const qint64 Now = Reader.Count();
            const bool Still = Now == Settled;
            Settled = Now;
            QThread::msleep(200);
            return Still;
        },
        30000));
    EXPECT_LT(Settled, 256 * 1024 * 1024);
    EXPECT_EQ(Tx.SendText("after"), TTransmitter::Sent);
    // The 5 is the length of "after". The exact match would fail if even one more byte of the
    // cancelled file followed.
    ASSERT_TRUE(WaitUntil([&] { return Reader.Count() == Settled + 5; }));
    // A new send must be accepted after a cancel; it is cancelled at once so that the test need
    // not carry the whole file.
    EXPECT_EQ(Transfer.SendRaw(Path("big"), {}), QString());
    Transfer.Cancel();
}

TEST_F(TransferTest, KeysTypedDuringARawSendGoOutBetweenItsChunks)
{
    ASSERT_TRUE(WriteFile(Path("text"), QByteArray(200000, 'a')));
    TPtyReader Reader(Pty.Master(), Path("got"));
    ASSERT_EQ(Transfer.SendRaw(Path("text"), {}), QString());
    ASSERT_TRUE(Transfer.Running());
    EXPECT_EQ(Tx.SendChar('Z'), TTransmitter::Sent);
    // A second send during the first is refused with a message, and the counts below show that the
    // first one was not disturbed.
    EXPECT_FALSE(Transfer.SendRaw(Path("text"), {}).isEmpty());
    ASSERT_TRUE(WaitForEnd());
    // The 200000 bytes of the file and the one typed key.
    ASSERT_TRUE(WaitUntil([&] { return Reader.Count() >= 200001; }));
    Reader.Stop();
    const QByteArray Got = ReadFile(Path("got"));
    EXPECT_EQ(Got.count('Z'), 1);
    EXPECT_EQ(Got.count('a'), 200000);
    // A key held back until the file was out would be the last byte.
    EXPECT_FALSE(Got.endsWith('Z'));
}

TEST_F(TransferTest, PacedSendWaitsAfterBytesAndLines)
{
    ASSERT_TRUE(WriteFile(Path("lines"), "ab\ncd\n"));
    QElapsedTimer Clock;
    Clock.start();
    // The second value is the pause after a line in milliseconds: two line ends make 2 * 100 =
    // 200, the bound checked below. The clock starts before the send, so it cannot miss a part of
    // the pauses.
    ASSERT_EQ(Transfer.SendRaw(Path("lines"), {1, 100}), QString());
    ASSERT_TRUE(WaitForEnd());
    EXPECT_TRUE(Succeeded);
    EXPECT_EQ(Pty.Receive(6), QByteArray("ab\ncd\n"));
    // Two line pauses at the least: a bound from below, never a measure of speed.
    EXPECT_GE(Clock.elapsed(), 200);
}

TEST_F(TransferTest, AnUnreadableFileIsToldAndNothingStarts)
{
    const QString Error = Transfer.SendRaw(Path("none"), {});
    EXPECT_TRUE(Error.startsWith(QStringLiteral("Nie można odczytać pliku"))) << Error.toStdString();
    EXPECT_FALSE(Transfer.Running());
    EXPECT_EQ(Transfer.SendRaw(Dir.path(), {}), Dir.path() + QStringLiteral(" jest folderem."));
    EXPECT_EQ(Transfer.SendFile(Dir.path(), TProtocolKind::Ymodem), Dir.path() + QStringLiteral(" nie jest zwykłym plikiem."));
    EXPECT_TRUE(Transfer.SendFile(Path("none"), TProtocolKind::Xmodem).startsWith(QStringLiteral("Nie można odczytać pliku")));
    EXPECT_FALSE(Transfer.Running());
}

TEST_F(TransferTest, AnXmodemFileThatCannotBeWrittenCancelsTheTransfer)
{
    // The start reports no error although the folder does not exist; the failure arrives later
    // through Finished.
    ASSERT_EQ(Transfer.ReceiveFile(Path(QStringLiteral("no/such/folder/file")), TProtocolKind::Xmodem), QString());
    ASSERT_TRUE(WaitForEnd(20000));
    EXPECT_FALSE(Succeeded);
    EXPECT_TRUE(Message_.startsWith(QStringLiteral("Nie można zapisać pliku"))) << Message_.toStdString();
    // Two CAN bytes in a row are the protocol's cancel. The receiver's start requests may stand
    // before them, so they are searched for and not expected first.
    EXPECT_TRUE(Pty.Receive(16).contains(QByteArray(2, Xmodem::CAN)));
    EXPECT_FALSE(Transfer.Running());
}

// A far end of ours whose every repeat of block 2 comes damaged: the receiver gives up after its
// repeats, tells the far end, and leaves no part of the file behind.
TEST_F(TransferTest, ABlockDamagedAtEveryRepeatFailsCleanly)
{
    ASSERT_EQ(Transfer.ReceiveFile(Path(QStringLiteral("got.bin")), TProtocolKind::Xmodem), QString());
    // The receiver opens with the character that asks for CRC-16, so the packets below are built
    // with a CRC.
    ASSERT_EQ(Pty.Receive(1), QByteArray(1, Xmodem::CRC));
    Pty.Send(Xmodem::Packet(1, Pattern(128), true, false));
    ASSERT_EQ(Pty.Receive(1), QByteArray(1, Xmodem::ACK));
    QByteArray Damaged = Xmodem::Packet(2, Pattern(128), true, false);
    // Byte 50 lies in the data, behind the three bytes of start, block number and its complement.
    // The header stays valid and only the CRC can tell the damage.
    Damaged[50] = char(Damaged[50] ^ 1);
    QByteArray Answers;
    while (!Ended && !Answers.contains(Xmodem::CAN)) {
        Pty.Send(Damaged);
        const QByteArray Answer = Pty.Receive(1);
        // Each damaged copy must get an answer; silence fails the test here and does not leave the
        // loop running.
        ASSERT_FALSE(Answer.isEmpty());
        Answers += Answer;
    }
    ASSERT_TRUE(WaitForEnd(20000));
    EXPECT_FALSE(Succeeded);
    EXPECT_EQ(Message_, QStringLiteral("Zbyt wiele powtórzeń."));
    // Every allowed repeat is asked for with one NAK, and the next damaged copy gets the cancel.
    EXPECT_EQ(Answers.count(Xmodem::NAK), TTransferProtocol::MaxRetries);
    // Block 1 had been accepted, so there was data that could have been left behind.
    EXPECT_EQ(Files(Dir.path()), QStringList());
}

// The protocols against lrzsz.
enum class TWay { Send, Receive };
// Way is seen from our side: with Send the lrzsz program receives, with Receive it sends.
struct TCase {
    TWay Way;
    TProtocolKind Kind;
    // XMODEM with the 8-bit sum instead of CRC-16.
    bool Sum;
    qint64 Size;
};

// The result becomes part of the test's name, so it must be unique and hold only letters, digits
// and underscores: 129 bytes received by XMODEM with the sum give "ReceiveXmodemSum_129".
std::string Describe(const TCase& Case)
{
    std::string Name = Case.Way == TWay::Send ? "Send" : "Receive";
    Name += Case.Kind == TProtocolKind::Ymodem ? "Ymodem" : Case.Kind == TProtocolKind::Xmodem1K ? "Xmodem1K" : "Xmodem";
    if (Case.Sum)
        Name += "Sum";
    return Name + "_" + std::to_string(Case.Size);
}

// GoogleTest finds this by its name and prints the case with it in place of the raw bytes of the
// struct.
void PrintTo(const TCase& Case, std::ostream* Out)
{
    *Out << Describe(Case);
}

std::string CaseName(const testing::TestParamInfo<TCase>& Info)
{
    return Describe(Info.param);
}

class LrzszTest : public TransferTest, public testing::WithParamInterface<TCase> {
protected:
    // Runs the transfer against the lrzsz program; the far end's folder is Peer.
    void Run(const TCase& Case, std::vector<TFarEnd::TFault> Faults = {})
    {
        // An ASSERT leaves only this function and not the test that called it, so each caller
        // looks at HasFatalFailure() and IsSkipped() before it uses the results.
        ASSERT_TRUE(QDir(Dir.path()).mkpath(QStringLiteral("peer")));
        ASSERT_TRUE(QDir(Dir.path()).mkpath(QStringLiteral("ours")));
        Data = Pattern(Case.Size);
        const bool Ymodem = Case.Kind == TProtocolKind::Ymodem;
        QString Program;
        QStringList Arguments;
        if (Case.Way == TWay::Send) {
            ASSERT_TRUE(WriteFile(Path(QStringLiteral("ours/file.bin")), Data));
            Program = Ymodem ? QStringLiteral("rb") : QStringLiteral("rx");
            // XMODEM sends no file name, so rx must be given one, while rb takes it from the
            // sender's block 0. With -c rx asks for CRC-16; without it rx uses the 8-bit sum.
            if (!Ymodem)
                Arguments << (Case.Sum ? QStringLiteral("-b") : QStringLiteral("-c")) << QStringLiteral("file.bin");
        } else {
            ASSERT_TRUE(WriteFile(Path(QStringLiteral("peer/file.bin")), Data));
            Program = Ymodem ? QStringLiteral("sb") : QStringLiteral("sx");
            // The sender chooses the block size, so 1K blocks are asked of sx and our receiver has
            // to accept them.
            if (Case.Kind == TProtocolKind::Xmodem1K)
                Arguments << QStringLiteral("-k");
            Arguments << QStringLiteral("file.bin");
        }
        const QString Found = FindProgram(Program);
        if (Found.isEmpty())
            CANNOT_RUN("lrzsz's " + Program.toStdString() + " is not installed");
        // The program runs in the peer folder, which is why its arguments name the file without a
        // path.
        TFarEnd Peer(Pty.Master(), Found, Arguments, Path(QStringLiteral("peer")), std::move(Faults));
        QString Error;
        if (Case.Way == TWay::Send)
            Error = Transfer.SendFile(Path(QStringLiteral("ours/file.bin")), Case.Kind);
        else
            Error = Transfer.ReceiveFile(Ymodem ? Path(QStringLiteral("ours")) : Path(QStringLiteral("ours/got.bin")),
                                         Case.Kind, Case.Sum);
        ASSERT_EQ(Error, QString());
        // Unlike a raw send, between whose chunks typed keys may go out, a protocol needs the line
        // to itself from its start.
        EXPECT_TRUE(Transfer.OwnsLine());
        ASSERT_TRUE(WaitForEnd(300000));
        // Peer ends with this function, so what the tests check later is copied into members.
        PeerExit = Peer.Wait(60000);
        PeerErrors = Peer.Errors();
        FaultsDone = Peer.FaultsDone();
        EXPECT_FALSE(Transfer.Running());
    }

    QByteArray Data;
    int PeerExit = -1;
    QByteArray PeerErrors;
    int FaultsDone = 0;
};

TEST_P(LrzszTest, TheFileArrivesWhole)
{
    const TCase Case = GetParam();
    Run(Case);
    if (HasFatalFailure() || IsSkipped())
        return;
    ASSERT_TRUE(Succeeded) << Message_.toStdString() << "\n" << PeerErrors.toStdString();
    EXPECT_EQ(PeerExit, 0) << PeerErrors.toStdString();
    const bool Ymodem = Case.Kind == TProtocolKind::Ymodem;
    const QString Got = Case.Way == TWay::Send ? Path(QStringLiteral("peer/file.bin"))
                        : Ymodem              ? Path(QStringLiteral("ours/file.bin"))
                                              : Path(QStringLiteral("ours/got.bin"));
    const QByteArray Bytes = ReadFile(Got);
    // YMODEM's block 0 tells the file's size, so the copy must match exactly; an XMODEM copy may
    // carry up to one long block less a byte of padding.
    if (Ymodem)
        EXPECT_EQ(Bytes, Data);
    else
        EXPECT_TRUE(PaddedCopy(Bytes, Data, Xmodem::LongBlock - 1)) << Bytes.size() << " bytes for " << Data.size();
    // Exactly one file: the received one, with no temporary file beside it.
    if (Case.Way == TWay::Receive)
        EXPECT_EQ(Files(Path(QStringLiteral("ours"))).size(), 1) << Files(Path(QStringLiteral("ours"))).join(' ').toStdString();
}

std::vector<TCase> AllCases()
{
    std::vector<TCase> Cases;
    // The sizes lie on and around the block limits of 128 and 1024, with an empty file as well.
    // 300000 bytes make 293 long or 2344 short blocks, so the one-byte block number wraps. This
    // gives 2 * 3 * 8 = 48 cases, and the sum adds 2 * 3 = 6.
    for (const TWay Way : {TWay::Send, TWay::Receive})
        for (const TProtocolKind Kind : {TProtocolKind::Xmodem, TProtocolKind::Xmodem1K, TProtocolKind::Ymodem})
            for (const qint64 Size : {0, 1, 127, 128, 129, 1024, 1025, 300000})
                Cases.push_back({Way, Kind, false, Size});
    for (const TWay Way : {TWay::Send, TWay::Receive})
        for (const qint64 Size : {1, 129, 300000})
            Cases.push_back({Way, TProtocolKind::Xmodem, true, Size});
    return Cases;
}

INSTANTIATE_TEST_SUITE_P(Lrzsz, LrzszTest, testing::ValuesIn(AllCases()), CaseName);

// A byte dropped or flipped on the way: the block is repeated and the file is right, or the
// transfer fails and leaves no file of ours behind.
struct TNoisyCase {
    TCase Transfer;
    TFarEnd::TFault Fault;
};

// Its tests are plain TEST_F ones that pass their own cases to Run(); GetParam() has no value in
// them.
class NoisyLineTest : public LrzszTest {};

TEST_F(NoisyLineTest, ARepeatedBlockMendsADamagedOne)
{
    const std::vector<TNoisyCase> Cases = {
        {{TWay::Receive, TProtocolKind::Ymodem, false, 5000}, {false, 2000, false}},
        {{TWay::Receive, TProtocolKind::Xmodem1K, false, 5000}, {false, 1500, true}},
        {{TWay::Send, TProtocolKind::Ymodem, false, 5000}, {true, 3000, false}},
        {{TWay::Send, TProtocolKind::Xmodem, false, 1000}, {true, 400, true}},
        {{TWay::Receive, TProtocolKind::Xmodem, false, 1000}, {true, 2, false}},
    };
    for (const TNoisyCase& Case : Cases) {
        SCOPED_TRACE(Describe(Case.Transfer) + (Case.Fault.Drop ? " drop" : " flip"));
        // SetUp has already opened the port, and a later round finds it open from the one before.
        // Closing and opening it gives each round a fresh start.
        TransferTest::TearDown();
        // Left true from the last round, it would end the wait inside Run() at once.
        Ended = false;
        Comm->Open();
        // A file from the last round must not pass for this round's result; Run() makes both
        // folders again.
        QDir(Path(QStringLiteral("ours"))).removeRecursively();
        QDir(Path(QStringLiteral("peer"))).removeRecursively();
        Run(Case.Transfer, {Case.Fault});
        if (HasFatalFailure() || IsSkipped())
            return;
        // Without this a fault that never took place would let the case pass as if it had been
        // mended.
        EXPECT_EQ(FaultsDone, 1);
        const bool Ymodem = Case.Transfer.Kind == TProtocolKind::Ymodem;
        const QString Got = Case.Transfer.Way == TWay::Send ? Path(QStringLiteral("peer/file.bin"))
                            : Ymodem                       ? Path(QStringLiteral("ours/file.bin"))
                                                           : Path(QStringLiteral("ours/got.bin"));
        if (Succeeded) {
            // The damage was seen and mended by a repeat, not passed over.
            EXPECT_GE(Transfer.State().Retries, 1);
            const QByteArray Bytes = ReadFile(Got);
            // Padding is allowed for XMODEM only, as on the clean line.
            EXPECT_TRUE(Ymodem ? Bytes == Data : PaddedCopy(Bytes, Data, Xmodem::LongBlock - 1));
        } else if (Case.Transfer.Way == TWay::Receive) {
            EXPECT_EQ(Files(Path(QStringLiteral("ours"))), QStringList()) << Message_.toStdString();
        }
    }
}

TEST_F(NoisyLineTest, ACancelledReceiveLeavesNothingAndTellsTheFarEnd)
{
    ASSERT_TRUE(QDir(Dir.path()).mkpath(QStringLiteral("peer")));
    ASSERT_TRUE(QDir(Dir.path()).mkpath(QStringLiteral("ours")));
    // Two million bytes leave most of the file to come when the cancel is made at a little over
    // 20000.
    ASSERT_TRUE(WriteFile(Path(QStringLiteral("peer/file.bin")), Pattern(2000000)));
    const QString Sb = FindProgram(QStringLiteral("sb"));
    if (Sb.isEmpty())
        CANNOT_RUN("lrzsz's sb is not installed");
    TFarEnd Peer(Pty.Master(), Sb, {QStringLiteral("file.bin")}, Path(QStringLiteral("peer")));
    ASSERT_EQ(Transfer.ReceiveFile(Path(QStringLiteral("ours")), TProtocolKind::Ymodem), QString());
    ASSERT_TRUE(WaitUntil([&] { return Transfer.State().Bytes > 20000; }, 60000));
    Transfer.Cancel();
    // The cancel of a protocol transfer is waited for, where the raw one must be over on return.
    ASSERT_TRUE(WaitForEnd());
    EXPECT_FALSE(Succeeded);
    EXPECT_EQ(Message_, QStringLiteral("Przerwano."));
    // A non-zero exit shows that sb did not take the transfer for a complete one.
    EXPECT_NE(Peer.Wait(60000), 0);
    EXPECT_EQ(Files(Path(QStringLiteral("ours"))), QStringList());
}

TEST_F(NoisyLineTest, AFileIsReplacedOnlyWhenTheUserSaysSo)
{
    for (const bool Replace : {false, true}) {
        SCOPED_TRACE(Replace);
        TransferTest::TearDown();
        Ended = false;
        Comm->Open();
        ASSERT_TRUE(QDir(Dir.path()).mkpath(QStringLiteral("ours")));
        ASSERT_TRUE(WriteFile(Path(QStringLiteral("ours/file.bin")), "old"));
        QString Asked;
        // The handler refers to this round's Asked and Replace, so it must be set anew before each
        // Run().
        Transfer.ReplaceExisting = [&](const QString& Path) {
            Asked = Path;
            return Replace;
        };
        Run({TWay::Receive, TProtocolKind::Ymodem, false, 1025});
        if (HasFatalFailure() || IsSkipped())
            return;
        // The question names the final file, not a temporary one.
        EXPECT_EQ(Asked, Path(QStringLiteral("ours/file.bin")));
        // A refusal ends the transfer as failed, and the old three bytes stay as they were.
        EXPECT_EQ(Succeeded, Replace) << Message_.toStdString();
        EXPECT_EQ(ReadFile(Path(QStringLiteral("ours/file.bin"))), Replace ? Data : QByteArray("old"));
        EXPECT_EQ(Files(Path(QStringLiteral("ours"))), QStringList{QStringLiteral("file.bin")});
    }
}

// A far end of ours, whose block 0 names a file outside the folder.
class FarNameTest : public TransferTest, public testing::WithParamInterface<const char*> {};

TEST_P(FarNameTest, IsRefusedAndNothingIsWritten)
{
    // The receiving folder lies one level down, so a name that climbs out of it lands in "ours",
    // where the check at the end can see it.
    ASSERT_TRUE(QDir(Dir.path()).mkpath(QStringLiteral("ours/inner")));
    ASSERT_EQ(Transfer.ReceiveFile(Path(QStringLiteral("ours/inner")), TProtocolKind::Ymodem), QString());
    ASSERT_EQ(Pty.Receive(1), QByteArray(1, Xmodem::CRC));
    // $DIR becomes the absolute path of "ours", known only while the test runs.
    const QByteArray Name = QByteArray(GetParam()).replace("$DIR", QFile::encodeName(Path(QStringLiteral("ours"))));
    Pty.Send(Xmodem::Packet(0, Xmodem::HeaderData(Name, 3, 0), true, false));
    ASSERT_TRUE(WaitForEnd(20000));
    EXPECT_FALSE(Succeeded);
    EXPECT_TRUE(Message_.startsWith(QStringLiteral("Odrzucono nazwę pliku"))) << Message_.toStdString();
    EXPECT_TRUE(Pty.Receive(8).contains(QByteArray(2, Xmodem::CAN)));
    // Only files are listed, so the folder "inner" itself does not count here.
    EXPECT_EQ(Files(Path(QStringLiteral("ours"))), QStringList());
    EXPECT_EQ(Files(Path(QStringLiteral("ours/inner"))), QStringList());
}

// The first three names all lead to ours/evil: by one step up, by an absolute path, and by
// a/../../evil, which enters one folder and climbs two. The others are a bare parent folder, a
// name with a control character, and one that ends in a slash and so names no file.
INSTANTIATE_TEST_SUITE_P(Names, FarNameTest,
                         testing::Values("../evil", "$DIR/evil", "a/../../evil", "..", "ev\x01il", "dir/"));

} // namespace
