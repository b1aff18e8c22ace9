/*
 * Runs parseCommandLine over tables of arguments and checks the CommandLine it returns. Qt Test
 * calls each data function first and then the test of the same name once for each row, which
 * fetches its columns by name. The rows fall into three outcomes: a game to play with its options,
 * a request for help or the version, or a refusal with its exact text. The argument lists carry no
 * program name, so positions count from the first real argument. The second parameter chooses
 * Italian for the refusal line, and only the refusals pass true.
 */
#include "core/commandline.h"

#include <QTest>

using namespace gradola;
using Request = CommandLine::Request;

namespace {

// The options as a short text: "scale 1.5, fullscreen, mute, no-quit"; empty for none.
QString described(const LaunchOptions &options)
{
    // The parts are added in a fixed order, so the text doesn't depend on the order of the
    // arguments: "--no-quit --scale 2" still reads "scale 2, no-quit".
    QStringList parts;
    // The factor is read only when the scale is a factor, so one left over from an earlier --scale
    // can't show after "fit". With neither kind set nothing is added, which is how a row expects
    // no scale at all. QString::number drops trailing zeros, so 4.0 reads "scale 4".
    if (options.scale == LaunchOptions::Scale::Factor)
        parts << QStringLiteral("scale ") + QString::number(options.factor);
    else if (options.scale == LaunchOptions::Scale::Fit)
        parts << QStringLiteral("scale fit");
    if (options.fullscreen)
        parts << QStringLiteral("fullscreen");
    if (options.mute)
        parts << QStringLiteral("mute");
    if (options.noQuit)
        parts << QStringLiteral("no-quit");
    return parts.join(QStringLiteral(", "));
}

} // namespace

// What the command line asks for: the teacher's options and the arguments handed to Qt, --help
// and --version, or the one line that refuses it.
class CommandLineParse : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs a test with its table by the _data suffix, so the two slots must be renamed
    // together.
    void played_data();
    void played();
    void answered_data();
    void answered();
    void refused_data();
    void refused();
};

void CommandLineParse::played_data()
{
    // QFETCH in played() finds these columns by name and type at run time, so a mismatch shows up
    // when the test runs, not when it is compiled.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QStringList>("qt"); // the arguments Qt gets, in order

    using L = QStringList;
    QTest::newRow("nothing") << L{} << "" << L{};
    QTest::newRow("scale 2") << L{"--scale", "2"} << "scale 2" << L{};
    QTest::newRow("scale with =") << L{"--scale=3"} << "scale 3" << L{};
    QTest::newRow("decimal point") << L{"--scale", "1.5"} << "scale 1.5" << L{};
    // A comma serves as the decimal point, so "2,25" gives the factor 2.25.
    QTest::newRow("decimal comma") << L{"--scale=2,25"} << "scale 2.25" << L{};
    QTest::newRow("the least") << L{"--scale", "1"} << "scale 1" << L{};
    // Both ends of the range are included: 4.0 is accepted here, while 4.01 is among the refusals.
    QTest::newRow("the most") << L{"--scale", "4.0"} << "scale 4" << L{};
    QTest::newRow("fit") << L{"--scale", "fit"} << "scale fit" << L{};
    QTest::newRow("fit with = and capitals") << L{"--scale=Fit"} << "scale fit" << L{};
    // A later scale replaces an earlier one, but only if both are good: "--scale 9 --scale 2" is
    // refused.
    QTest::newRow("the last scale counts") << L{"--scale", "2", "--scale=3"} << "scale 3" << L{};
    QTest::newRow("fit after a factor")
        << L{"--scale", "2", "--scale", "fit"} << "scale fit" << L{};
    QTest::newRow("a factor after fit")
        << L{"--scale", "fit", "--scale", "1.5"} << "scale 1.5" << L{};
    QTest::newRow("full screen") << L{"--fullscreen"} << "fullscreen" << L{};
    QTest::newRow("mute") << L{"--mute"} << "mute" << L{};
    QTest::newRow("no quit") << L{"--no-quit"} << "no-quit" << L{};
    QTest::newRow("all of them, in any order")
        << L{"--no-quit", "--scale", "2", "--mute", "--fullscreen"}
        << "scale 2, fullscreen, mute, no-quit" << L{};
    QTest::newRow("one dash") << L{"-mute", "-scale", "2", "-no-quit"} << "scale 2, mute, no-quit"
                              << L{};
    QTest::newRow("given twice") << L{"--mute", "--mute"} << "mute" << L{};

    // Qt's own options, with their values, go to Qt as they are, among ours.
    QTest::newRow("among Qt's options") << L{"-platform", "xcb", "--scale", "2", "-style", "fusion"}
                                        << "scale 2" << L{"-platform", "xcb", "-style", "fusion"};
    QTest::newRow("Qt's options with two dashes")
        << L{"--platform", "offscreen", "--mute", "--display", ":1"} << "mute"
        << L{"--platform", "offscreen", "--display", ":1"};
    // These options must not swallow the argument after them: if -reverse took a value, --no-quit
    // would go to Qt and the option would be lost.
    QTest::newRow("Qt's options that take no value")
        << L{"-reverse", "--no-quit", "-widgetcount", "-nograb", "-dograb", "-sync"} << "no-quit"
        << L{"-reverse", "-widgetcount", "-nograb", "-dograb", "-sync"};
    QTest::newRow("Qt's options with =")
        << L{"-style=fusion", "--stylesheet=lesson.qss", "-qmljsdebugger=port:1234"} << ""
        << L{"-style=fusion", "--stylesheet=lesson.qss", "-qmljsdebugger=port:1234"};
    // Options alternate with their values, except -testability at the end, which has none. The
    // same list is both the input and the expected result, so nothing may be dropped or reordered.
    const L everyOther{"-platformpluginpath",
                       "/p",
                       "-platformtheme",
                       "gtk3",
                       "-plugin",
                       "evdevtouch",
                       "-qwindowgeometry",
                       "100x100+0+0",
                       "-qwindowicon",
                       "i.png",
                       "-qwindowtitle",
                       "Lezione",
                       "-session",
                       "s1",
                       "-geometry",
                       "1x1",
                       "-title",
                       "T",
                       "-icon",
                       "i",
                       "-name",
                       "n",
                       "-visual",
                       "33",
                       "-stylesheet",
                       "a.qss",
                       "-testability"};
    QTest::newRow("every other of Qt's options") << everyOther << "" << everyOther;
    // The argument after an option that takes a value belongs to it whatever it looks like, so
    // --mute is a window title here and mutes nothing.
    QTest::newRow("a value of Qt's that looks like one of ours")
        << L{"-qwindowtitle", "--mute"} << "" << L{"-qwindowtitle", "--mute"};
    // An option of Qt's that lacks its value is still handed on, whereas --scale without one is
    // refused.
    QTest::newRow("Qt's option without its value, last")
        << L{"--mute", "-platform"} << "mute" << L{"-platform"};
}

void CommandLineParse::played()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, options);
    QFETCH(QStringList, qt);

    const CommandLine commandLine = parseCommandLine(arguments, false);
    // Compared before the request, so a row refused by mistake fails showing the refusal line.
    QCOMPARE(commandLine.refusal, QString());
    QCOMPARE(commandLine.request, Request::Play);
    QCOMPARE(described(commandLine.options), options);
    // The result holds positions in the argument list, not texts, so they are turned back into
    // arguments to compare. For "-platform xcb --scale 2 -style fusion" the positions are 0, 1, 4
    // and 5.
    QStringList toQt;
    for (const qsizetype i : commandLine.qtArguments)
        toQt << arguments.at(i);
    QCOMPARE(toQt, qt);
}

void CommandLineParse::answered_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Request>("request");

    using L = QStringList;
    QTest::newRow("help") << L{"--help"} << Request::Help;
    QTest::newRow("version") << L{"--version"} << Request::Version;
    QTest::newRow("help with one dash") << L{"-help"} << Request::Help;
    // Position decides between these two: --version comes first, so the later --help is ignored.
    QTest::newRow("the first of the two decides") << L{"--version", "--help"} << Request::Version;
    QTest::newRow("among options") << L{"--mute", "-style", "fusion", "--help"} << Request::Help;
    // Whoever asks for help gets it, whatever else is wrong.
    QTest::newRow("after a bad scale") << L{"--scale", "0", "--help"} << Request::Help;
    QTest::newRow("after an unknown option") << L{"--fulscreen", "--help"} << Request::Help;
    QTest::newRow("after a stray argument")
        << L{"extra", "--version", "--help"} << Request::Version;
    QTest::newRow("after a value given to mute") << L{"--mute=1", "--version"} << Request::Version;
}

void CommandLineParse::answered()
{
    QFETCH(QStringList, arguments);
    QFETCH(Request, request);

    const CommandLine commandLine = parseCommandLine(arguments, false);
    QCOMPARE(commandLine.request, request);
    // Some rows also hold a bad scale or an unknown option, and these must leave no refusal line
    // behind once help or the version is asked for.
    QCOMPARE(commandLine.refusal, QString());
}

void CommandLineParse::refused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("italian");
    QTest::addColumn<QString>("line");

    using L = QStringList;
    // Builds the expected English line. The option is named with its dashes as typed but without
    // any "=" and value, so "--frobnicate=1" is reported as "--frobnicate".
    const auto unknown = [](const char *option) {
        return QStringLiteral("gradola: unknown option \"%1\"; gradola --help lists the options.\n")
            .arg(QLatin1String(option));
    };
    QTest::newRow("a misspelt option") << L{"--fulscreen"} << false << unknown("--fulscreen");
    QTest::newRow("a misspelt option, in Italian")
        << L{"--fulscreen"} << true
        << "gradola: opzione sconosciuta \"--fulscreen\"; gradola --help elenca le opzioni.\n";
    QTest::newRow("a short option") << L{"-x"} << false << unknown("-x");
    QTest::newRow("an unknown option with a value")
        << L{"--frobnicate=1"} << false << unknown("--frobnicate");
    QTest::newRow("after good ones")
        << L{"--mute", "-style", "fusion", "--no-qiut"} << false << unknown("--no-qiut");
    QTest::newRow("the first of two") << L{"--a", "--b"} << false << unknown("--a");
    QTest::newRow("a form of Qt's option that Qt does not read")
        << L{"-platform=xcb"} << false << unknown("-platform");
    // --scale takes "-x" as its value, so the first unknown option is "--x". The bad scale "-x"
    // goes unreported because an unknown option ranks before it.
    QTest::newRow("the option, not a value that looks like it")
        << L{"--scale", "-x", "--x=1"} << false << unknown("--x");
    QTest::newRow("a form of Qt's, not a value that looks like it")
        << L{"--scale", "--platform", "-platform=xcb"} << false << unknown("-platform");
    // The name is what stands before "=", here a single dash. Without the "=" a lone dash is a
    // stray argument instead.
    QTest::newRow("an option without a name") << L{"-=1"} << false << unknown("-");

    QTest::newRow("a value for mute")
        << L{"--mute=yes"} << false << "gradola: --mute takes no value, not \"yes\".\n";
    // An "=" with nothing after it still counts as giving a flag a value, while "--scale=" counts
    // as giving none.
    QTest::newRow("an empty value for no-quit, in Italian")
        << L{"-no-quit="} << true << "gradola: -no-quit non vuole un valore, non \"\".\n";

    // Quotes the value exactly as given, spaces included. Values out of range are refused, not
    // brought to the nearest limit.
    const auto badScale = [](const QString &given) {
        return QStringLiteral("gradola: --scale wants a number from 1 to 4, not \"%1\".\n")
            .arg(given);
    };
    QTest::newRow("scale below 1") << L{"--scale", "0.5"} << false << badScale("0.5");
    QTest::newRow("scale zero") << L{"--scale", "0"} << false << badScale("0");
    QTest::newRow("scale above 4") << L{"--scale", "4.01"} << false << badScale("4.01");
    QTest::newRow("scale negative") << L{"--scale", "-2"} << false << badScale("-2");
    QTest::newRow("scale a word") << L{"--scale=big"} << false << badScale("big");
    QTest::newRow("scale almost fit") << L{"--scale", "fitt"} << false << badScale("fitt");
    QTest::newRow("scale with a unit") << L{"--scale", "2x"} << false << badScale("2x");
    QTest::newRow("scale with an exponent") << L{"--scale", "2e0"} << false << badScale("2e0");
    QTest::newRow("scale infinity") << L{"--scale", "inf"} << false << badScale("inf");
    QTest::newRow("scale not a number") << L{"--scale", "nan"} << false << badScale("nan");
    QTest::newRow("scale with a space") << L{"--scale", " 2"} << false << badScale(" 2");
    QTest::newRow("scale with two points") << L{"--scale", "1.2.3"} << false << badScale("1.2.3");
    QTest::newRow("scale in a digit of another script")
        << L{"--scale", QStringLiteral("\u0662")} << false << badScale(QStringLiteral("\u0662"));
    // --scale takes the next argument even if it is an option of ours, so the line quotes "--mute"
    // as the bad value.
    QTest::newRow("scale given an option of ours")
        << L{"--scale", "--mute"} << false << badScale("--mute");
    // A good scale later on doesn't make up for a bad one.
    QTest::newRow("a bad scale before a good one")
        << L{"--scale", "9", "--scale", "2"} << false << badScale("9");
    QTest::newRow("a good scale before a bad one")
        << L{"--scale", "2", "--scale=9"} << false << badScale("9");
    QTest::newRow("the first of two bad scales")
        << L{"--scale", "8", "--scale=9"} << false << badScale("8");
    QTest::newRow("a bad scale, in Italian")
        << L{"--scale", "grande"} << true
        << "gradola: --scale vuole un numero da 1 a 4, non \"grande\".\n";
    // With no value to quote, the line ends after the range.
    QTest::newRow("scale without a value") << L{"-style", "fusion", "--scale"} << false
                                           << "gradola: --scale wants a number from 1 to 4.\n";
    QTest::newRow("scale with nothing after =")
        << L{"--scale="} << false << "gradola: --scale wants a number from 1 to 4.\n";
    QTest::newRow("a good scale, then one without a value")
        << L{"--scale", "2", "--scale"} << true << "gradola: --scale vuole un numero da 1 a 4.\n";
    // The first fault with the scale is the one reported, so 9 is named and not the missing value.
    QTest::newRow("a bad scale, then one without a value")
        << L{"--scale", "9", "--scale"} << false << badScale("9");

    const auto stray = [](const char *argument) {
        return QStringLiteral(
                   "gradola: unexpected argument \"%1\"; gradola --help lists the options.\n")
            .arg(QString::fromUtf8(argument));
    };
    QTest::newRow("a file name") << L{"lesson.txt"} << false << stray("lesson.txt");
    QTest::newRow("a word after good options")
        << L{"--mute", "--scale", "2", "grande"} << false << stray("grande");
    QTest::newRow("a lone dash") << L{"-"} << false << stray("-");
    QTest::newRow("an empty argument") << L{""} << false << stray("");
    // After "--" nothing is read as an option, so --mute is a stray argument. The "--" itself
    // isn't reported.
    QTest::newRow("an option after --") << L{"--", "--mute"} << false << stray("--mute");
    QTest::newRow("a stray argument, in Italian")
        << L{"più"} << true
        << QStringLiteral(
               "gradola: argomento inatteso \"più\"; gradola --help elenca le opzioni.\n");

    // One line, the first of these: an unknown option, a value where none goes, a bad scale, a
    // stray argument.
    QTest::newRow("an unknown option before a bad scale")
        << L{"extra", "--scale", "9", "--mute=1", "--fulscreen"} << false << unknown("--fulscreen");
    // These three rows share their arguments, each leaving out the fault reported by the row
    // before. The faults stand in the reverse of their rank, so reporting simply the first on the
    // command line would fail.
    QTest::newRow("a value for a flag before a bad scale")
        << L{"extra", "--scale", "9", "--mute=1"} << false
        << "gradola: --mute takes no value, not \"1\".\n";
    QTest::newRow("a bad scale before a stray argument")
        << L{"extra", "--scale", "9"} << false << badScale("9");
}

void CommandLineParse::refused()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, italian);
    QFETCH(QString, line);

    const CommandLine commandLine = parseCommandLine(arguments, italian);
    // The whole text is compared, the closing line break included, so a change of wording in
    // either language has to be made here too.
    QCOMPARE(commandLine.refusal, line);
    QCOMPARE(commandLine.request, Request::Refused);
}

// Runs the tests with a QCoreApplication, so no display is needed: the Qt options in the rows are
// only strings to the parser.
QTEST_GUILESS_MAIN(CommandLineParse)
#include "tst_commandlineparse.moc"
