// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Sends one file by XMODEM (the receiver chooses CRC-16 with 'C' or the sum with NAK; 1K blocks
// on request where it chose CRC-16) or by YMODEM (block 0 with the name and size, 1K blocks, then
// an empty block 0 to end the batch). The file is read a block at a time.
#include "session/TransferProtocol.h"

#include <QFile>

class TXmodemSender : public TTransferProtocol {
    Q_OBJECT
public:
    TXmodemSender(TProtocolKind Kind, QObject* Parent = nullptr);

    // Opens the file; the reason in Polish when it cannot be read.
    bool Open(const QString& FileName, QString& Error);

    void Start() override;
    void Received(const QByteArray& Bytes) override;

    // How long the receiver may take to ask for the first block, and to answer one.
    static constexpr int StartMs = 60000;
    static constexpr int AnswerMs = 10000;

private:
    enum TStep { WaitStart, WaitHeaderAck, WaitDataStart, WaitBlockAck, WaitEotAck, WaitEndStart, WaitEndAck };
    void TimedOut() override;
    void Answer(char Byte);
    void SendHeader();
    // Reads and sends the next block, or EOT at the end of the file.
    void SendNextBlock();
    void SendPacket(const QByteArray& Packet, TStep Next);

    TProtocolKind FKind;
    QFile FFile;
    QByteArray FName;
    qint64 FModified = 0;
    TStep FStep = WaitStart;
    bool FCrc = true;
    // The packet that waits for its answer, sent again on NAK or a time-out.
    QByteArray FPacket;
    // File bytes in FPacket.
    int FPacketBytes = 0;
    uint8_t FNumber = 1;
};
