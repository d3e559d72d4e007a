#include "platform/CentredErrorBox.h"

#include <QMessageBox>
#include <QPushButton>

void ShowCentredErrorBox(const QString& Message)
{
    QMessageBox Box(QMessageBox::Critical, QStringLiteral("Błąd"), Message, QMessageBox::NoButton);
    QPushButton* Ok = Box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    Box.setDefaultButton(Ok);
    Box.setEscapeButton(Ok);
    // Without a parent the box centres itself on the screen once its size is known.
    Box.exec();
}
