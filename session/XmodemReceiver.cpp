// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/XmodemReceiver.h"

#include "base/InOutError.h"
#include "session/XmodemPacket.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>

using namespace Xmodem;

namespace {
// Qt's file classes keep no errno of their own: the system's reason where the failed call left
// one, else Qt's text.
QString WriteFailure(const QString& Path, int Code, const QString& QtReason)
{
    return QStringLiteral("Nie można zapisać pliku %1: %2").arg(Path, Code != 0 ? ErrorReason(Code) : QtReason);
}
} // namespace

TXmodemReceiver::TXmodemReceiver(TProtocolKind Kind, const QString& Target, QObject* Parent)
    : TTransferProtocol(Parent), FKind(Kind), FTarget(Target)
{
}

// XMODEM carries no name, so its file is opened before the first ask; when that fails, OpenFile
// has already abandoned the transfer. YMODEM opens files only as their block 0 arrives, and uses
// CRC-16 whatever SetChecksum said.
void TXmodemReceiver::Start()
{
    if (FKind == TProtocolKind::Ymodem) {
        FCrc = true;
        FWantHeader = true;
    } else if (!OpenFile(FTarget)) {
        return;
    }
    AskForStart();
}

void TXmodemReceiver::AskForStart()
{
    // Tells TimedOut to repeat this ask instead of sending a NAK for a missing packet.
    FStarting = true;
    Reply(FCrc ? CRC : NAK);
    Expect(StartPollMs);
}

void TXmodemReceiver::Reply(char Byte)
{
    Send(QByteArray(1, Byte));
}

void TXmodemReceiver::Received(const QByteArray& Bytes)
{
    if (Done())
        return;
    FBuffer += Bytes;
    if (!FAsking)
        Process();
}

// Takes packets and control bytes off the front of the buffer. The conditions are tested again on
// each round, because handling one item can end the transfer or open a question, and the bytes
// behind it must then stay untouched.
void TXmodemReceiver::Process()
{
    while (!FBuffer.isEmpty() && !Done() && !FAsking) {
        const char Lead = FBuffer.at(0);
        if (Lead == SOH || Lead == STX) {
            const TParsed Packet = Parse(FBuffer, FCrc);
            if (Packet.State == TParsed::Incomplete) {
                // The part received stays in the buffer and is parsed again from its start when
                // more arrives. 1024 + 5 is the longest packet, a long block with CRC-16.
                Expect(AnswerMs, LongBlock + 5);
                return;
            }
            if (Packet.State == TParsed::Bad) {
                // What follows a damaged packet is its rest or noise: the sender repeats it whole.
                FBuffer.clear();
                if (Retry()) {
                    Reply(NAK);
                    Expect(AnswerMs, LongBlock + 5);
                }
                return;
            }
            // Removed before Accept, which can reach BeginFile and so run Process again on the
            // same buffer. Packet.Data is a copy and survives the removal.
            FBuffer.remove(0, Packet.Length);
            Accept(Packet.Data, Packet.Number);
        } else if (Lead == EOT) {
            FBuffer.remove(0, 1);
            EndOfFile();
        } else if (Lead == CAN) {
            // One CAN may be noise; it stays in the buffer until the next byte shows whether it is
            // a pair.
            if (FBuffer.size() < 2)
                return;
            if (FBuffer.at(1) == CAN) {
                Finish(false, QStringLiteral("Druga strona przerwała transmisję."));
                return;
            }
            FBuffer.remove(0, 1);
        } else {
            FBuffer.remove(0, 1);
        }
    }
}

void TXmodemReceiver::Accept(const QByteArray& Data, uint8_t Number)
{
    if (FWantHeader && Number == 0) {
        AcceptHeader(Data);
        return;
    }
    // While block 0 is awaited no other number will do. Later only the expected block or the one
    // before it passes. The cast keeps the comparison in 8 bits: after block 255 FExpected is 0,
    // and 255 is still known as a repeat.
    if (FWantHeader || (Number != FExpected && Number != uint8_t(FExpected - 1))) {
        Abandon(QStringLiteral("Blok spoza kolejności."));
        return;
    }
    FStarting = false;
    FFirstEot = false;
    Answered();
    if (Number == FExpected) {
        // With 1000 bytes to come, a long block gives 1000 and its last 24, the padding, are
        // dropped. With the size unknown the whole block is kept.
        const qint64 Keep = FRemaining < 0 ? Data.size() : std::min<qint64>(FRemaining, Data.size());
        // Write has abandoned the transfer by then, so a block that was not stored gets no ACK.
        if (!Write(Data.left(int(Keep))))
            return;
        if (FRemaining >= 0)
            FRemaining -= Keep;
        FState.Bytes += Keep;
        ++FState.Block;
        ++FExpected;
        emit Progress();
    }
    // A repeat of the block before: its ACK was lost.
    Reply(ACK);
    Expect(AnswerMs, LongBlock + 5);
}

void TXmodemReceiver::AcceptHeader(const QByteArray& Data)
{
    const THeader Header = ParseHeader(Data);
    // An empty name is acknowledged too, and ends the batch as a success.
    if (Header.Name.isEmpty()) {
        Reply(ACK);
        Finish(true, QString());
        return;
    }
    const QByteArray Name = SafeName(Header.Name);
    // The message shows the name percent-encoded, so a control byte such as 0x1B appears as %1B.
    if (Name.isEmpty()) {
        Abandon(QStringLiteral("Odrzucono nazwę pliku od drugiej strony: %1")
                    .arg(QString::fromLatin1(Header.Name.toPercentEncoding("/. "))));
        return;
    }
    const QString Path = QDir(FTarget).filePath(QFile::decodeName(Name));
    if (!QFileInfo::exists(Path)) {
        BeginFile(Path, Header.Size);
        return;
    }
    // Asked from the event loop, not from within the delivery of received bytes; what comes
    // meanwhile waits in the buffer.
    FAsking = true;
    QMetaObject::invokeMethod(
        this,
        [this, Path, Size = Header.Size] {
            // With no callback set the answer is no. FAsking stays true until the callback
            // returns, so Received only collects bytes meanwhile.
            const bool Replace = ReplaceExisting && ReplaceExisting(Path);
            FAsking = false;
            // The transfer may have ended while the question was open; no file may be opened then.
            if (Done())
                return;
            if (!Replace) {
                Abandon(QStringLiteral("Plik %1 istnieje; nie zastąpiono go.").arg(Path));
                return;
            }
            BeginFile(Path, Size);
        },
        Qt::QueuedConnection);
}

void TXmodemReceiver::BeginFile(const QString& Path, qint64 Size)
{
    // Block 0 gets its ACK only once the file is open; a failed open abandons instead.
    if (!OpenFile(Path))
        return;
    Answered();
    FWantHeader = false;
    FFirstEot = false;
    FExpected = 1;
    FRemaining = Size;
    FState.Bytes = 0;
    // An unknown size shows as a total of 0, while FRemaining keeps the -1 that tells Accept not
    // to cut.
    FState.Total = std::max<qint64>(Size, 0);
    FState.Block = 0;
    emit Progress();
    Reply(ACK);
    AskForStart();
    // Packets that came while the question was open.
    Process();
}

void TXmodemReceiver::EndOfFile()
{
    // Between files FFile is null, so an EOT here must not reach Commit.
    if (FWantHeader) {
        Reply(NAK);
        return;
    }
    // YMODEM answers the first EOT with NAK: a lone EOT byte may be noise.
    if (FKind == TProtocolKind::Ymodem && !FFirstEot) {
        FFirstEot = true;
        Reply(NAK);
        Expect(AnswerMs);
        return;
    }
    // Committed before the ACK, so the sender hears of success only when the file is in place
    // under its own name.
    if (!Commit())
        return;
    Reply(ACK);
    if (FKind != TProtocolKind::Ymodem) {
        Finish(true, QString());
        return;
    }
    FWantHeader = true;
    FFirstEot = false;
    // Gives the wait for the next block 0 its full number of asks.
    FStartPolls = 0;
    AskForStart();
}

bool TXmodemReceiver::OpenFile(const QString& Path)
{
    FFile = std::make_unique<QSaveFile>(Path);
    // If no temporary file can be made, open fails rather than writing straight over the target.
    FFile->setDirectWriteFallback(false);
    // Cleared so that an older error is not reported as the reason for this one.
    errno = 0;
    if (!FFile->open(QIODevice::WriteOnly)) {
        const QString Failure = WriteFailure(Path, errno, FFile->errorString());
        FFile.reset();
        Abandon(Failure);
        return false;
    }
    return true;
}

bool TXmodemReceiver::Write(const QByteArray& Data)
{
    errno = 0;
    if (FFile->write(Data) == Data.size())
        return true;
    Abandon(WriteFailure(FFile->fileName(), errno, FFile->errorString()));
    return false;
}

bool TXmodemReceiver::Commit()
{
    errno = 0;
    // Kept now, as FFile is gone when the path is added to FSaved.
    const QString Path = FFile->fileName();
    if (!FFile->commit()) {
        const QString Failure = WriteFailure(Path, errno, FFile->errorString());
        FFile.reset();
        Abandon(Failure);
        return false;
    }
    FFile.reset();
    FSaved << Path;
    return true;
}

void TXmodemReceiver::Discard()
{
    // An uncommitted save file takes its temporary file with it.
    FFile.reset();
}

void TXmodemReceiver::TimedOut()
{
    // A part of a packet is of no use: the answer below asks for it whole.
    FBuffer.clear();
    if (FStarting) {
        // Time-outs 1 to 20 ask again and the 21st gives up, 63 seconds after the first ask.
        if (++FStartPolls > StartPolls) {
            Abandon(QStringLiteral("Druga strona nie odpowiada."));
            return;
        }
        // The asks at 0, 3 and 6 seconds send 'C', the one at 9 seconds NAK. FCrc also sets the
        // length Parse expects, so the ask and the parsing change together.
        if (FKind != TProtocolKind::Ymodem && FCrc && FStartPolls >= 3)
            FCrc = false;
        AskForStart();
        return;
    }
    if (Retry()) {
        Reply(NAK);
        Expect(AnswerMs, LongBlock + 5);
    }
}
