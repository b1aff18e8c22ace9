// Gradola: a number-line game for primary-school children.
#include "Unit1.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // The program takes no arguments: Qt sees the program's name alone.
    Q_UNUSED(argc);
    int qtArgc = 1;
    char *qtArgv[] = {argv[0], nullptr};
    QApplication application(qtArgc, qtArgv);
    QGuiApplication::setDesktopFileName(QStringLiteral("it.gradola.Gradola"));

    TForm1 form;
    form.show();
    return application.exec();
}
