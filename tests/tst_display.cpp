// Whether start-up finds a display to show the window on, before Qt opens anything: on Linux
// one must be named, on Windows the desktop is always there. And the language it speaks: the
// locale variables' on every system, else the language Windows shows its user.

#include "startup.h"

#include <QRegularExpression>
#include <QSysInfo>
#include <QTest>

// Checks two start-up decisions, whether there is a display to open a window on and whether to
// speak Italian, against tables of made-up environments. Each table function fills rows that Qt
// Test feeds one by one to the test of the same name, which builds a StartEnvironment from the row
// and compares the answer with the row's last column. Two further tests take no table: they read
// the environment of the running machine through StartEnvironment::current() and compare it with
// what the kernel type leads one to expect.
class Display : public QObject {
    Q_OBJECT

private slots:
    // Qt Test finds the table of a test by its name plus "_data" and runs it first, so the two
    // must be renamed together.
    void hasDisplay_data();
    void hasDisplay();
    void systemDesktopIsWindowsOwn();
    void prefersItalian_data();
    void prefersItalian();
    void systemLanguageIsWindowsOwn();
};

// Up to the last row, each case changes one input of the first row, so a failing row points at the
// input that was misjudged.
void Display::hasDisplay_data()
{
    // The values of a row are streamed in the order of these columns, and QFETCH looks them up by
    // name and type; a change here must be repeated in the rows and in the test.
    QTest::addColumn<bool>("systemDesktop");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("waylandDisplay");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("expected");

    QTest::newRow("nothing named") << false << ""
                                   << ""
                                   << "" << QStringList() << false;
    QTest::newRow("an X display") << false << ":0"
                                  << ""
                                  << "" << QStringList() << true;
    QTest::newRow("a Wayland compositor") << false << ""
                                          << "wayland-0"
                                          << "" << QStringList() << true;
    QTest::newRow("a platform chosen") << false << ""
                                       << ""
                                       << "offscreen" << QStringList() << true;
    // The list begins with the option itself, with no program name before it.
    QTest::newRow("-platform on the command line")
        << false << ""
        << ""
        << "" << QStringList{"-platform", "offscreen"} << true;
    // The option is the last argument, so there is no value after it to read, and the answer stays
    // that of the first row.
    QTest::newRow("-platform without its name") << false << ""
                                                << ""
                                                << "" << QStringList{"-platform"} << false;
    // The same inputs as in the first row, which expects false: the system's desktop alone turns
    // the answer.
    QTest::newRow("a desktop of the system's own, nothing named") << true << ""
                                                                  << ""
                                                                  << "" << QStringList() << true;
    QTest::newRow("a desktop of the system's own, and an X display") << true << ":0"
                                                                     << ""
                                                                     << "" << QStringList() << true;
}

void Display::hasDisplay()
{
    QFETCH(bool, systemDesktop);
    QFETCH(QString, display);
    QFETCH(QString, waylandDisplay);
    QFETCH(QString, platform);
    QFETCH(QStringList, arguments);
    QFETCH(bool, expected);

    // Filled from the row instead of from current(), so the display variables of the machine
    // running the test cannot change the result.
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

// The first three columns stand in order of precedence, and the system's language comes after
// them.
void Display::prefersItalian_data()
{
    QTest::addColumn<QString>("lcAll");
    QTest::addColumn<QString>("lcMessages");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("systemLanguage");
    QTest::addColumn<bool>("italian");

    // Linux: the variables alone, the first set one deciding.
    QTest::newRow("nothing at all") << ""
                                    << ""
                                    << ""
                                    << "" << false;
    QTest::newRow("LANG Italian") << ""
                                  << ""
                                  << "it_IT.UTF-8"
                                  << "" << true;
    // No encoding follows the locale here and the region is not Italy, so a comparison with one
    // whole locale name would fail this row.
    QTest::newRow("LANG Swiss Italian") << ""
                                        << ""
                                        << "it_CH"
                                        << "" << true;
    QTest::newRow("LANG English") << ""
                                  << ""
                                  << "en_GB.UTF-8"
                                  << "" << false;
    QTest::newRow("LC_MESSAGES before LANG") << ""
                                             << "it_IT.UTF-8"
                                             << "en_US.UTF-8"
                                             << "" << true;
    // "C.UTF-8" is not Italian, but it is set, so it settles the answer: the two Italian values
    // after it must not be consulted.
    QTest::newRow("LC_ALL before the others") << "C.UTF-8"
                                              << "it_IT.UTF-8"
                                              << "it_IT.UTF-8"
                                              << "" << false;
    // Windows: its user's language where no variable is set.
    QTest::newRow("Windows in Italian") << ""
                                        << ""
                                        << ""
                                        << "it-IT" << true;
    QTest::newRow("Windows in Swiss Italian") << ""
                                              << ""
                                              << ""
                                              << "it-CH" << true;
    QTest::newRow("Windows in English") << ""
                                        << ""
                                        << ""
                                        << "en-US" << false;
    // Shares its region with "it-CH", which expects true, so the region cannot be what decides.
    QTest::newRow("Windows in German, Swiss") << ""
                                              << ""
                                              << ""
                                              << "de-CH" << false;
    // Only the language counts, not a region or a script that looks like it.
    QTest::newRow("Windows in a language that is not Italian") << ""
                                                               << ""
                                                               << ""
                                                               << "iu-Latn-CA" << false;
    // A variable set, by a Unix-like shell on Windows or by Wine, speaks first.
    QTest::newRow("LANG English on an Italian Windows") << ""
                                                        << ""
                                                        << "en_US.UTF-8"
                                                        << "it-IT" << false;
    // The variable wins in this direction too: "it_IT.UTF-8" gives true although the system says
    // "en-US".
    QTest::newRow("LC_ALL Italian on an English Windows") << "it_IT.UTF-8"
                                                          << ""
                                                          << ""
                                                          << "en-US" << true;
}

void Display::prefersItalian()
{
    QFETCH(QString, lcAll);
    QFETCH(QString, lcMessages);
    QFETCH(QString, lang);
    QFETCH(QString, systemLanguage);
    QFETCH(bool, italian);

    gradola::StartEnvironment environment;
    environment.lcAll = lcAll;
    environment.lcMessages = lcMessages;
    environment.lang = lang;
    environment.systemLanguage = systemLanguage;
    QCOMPARE(gradola::prefersItalian(environment), italian);
}

// The build chose the system's own file: Windows names its user's language as a locale name
// ("en-US"), Linux has none apart from the variables.
void Display::systemLanguageIsWindowsOwn()
{
    const QString language = gradola::StartEnvironment::current().systemLanguage;
    if (QSysInfo::kernelType() == QStringLiteral("winnt")) {
        // Two or three small letters, then any number of parts joined by hyphens: "en-US" and
        // "iu-Latn-CA" match, while "it_IT.UTF-8" fails at its underscore and an empty name fails
        // at once.
        static const QRegularExpression name(QStringLiteral("^[a-z]{2,3}(-[A-Za-z0-9]+)*$"));
        QVERIFY2(name.match(language).hasMatch(), qPrintable(language));
    } else {
        // QString counts null and empty as equal, so either passes here.
        QCOMPARE(language, QString());
    }
}

// Runs with a QCoreApplication and no GUI, so these tests need no display themselves.
QTEST_GUILESS_MAIN(Display)
#include "tst_display.moc"
