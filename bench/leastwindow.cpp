// The least Qt window that stands beside Gradola's at start-up under Wine and in the browser
// (bench/startup-wine.py, bench/web/page.py): the floor of
// bench/startup.cpp (a window of Gradola's size with one label and one button, so that fonts
// and the style are loaded as in any real window), whose label is filled red where Gradola's
// number line stands, so that a watcher outside the process sees it drawn as it sees Gradola's
// line.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.resize(740, 347);
    QLabel label(QStringLiteral("PARTENZA"), &window);
    label.setGeometry(8, 192, 682, 41);
    QPalette red = label.palette();
    red.setColor(QPalette::Window, Qt::red);
    label.setPalette(red);
    label.setAutoFillBackground(true);
    QPushButton button(QStringLiteral("Chiudi"), &window);
    button.move(672, 312);
    window.show();
    return application.exec();
}
