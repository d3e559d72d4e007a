// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The remembered port parameters and console options: sections "Port" and "Opcje" of the
// settings file. A copy that found another copy running writes neither.
#include "serial/SettingsConvert.h"
#include "console/main.h"
#include "console/SendField.h"
#include "base/Cp1250.h"
#include "base/FileNameBytes.h"
#include "storage/IniFile.h"
#include "screen/ScreenText.h"
#include "ui/MessageBoxes.h"


namespace {
const QString PortSection = QStringLiteral("Port");
const QString OptionsSection = QStringLiteral("Opcje");
const QString NumberKey = QStringLiteral("Numer");
const QString SpeedKey = QStringLiteral("Szybkość");
const QString BitsKey = QStringLiteral("Bitów");
const QString ParityKey = QStringLiteral("Parzystość");
const QString StopKey = QStringLiteral("Stop");
const QString InBufferKey = QStringLiteral("BuforWe");
const QString OutBufferKey = QStringLiteral("BuforWy");
// Beside the keys above: the flow control, by its number (0 Brak, 1 Rts/Cts, 2 Dtr/Dsr,
// 3 Xon/Xoff, 4 the device's own).
const QString FlowKey = QStringLiteral("Przepływ");
// Where DTR and RTS stand after an open: 0 as the flow control sets them, 1 raised, 2 lowered.
const QString DtrKey = QStringLiteral("DTR");
const QString RtsKey = QStringLiteral("RTS");
const QString ModeKey = QStringLiteral("Varkolen");
const QString EchoKey = QStringLiteral("Echo");
const QString LogKey = QStringLiteral("Log");
const QString TimesKey = QStringLiteral("CzasOdbioru");
// The send field: shown, the line's ending (0 none, 1 CR, 2 LF, 3 CR LF), the macro codes in it,
// no history, the pause between pasted lines in ms.
const QString SendFieldKey = QStringLiteral("PoleNadawania");
const QString LineEndKey = QStringLiteral("KoniecWiersza");
const QString CodesKey = QStringLiteral("KodyXX");
const QString NoHistoryKey = QStringLiteral("BezHistorii");
const QString LinePauseKey = QStringLiteral("PauzaWierszy");
// How long a reset pulse holds DTR or RTS low, and a BREAK lasts, in ms: read, never written.
const QString PulseKey = QStringLiteral("ImpulsMs");
const QString BreakKey = QStringLiteral("BreakMs");
// How received text is laid out on the screen (TTextOptions): 1 on, anything else off.
const QString LfNewLineKey = QStringLiteral("LFNowyWiersz");
const QString CrOverwriteKey = QStringLiteral("CRNadpisuje");
const QString WindowWidthKey = QStringLiteral("SzerokoscOkno");
const QString Utf8Key = QStringLiteral("UTF8");
const QString AnsiColoursKey = QStringLiteral("KoloryANSI");
// A length of a pulse or a break that is not positive, or longer than a minute, is taken for a
// slip of the hand.
int AcceptedLineMs(int Value, int Default)
{
    return Value > 0 && Value <= 60 * 1000 ? Value : Default;
}

// Anything but a known choice is the flow control's rule.
TLineAtOpen LineAtOpenFromValue(int Value)
{
    return Value >= 0 && Value < LineAtOpenCount ? static_cast<TLineAtOpen>(Value) : loFlow;
}

bool AcceptedParityLetter(char Letter)
{
    return QByteArrayLiteral("EMNOSemnos").contains(Letter);
}
} // namespace

void TTermForm::SavePortSettings()
{
    if (OtherInstanceRunning > 0)
        return;
    TIniFile Ini(Session->Services().SettingsFile);
    Ini.WriteStrings(PortSection,
                     {{NumberKey, QByteArray::number(PortNumberFromName(Comm1->DeviceName()))},
                      {SpeedKey, QByteArray::number(BaudRateValues[Comm1->BaudRate()])},
                      {BitsKey, QByteArray::number(DataBitValues[Comm1->Databits()])},
                      {ParityKey, ParityLetters[Comm1->Parity()]},
                      {StopKey, StopBitTexts[Comm1->Stopbits()]},
                      {InBufferKey, QByteArray::number(Comm1->ReadBufSize())},
                      {OutBufferKey, QByteArray::number(Comm1->WriteBufSize())},
                      {FlowKey, QByteArray::number(int(Comm1->FlowControl()))},
                      {DtrKey, QByteArray::number(int(Comm1->DtrAtOpen()))},
                      {RtsKey, QByteArray::number(int(Comm1->RtsAtOpen()))}});
}

void TTermForm::LoadPortSettings()
{
    const TIniFile Ini(Session->Services().SettingsFile);
    ReadErrorBox(Boxes(), Ini.Path(), Ini.ReadError());
    const int Number = Ini.ReadInteger(PortSection, NumberKey, 1);
    if (Number >= 1 && Number <= 8)
        Comm1->SetDeviceName(QStringLiteral("Com%1").arg(Number));
    Comm1->SetBaudRate(BaudRateFromValue(
        Ini.ReadInteger(PortSection, SpeedKey, int(BaudRateValues[Comm1->BaudRate()])), Comm1->BaudRate()));
    Comm1->SetDatabits(DataBitsFromValue(
        Ini.ReadInteger(PortSection, BitsKey, DataBitValues[Comm1->Databits()]), Comm1->Databits()));
    const QByteArray Parity = Ini.ReadString(PortSection, ParityKey, ParityLetters[Comm1->Parity()]);
    if (!Parity.isEmpty() && AcceptedParityLetter(Parity.at(0)))
        Comm1->SetParity(ParityFromLetter(Parity.at(0), Comm1->Parity()));
    Comm1->SetStopbits(StopBitsFromText(Ini.ReadString(PortSection, StopKey, StopBitTexts[Comm1->Stopbits()])));
    // A hand-edited size outside the accepted range would make the receive buffer useless or
    // huge: it is not taken, and the size stays at its default.
    const int InBuffer = Ini.ReadInteger(PortSection, InBufferKey, Comm1->ReadBufSize());
    if (BufSizeAccepted(InBuffer))
        Comm1->SetReadBufSize(InBuffer);
    const int OutBuffer = Ini.ReadInteger(PortSection, OutBufferKey, Comm1->WriteBufSize());
    if (BufSizeAccepted(OutBuffer))
        Comm1->SetWriteBufSize(OutBuffer);
    // A file without the key keeps the flow control the window starts with.
    const int Flow = Ini.ReadInteger(PortSection, FlowKey, Comm1->FlowControl());
    if (Flow >= 0 && Flow < FlowControlCount)
        Comm1->SetFlowControl(static_cast<TFlowControl>(Flow));
    Comm1->SetDtrAtOpen(LineAtOpenFromValue(Ini.ReadInteger(PortSection, DtrKey, loFlow)));
    Comm1->SetRtsAtOpen(LineAtOpenFromValue(Ini.ReadInteger(PortSection, RtsKey, loFlow)));
}

void TTermForm::SaveOptions()
{
    if (OtherInstanceRunning > 0)
        return;
    const TSendOptions& Send = *Session->SendOptions();
    TIniFile Ini(Session->Services().SettingsFile);
    Ini.WriteStrings(OptionsSection, {{ModeKey, ModeName().toLatin1()},
                                      {EchoKey, Session->Echo() ? "1" : "0"},
                                      {LogKey, FileNameBytes(Session->LogFileName())},
                                      {TimesKey, Memo1->TimesShown() ? "1" : "0"},
                                      {SendFieldKey, SendField->isHidden() ? "0" : "1"},
                                      {LineEndKey, QByteArray::number(Send.LineEnd())},
                                      {CodesKey, Send.Codes() ? "1" : "0"},
                                      {NoHistoryKey, Send.NoHistory() ? "1" : "0"},
                                      {LinePauseKey, QByteArray::number(Send.LinePauseMs())},
                                      {LfNewLineKey, Memo1->TextOptions().LfNewLine ? "1" : "0"},
                                      {CrOverwriteKey, Memo1->TextOptions().CrOverwrite ? "1" : "0"},
                                      {WindowWidthKey, Memo1->TextOptions().WindowWidth ? "1" : "0"},
                                      {Utf8Key, Memo1->TextOptions().Utf8 ? "1" : "0"},
                                      {AnsiColoursKey, Memo1->TextOptions().AnsiColours ? "1" : "0"}});
}

void TTermForm::LoadOptions()
{
    const TIniFile Ini(Session->Services().SettingsFile);
    ReadErrorBox(Boxes(), Ini.Path(), Ini.ReadError());
    SetModeFromName(FromAnsi(Ini.ReadString(OptionsSection, ModeKey, QByteArray())));
    // Only 0 and 1 are ever written; any other number is taken as on.
    Session->SetEcho(Ini.ReadInteger(OptionsSection, EchoKey, 0) != 0);
    Session->SetLogFileName(FileNameFromBytes(Ini.ReadString(OptionsSection, LogKey, QByteArray())));
    Memo1->SetTimesShown(Ini.ReadInteger(OptionsSection, TimesKey, 0) != 0);
    SendField->setVisible(Ini.ReadInteger(OptionsSection, SendFieldKey, 0) != 0);
    TSendOptions& Send = *Session->SendOptions();
    Send.SetLineEnd(Ini.ReadInteger(OptionsSection, LineEndKey, TSendOptions::DefaultLineEnd));
    Send.SetCodes(Ini.ReadInteger(OptionsSection, CodesKey, 0) != 0);
    Send.SetNoHistory(Ini.ReadInteger(OptionsSection, NoHistoryKey, 0) != 0);
    Send.SetLinePauseMs(Ini.ReadInteger(OptionsSection, LinePauseKey, 0));
    PulseMs = AcceptedLineMs(Ini.ReadInteger(OptionsSection, PulseKey, 100), 100);
    BreakMs = AcceptedLineMs(Ini.ReadInteger(OptionsSection, BreakKey, 250), 250);
    TTextOptions Text;
    Text.LfNewLine = Ini.ReadInteger(OptionsSection, LfNewLineKey, 0) == 1;
    Text.CrOverwrite = Ini.ReadInteger(OptionsSection, CrOverwriteKey, 0) == 1;
    Text.WindowWidth = Ini.ReadInteger(OptionsSection, WindowWidthKey, 0) == 1;
    Text.Utf8 = Ini.ReadInteger(OptionsSection, Utf8Key, 0) == 1;
    Text.AnsiColours = Ini.ReadInteger(OptionsSection, AnsiColoursKey, 0) == 1;
    Memo1->SetTextOptions(Text);
    ShowTextOptions();
    ShowLineOptions();
}

QString TTermForm::ModeName() const
{
    switch (Session->Mode()) {
    case TDisplayMode::Ascii: return QStringLiteral("ASCII");
    case TDisplayMode::Hex: return QStringLiteral("HEX");
    case TDisplayMode::Fast: return QStringLiteral("FAST");
    }
    return QString();
}

void TTermForm::SetModeFromName(const QString& Text)
{
    QByteArray Name = Text.toLatin1();
    for (char& C : Name)
        if (C >= 'a' && C <= 'z')
            C = char(C - 'a' + 'A');
    if (Name == "ASCII")
        Session->SetMode(TDisplayMode::Ascii);
    else if (Name == "HEX")
        Session->SetMode(TDisplayMode::Hex);
    else if (Name == "FAST")
        Session->SetMode(TDisplayMode::Fast);
}
