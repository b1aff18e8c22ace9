/*
 * Gives x11DisplayToOpen a command line and a start-up environment and compares the display it
 * returns with the expected one. The rows spell the environment as NAME=value strings; the test
 * method files them by name into a StartEnvironment and makes a single call. The variables go into
 * that structure and not into the process's own environment, so a row leaves nothing behind for
 * the next.
 */
#include "startup.h"

#include <QTest>

#include <algorithm>
#include <iterator>
#include <utility>

using namespace gradola;

// Which X display start-up tries before Qt opens it: the one Qt is going to open with no other
// platform to fall back on, and none where Qt may choose otherwise.
class DisplayChoice : public QObject {
    Q_OBJECT

private slots:
    void x11DisplayToOpen_data();
    void x11DisplayToOpen();
};

void DisplayChoice::x11DisplayToOpen_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("environment"); // NAME=value
    QTest::addColumn<QString>("opened");          // empty: none is tried

    const QStringList none;
    const QString x = QStringLiteral("DISPLAY=:5");
    // Not a variable: the test method compares the whole string with the same text, so the two
    // must be changed together.
    const QString desktop = QStringLiteral("(the system's own desktop)");
    QTest::newRow("DISPLAY alone") << none << QStringList{x} << ":5";
    QTest::newRow("an X11 session") << none << QStringList{x, "XDG_SESSION_TYPE=x11"} << ":5";
    QTest::newRow("-display before DISPLAY")
        << QStringList{"-display", ":7"} << QStringList{x} << ":7";
    // The last option wins: :8 replaces :7, and the :5 of DISPLAY counts for nothing.
    QTest::newRow("--display, the last one")
        << QStringList{"--display", ":7", "-display", ":8"} << QStringList{x} << ":8";
    QTest::newRow("-platform without a name") << QStringList{"-platform"} << QStringList{x} << ":5";
    QTest::newRow("no X display named") << none << QStringList{"QT_QPA_PLATFORM=xcb"} << "";

    // Qt puts a Wayland session first, and falls back on X11.
    QTest::newRow("WAYLAND_DISPLAY") << none << QStringList{x, "WAYLAND_DISPLAY=wayland-0"} << "";
    QTest::newRow("WAYLAND_SOCKET") << none << QStringList{x, "WAYLAND_SOCKET=5"} << "";
    QTest::newRow("a Wayland session") << none << QStringList{x, "XDG_SESSION_TYPE=wayland"} << "";

    // A platform chosen: the argument before the environment.
    QTest::newRow("QT_QPA_PLATFORM=xcb in a Wayland session")
        << none
        << QStringList{x, "WAYLAND_DISPLAY=wayland-0", "XDG_SESSION_TYPE=wayland",
                       "QT_QPA_PLATFORM=xcb"}
        << ":5";
    QTest::newRow("xcb with options")
        << none << QStringList{x, "QT_QPA_PLATFORM=xcb:nograb"} << ":5";
    QTest::newRow("QT_QPA_PLATFORM=offscreen")
        << none << QStringList{x, "QT_QPA_PLATFORM=offscreen"} << "";
    QTest::newRow("QT_QPA_PLATFORM=wayland")
        << none << QStringList{x, "QT_QPA_PLATFORM=wayland"} << "";
    // A semicolon lists a further platform for Qt to fall back on, so no display is tried although
    // xcb comes first.
    QTest::newRow("xcb, else offscreen")
        << none << QStringList{x, "QT_QPA_PLATFORM=xcb;offscreen"} << "";
    // The colon starts xcb's own options; the fallback has to be noticed behind them too.
    QTest::newRow("xcb with options, else offscreen")
        << none << QStringList{x, "QT_QPA_PLATFORM=xcb:nograb;offscreen"} << "";
    QTest::newRow("-platform offscreen over QT_QPA_PLATFORM=xcb")
        << QStringList{"-platform", "offscreen"} << QStringList{x, "QT_QPA_PLATFORM=xcb"} << "";
    QTest::newRow("--platform xcb in a Wayland session")
        << QStringList{"--platform", "xcb"}
        << QStringList{x, "WAYLAND_DISPLAY=wayland-0", "QT_QPA_PLATFORM=wayland"} << ":5";

    // Windows: the window goes on the system's own desktop, whatever is named.
    QTest::newRow("the system's own desktop")
        << QStringList{"-platform", "xcb"} << QStringList{x, desktop} << "";
}

void DisplayChoice::x11DisplayToOpen()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(QString, opened);

    StartEnvironment start;
    // Ties a variable's name to the field it fills. The pointers lead into start, and a new
    // variable needs an entry here before a row can use it.
    const std::pair<QString, QString *> names[] = {
        {QStringLiteral("DISPLAY"), &start.display},
        {QStringLiteral("WAYLAND_DISPLAY"), &start.waylandDisplay},
        {QStringLiteral("WAYLAND_SOCKET"), &start.waylandSocket},
        {QStringLiteral("XDG_SESSION_TYPE"), &start.xdgSessionType},
        {QStringLiteral("QT_QPA_PLATFORM"), &start.qpaPlatform},
    };
    for (const QString &variable : environment) {
        if (variable == u"(the system's own desktop)") {
            start.systemDesktop = true;
            continue;
        }
        // The name ends at the first equals sign and the value is all that follows: DISPLAY=:5
        // gives DISPLAY and :5, and a later equals sign would stay in the value.
        const QString name = variable.section(u'=', 0, 0);
        const auto known = std::find_if(std::begin(names), std::end(names),
                                        [&](const auto &entry) { return entry.first == name; });
        // A misspelt name in a row fails here, before the end pointer could be dereferenced below.
        QVERIFY2(known != std::end(names), qPrintable(name));
        *known->second = variable.section(u'=', 1);
    }
    // The qualified name is needed: inside the class, the plain one finds the test method.
    QCOMPARE(gradola::x11DisplayToOpen(arguments, start), opened);
}

QTEST_GUILESS_MAIN(DisplayChoice)
#include "tst_displaychoice.moc"
