// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The line parameters dialog: port, speed, frame, buffer sizes and flow control of a TComm,
// edited in place. While the port is open, the port and the buffer sizes cannot change.
#include "base/Boxes.h"
#include "serial/posix/Adapters.h"
#include "serial/NetAddress.h"
#include "storage/SettingsPath.h"

#include <QDialog>
#include <QList>
#include <functional>
#include <optional>

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class TComm;

// Modal results as EditLineParams returns them.
constexpr int mrOk = 1;
constexpr int mrCancel = 2;

class TdlgParams : public QDialog {
    Q_OBJECT
public:
    // The adapters offered are those found under Roots; the ports' bindings are SettingsFile's.
    // A refused value's box goes through Boxes, a refused key's beep through Beep.
    explicit TdlgParams(QWidget* Owner = nullptr, const TDeviceRoots& Roots = TDeviceRoots(),
                        const QString& SettingsFile = SettingsFileName(), const TBoxes& Boxes = TBoxes(),
                        std::function<void()> Beep = {});

    QFrame* Bevel1 = nullptr;
    QComboBox* cbPort = nullptr;
    QComboBox* cbBaudRate = nullptr;
    QComboBox* cbByteSize = nullptr;
    QComboBox* cbParity = nullptr;
    QComboBox* cbStopBits = nullptr;
    QComboBox* cbInQuene = nullptr;
    QComboBox* cbOutQuene = nullptr;
    QComboBox* cbFlowControl = nullptr;
    // Where DTR and RTS stand after an open: "jak przepływ", "włączone", "wyłączone" (TLineAtOpen).
    QComboBox* cbDtrAtOpen = nullptr;
    QComboBox* cbRtsAtOpen = nullptr;
    // The device the selected "ComN" stands for on this machine and its adapter, or that there
    // is none; with an adapter chosen in cbAdapter, that adapter.
    QLabel* lblDevicePath = nullptr;
    // "bez zmian", then the adapters present: OK binds the selected "ComN" to the one chosen, or
    // to the network address typed in.
    QComboBox* cbAdapter = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    void FormCreate(QObject* Sender);
    void FormCloseQuery(QObject* Sender, bool& CanClose);
    void cbBaudRateKeyPress(QObject* Sender, char& Key);
    void UpdateDevicePath();
    // The adapter chosen in cbAdapter, or none (Path empty): a typed text chooses none.
    TAdapter ChosenAdapter() const;
    // The network port typed in cbAdapter, where its text is a valid address.
    std::optional<TNetAddress> TypedAddress() const;

    // mrOk or mrCancel once the dialog has closed.
    int ModalResult() const { return FModalResult; }

    void done(int Result) override;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QComboBox* AddRow(int Row, const QString& Caption, bool Editable, const QStringList& Items);
    int FModalResult = mrCancel;
    // The adapters present when the dialog was made, in cbAdapter's order after its first item.
    const TDeviceRoots FRoots;
    const QString FSettingsFile;
    const TBoxes FBoxes;
    const std::function<void()> FBeep;
    QList<TAdapter> FAdapters;
};

// Runs the dialog on Comm, centred on Owner (on the screen without one), and writes the values
// back on OK. Returns mrOk or mrCancel.
int EditLineParams(TComm* Comm, QWidget* Owner, const TDeviceRoots& Roots, const QString& SettingsFile,
                   const TBoxes& Boxes, const std::function<void()>& Beep);
