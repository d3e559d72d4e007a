// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The macro table editor: a modal window over the ten macro texts. Its grid is the copy being
// edited; the texts that play are the set's, read and stored by LoadMacros and SaveMacros.
#include "base/Boxes.h"
#include "macros/MacroSet.h"

#include <QDialog>
#include <QString>
#include <array>

class QFrame;
class QLabel;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class TMacroCellDelegate;

class TDefMakro : public QDialog {
    Q_OBJECT
public:
    // Made once, hidden, after the main window, which it is centred on; the macros live in
    // SettingsFile, or in the macro file it names; its boxes are shown through Boxes.
    TDefMakro(QWidget* MainForm, const QString& SettingsFile, const TBoxes& Boxes);
    ~TDefMakro() override;

    QFrame* Panel2 = nullptr;
    // Row n + 1, column 1 holds the text of macro n; row 0 and column 0 are headers. A text is
    // always one line: line breaks are taken out as it enters a cell.
    QTableWidget* sgMakra = nullptr;
    // Label11 is "&0", Label2 to Label10 are "&1" to "&9": index n holds the label of digit n.
    std::array<QLabel*, 10> DigitLabels{};
    QFrame* Panel1 = nullptr;
    // Shows the help text; the dynamic property "Caption" holds it as written, with "&&" for
    // "&" and a CR after each line.
    QLabel* Label1 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;

    // Full path of the macro file; empty while the macros live in the settings file.
    QString MacroFileName;
    // The texts that play, as last read or stored.
    TMacroSet Macros;

    // The text of the macro played by the command with tag Index (1 to 10); empty otherwise.
    QString MacroText(int Index) const;
    // Reads the set from its file and shows it in the grid; the grid's edits are dropped.
    void LoadMacros();
    // Takes the grid's texts into the set and stores it.
    void SaveMacros();

    void FormCreate(QObject* Sender);
    void FormActivate(QObject* Sender);
    // Key is consumed (set to 0) when it moves the current row.
    void FormKeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
    // Key is consumed (set to 0) when it closes the window.
    void sgMakraKeyPress(QObject* Sender, char& Key);

    // Puts the window's centre on the main window's centre.
    void CentreOnMainWindow();

    void done(int Result) override;

signals:
    // The texts were read or stored again: the commands that play them may have come or gone.
    void MacrosChanged();

protected:
    bool event(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

private:
    // FormKeyDown for every watched control; sgMakraKeyPress too when InGrid (the grid or its
    // cell editor). True when the key was taken.
    bool HandleKey(QObject* Watched, QEvent* Event, bool InGrid);
    void ShowCellEditor();
    void KeepSingleLine(QTableWidgetItem* Item);

    QWidget* FMainForm;
    const TBoxes FBoxes;
    TMacroCellDelegate* FDelegate = nullptr;
    // Set by each showing: the first activation after it is the window's activation.
    bool FActivatePending = false;
};

extern TDefMakro* DefMakro;
