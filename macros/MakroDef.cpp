#include "macros/MakroDef.h"

#include "console/main.h"

#include <QTableWidget>

TDefMakro* DefMakro = nullptr;

TDefMakro::TDefMakro(TTermForm* MainForm) : QDialog(MainForm), FMainForm(MainForm)
{
    sgMakra = new QTableWidget(11, 2, this);
    for (int Row = 0; Row < sgMakra->rowCount(); ++Row)
        for (int Column = 0; Column < sgMakra->columnCount(); ++Column)
            sgMakra->setItem(Row, Column, new QTableWidgetItem);
}

QString TDefMakro::MacroText(int Index) const
{
    if (Index <= 0 || Index >= sgMakra->rowCount())
        return QString();
    return sgMakra->item(Index, 1)->text();
}

void TDefMakro::LoadMacros() {}
void TDefMakro::SaveMacros() {}
void TDefMakro::UpdateMacroCommands() {}
void TDefMakro::FormCreate(QObject*) {}
void TDefMakro::FormActivate(QObject*) {}
void TDefMakro::FormKeyDown(QObject*, int&, Qt::KeyboardModifiers) {}
void TDefMakro::sgMakraKeyPress(QObject*, char&) {}
void TDefMakro::CentreOnMainWindow() {}
