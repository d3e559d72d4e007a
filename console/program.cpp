#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication App(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varkolen"));
    QMainWindow Window;
    Window.setWindowTitle(QStringLiteral("Varkolen"));
    Window.show();
    return App.exec();
}
