// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/XmodemSender.h"

#include "base/InOutError.h"
#include "session/XmodemPacket.h"

#include <QDateTime>
#include <QFileInfo>
#include <cerrno>

using namespace Xmodem;

TXmodemSender::TXmodemSender(TProtocolKind Kind, QObject* Parent) : TTransferProtocol(Parent), FKind(Kind) {}

bool TXmodemSender::Open(const QString& FileName, QString& Error)
{
    // A missing file passes the check below and fails in open, which gives the system's reason.
    const QFileInfo Info(FileName);
    // A protocol's sizes and repeats need a file that stays put: not a folder, a pipe or a device.
    if (Info.exists() && !Info.isFile()) {
        Error = QStringLiteral("%1 nie jest zwykłym plikiem.").arg(FileName);
        return false;
    }
    FFile.setFileName(FileName);
    errno = 0;
    if (!FFile.open(QIODevice::ReadOnly)) {
        Error = QStringLiteral("Nie można odczytać pliku %1: %2").arg(FileName, ErrorReason(errno));
        return false;
    }
    // Taken once: block 0 announces this size and SendNextBlock picks block lengths by it.
    FState.Total = FFile.size();
    FName = QFile::encodeName(Info.fileName());
    FModified = Info.lastModified().toSecsSinceEpoch();
    return true;
}

// The receiver speaks first, so nothing is sent until Answer sees 'C' or NAK.
void TXmodemSender::Start()
{
    FStep = WaitStart;
    Expect(StartMs);
}

void TXmodemSender::Received(const QByteArray& Bytes)
{
    for (const char Byte : Bytes) {
        // Tested for each byte, since an answer earlier in the same delivery may have ended the
        // transfer.
        if (Done())
            return;
        if (FarEndCancelled(Byte))
            return;
        Answer(Byte);
    }
}

// Moves one step per fitting byte. XMODEM goes from WaitStart to WaitBlockAck for each block, then
// to WaitEotAck; YMODEM puts WaitHeaderAck and WaitDataStart before the blocks and WaitEndStart
// and WaitEndAck after the EOT. A byte the current step does not expect is ignored and leaves the
// deadline as it was.
void TXmodemSender::Answer(char Byte)
{
    switch (FStep) {
    case WaitStart:
        if (Byte != CRC && Byte != NAK)
            return;
        // 1K blocks need CRC-16; a receiver asking for the sum gets short blocks.
        FCrc = Byte == CRC;
        Answered();
        if (FKind == TProtocolKind::Ymodem)
            SendHeader();
        else
            SendNextBlock();
        return;
    case WaitHeaderAck:
        if (Byte == ACK) {
            Answered();
            // The receiver follows its ACK of block 0 with a second ask, and the data waits for
            // that.
            FStep = WaitDataStart;
            Expect(AnswerMs);
        } else if (Byte == NAK && Retry()) {
            SendPacket(FPacket, WaitHeaderAck);
        }
        return;
    case WaitDataStart:
        if (Byte == CRC || Byte == NAK) {
            // The second ask chooses the check again, for the data blocks.
            FCrc = Byte == CRC;
            SendNextBlock();
        }
        return;
    case WaitBlockAck:
        if (Byte == ACK) {
            Answered();
            // Counted only on the ACK, and before SendNextBlock, which works out what is left from
            // it. FNumber wraps from 255 to 0, as the receiver's count does.
            FState.Bytes += FPacketBytes;
            ++FState.Block;
            ++FNumber;
            SendNextBlock();
        } else if (Byte == NAK && Retry()) {
            // The kept packet goes out again; the file has already been read past it.
            SendPacket(FPacket, WaitBlockAck);
        }
        return;
    case WaitEotAck:
        if (Byte == ACK) {
            Answered();
            if (FKind != TProtocolKind::Ymodem) {
                Finish(true, QString());
                return;
            }
            FStep = WaitEndStart;
            Expect(AnswerMs);
        } else if (Byte == NAK && Retry()) {
            // A YMODEM receiver answers the first EOT with NAK, by the protocol.
            SendPacket(QByteArray(1, EOT), WaitEotAck);
        }
        return;
    case WaitEndStart:
        if (Byte == CRC || Byte == NAK) {
            // 128 NULs make an empty name, which a receiver takes as the end of the batch.
            FPacket = Packet(0, QByteArray(ShortBlock, '\0'), true, false);
            SendPacket(FPacket, WaitEndAck);
        }
        return;
    case WaitEndAck:
        if (Byte == ACK)
            Finish(true, QString());
        else if (Byte == NAK && Retry())
            SendPacket(FPacket, WaitEndAck);
        return;
    }
}

void TXmodemSender::SendHeader()
{
    // Block 0 is filled with NULs, not the data's padding: the receiver reads fields up to a NUL.
    QByteArray Data = HeaderData(FName, FState.Total, FModified);
    // Up to 128 bytes of header go in a short block; 129 need a long one.
    const bool Long = Data.size() > ShortBlock;
    Data.append((Long ? LongBlock : ShortBlock) - Data.size(), '\0');
    FPacket = Packet(0, Data, true, Long);
    FPacketBytes = 0;
    SendPacket(FPacket, WaitHeaderAck);
}

void TXmodemSender::SendNextBlock()
{
    // Plain XMODEM never gets 1K blocks, even with CRC-16.
    const bool Long = FCrc && FKind != TProtocolKind::Xmodem;
    // The tail goes in short blocks, so an XMODEM file is padded to 128 bytes at most.
    const qint64 Left = FState.Total - FState.Bytes;
    // The limit is 896 bytes: 896 left go as seven full short blocks, 897 as one long block with
    // 127 bytes of padding.
    const int Size = Long && Left > LongBlock - ShortBlock ? LongBlock : ShortBlock;
    errno = 0;
    const QByteArray Data = FFile.read(Size);
    // Checked before the empty test, or a failed read would pass for the end of the file.
    if (FFile.error() != QFileDevice::NoError) {
        Abandon(QStringLiteral("Nie można odczytać pliku %1: %2").arg(FFile.fileName(), ErrorReason(errno)));
        return;
    }
    if (Data.isEmpty()) {
        // Kept in FPacket so that a time-out repeats the EOT like any packet.
        FPacket = QByteArray(1, EOT);
        FPacketBytes = 0;
        SendPacket(FPacket, WaitEotAck);
        return;
    }
    // The block length follows what was really read: 100 bytes go in a short block.
    FPacket = Packet(FNumber, Data, FCrc, Data.size() > ShortBlock);
    FPacketBytes = int(Data.size());
    SendPacket(FPacket, WaitBlockAck);
}

void TXmodemSender::SendPacket(const QByteArray& Bytes, TStep Next)
{
    FStep = Next;
    Send(Bytes);
    Expect(AnswerMs, int(Bytes.size()));
}

void TXmodemSender::TimedOut()
{
    if (FStep == WaitStart) {
        Finish(false, QStringLiteral("Druga strona nie odpowiada."));
        return;
    }
    // Here the receiver owes an ask and no packet is open, so the wait is only extended while
    // Retry allows.
    if (FStep == WaitDataStart || FStep == WaitEndStart) {
        if (Retry())
            Expect(AnswerMs);
        return;
    }
    // Repeats the unanswered packet and stays in the same step, so block number and byte count do
    // not move.
    if (Retry())
        SendPacket(FPacket, FStep);
}
