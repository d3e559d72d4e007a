#include "console/main.h"

#include <QApplication>
#include <QPointer>

int main(int argc, char** argv)
{
    OtherInstanceRunning = 0;
    QApplication App(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varkolen"));
    QPointer<TTermForm> Form = new TTermForm;
    Form->show();
    const int Code = App.exec();
    delete Form;
    return Code;
}
