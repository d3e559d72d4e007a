// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Receives by XMODEM into one file, or by YMODEM a batch of files into a folder. Each file is
// written under a temporary name and renamed when it is whole: a failed or cancelled transfer
// leaves nothing of the file it was on. An XMODEM file keeps the padding of its last block (the
// protocol carries no size); a YMODEM file is cut to the size its block 0 gives.
#include "session/TransferProtocol.h"

#include <QSaveFile>
#include <memory>

class TXmodemReceiver : public TTransferProtocol {
    Q_OBJECT
public:
    // Target: the file (XMODEM) or the folder (YMODEM).
    TXmodemReceiver(TProtocolKind Kind, const QString& Target, QObject* Parent = nullptr);

    // Asked with a file's path where a YMODEM file would replace one; false refuses, and the
    // transfer is cancelled. Without it nothing is replaced.
    std::function<bool(const QString& Path)> ReplaceExisting;
    // Asks for the 8-bit sum from the start instead of CRC-16 (XMODEM).
    void SetChecksum(bool Value) { FCrc = !Value; }
    // The files received whole so far.
    const QStringList& Saved() const { return FSaved; }

    void Start() override;
    void Received(const QByteArray& Bytes) override;

    // The ask for the first block is repeated every StartPollMs, StartPolls times; after three
    // asks for CRC-16 unanswered, XMODEM asks for the sum. A packet is waited for AnswerMs.
    static constexpr int StartPollMs = 3000;
    static constexpr int StartPolls = 20;
    static constexpr int AnswerMs = 10000;

private:
    void Process();
    void Accept(const QByteArray& Data, uint8_t Number);
    void AcceptHeader(const QByteArray& Data);
    // Starts the file at Path of Size bytes (-1: unknown) announced by block 0.
    void BeginFile(const QString& Path, qint64 Size);
    void EndOfFile();
    bool OpenFile(const QString& Path);
    bool Write(const QByteArray& Data);
    bool Commit();
    void Discard() override;
    void TimedOut() override;
    void AskForStart();
    void Reply(char Byte);

    TProtocolKind FKind;
    QString FTarget;
    QStringList FSaved;
    std::unique_ptr<QSaveFile> FFile;
    QByteArray FBuffer;
    bool FCrc = true;
    // No packet of the current file yet: the start is asked for again at each time-out.
    bool FStarting = true;
    int FStartPolls = 0;
    // YMODEM: block 0 comes next.
    bool FWantHeader = false;
    bool FFirstEot = false;
    // Bytes of the file still to come where its size is known, else -1.
    qint64 FRemaining = -1;
    uint8_t FExpected = 1;
    // A question is open: bytes wait in the buffer until it is answered.
    bool FAsking = false;
};
