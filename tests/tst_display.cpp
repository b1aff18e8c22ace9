// Whether start-up finds a display to show the window on, before Qt opens anything: on Linux
// one must be named, on Windows the desktop is always there.

#include "core/commandline.h"

#include <QSysInfo>
#include <QTest>

class Display : public QObject {
    Q_OBJECT

private slots:
    void hasDisplay_data();
    void hasDisplay();
    void systemDesktopIsWindowsOwn();
};

void Display::hasDisplay_data()
{
    QTest::addColumn<bool>("systemDesktop");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("waylandDisplay");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("expected");

    QTest::newRow("nothing named") << false << "" << "" << "" << QStringList() << false;
    QTest::newRow("an X display") << false << ":0" << "" << "" << QStringList() << true;
    QTest::newRow("a Wayland compositor") << false << "" << "wayland-0" << "" << QStringList() << true;
    QTest::newRow("a platform chosen") << false << "" << "" << "offscreen" << QStringList() << true;
    QTest::newRow("-platform on the command line")
        << false << "" << "" << "" << QStringList{"-platform", "offscreen"} << true;
    QTest::newRow("-platform without its name") << false << "" << "" << "" << QStringList{"-platform"}
                                                << false;
    QTest::newRow("a desktop of the system's own, nothing named")
        << true << "" << "" << "" << QStringList() << true;
    QTest::newRow("a desktop of the system's own, and an X display")
        << true << ":0" << "" << "" << QStringList() << true;
}

void Display::hasDisplay()
{
    QFETCH(bool, systemDesktop);
    QFETCH(QString, display);
    QFETCH(QString, waylandDisplay);
    QFETCH(QString, platform);
    QFETCH(QStringList, arguments);
    QFETCH(bool, expected);

    gradola::StartEnvironment environment;
    environment.systemDesktop = systemDesktop;
    environment.display = display;
    environment.waylandDisplay = waylandDisplay;
    environment.qpaPlatform = platform;
    QCOMPARE(gradola::hasDisplay(arguments, environment), expected);
}

// The build chose the system's own file: Windows has its desktop, Linux names its display.
void Display::systemDesktopIsWindowsOwn()
{
    QCOMPARE(gradola::StartEnvironment::current().systemDesktop,
             QSysInfo::kernelType() == QStringLiteral("winnt"));
}

QTEST_GUILESS_MAIN(Display)
#include "tst_display.moc"
