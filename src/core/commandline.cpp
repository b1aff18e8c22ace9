#include "commandline.h"
#include "systemdesktop.h"
#include "systemlanguage.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QLocale>
#include <QRegularExpression>
#include <QtGlobal>

#include <algorithm>

namespace gradola {

namespace {

// Our options, in the order --help lists them: the parser, the help text and the refusals all
// take them from here. Index 0 is English, 1 Italian.
struct OwnOption {
    const char *name;     // without its dashes
    const char *value[2]; // the name of its value; none for an option that takes no value
    const char *help[2];  // what --help says of it, in lines of at most 60 characters (UTF-8)
};

constexpr OwnOption ownOptions[] = {
    {"scale",
     {"FACTOR", "FATTORE"},
     {"draw the window FACTOR times as big (1 to 4, 1.5 too), or\n"
      "with fit as big as the screen holds it: on a projector or\n"
      "whiteboard, gradola --scale 2 or gradola --scale fit",
      "disegna la finestra FATTORE volte più grande (da 1 a 4,\n"
      "anche 1.5), o con fit grande quanto lo schermo: per un\n"
      "proiettore o una LIM, gradola --scale 2 o gradola --scale fit"}},
    {"fullscreen",
     {},
     {"fill the whole screen with the game, drawn as big as fits:\n"
      "gradola --fullscreen",
      "il gioco riempie tutto lo schermo, disegnato più grande\n"
      "possibile: gradola --fullscreen"}},
    {"mute",
     {},
     {"play no sound and open no sound device; the game keeps its\n"
      "pace: gradola --mute",
      "nessun suono e nessun dispositivo audio; il gioco tiene i\n"
      "suoi tempi: gradola --mute"}},
    {"no-quit",
     {},
     {"keep the game open for a lesson: C, Alt+C and Chiudi do not\n"
      "close it, the window's own close does: gradola --no-quit",
      "tiene aperto il gioco per la lezione: C, Alt+C e Chiudi non\n"
      "lo chiudono, la chiusura della finestra sì: gradola --no-quit"}},
    {"help", {}, {"show this help and exit", "mostra questo aiuto ed esce"}},
    {"version", {}, {"show the version and exit", "mostra la versione ed esce"}},
};

const OwnOption *ownOption(const QString &name)
{
    for (const OwnOption &own : ownOptions) {
        if (name == QLatin1String(own.name))
            return &own;
    }
    return nullptr;
}

// Qt's own options (QGuiApplication's, QApplication's and its X11 platform's), which it reads
// with one dash or two: those that stand alone, those that take the next argument as their
// value, and those that take their value after "=".
const QStringList qtFlags{"reverse", "widgetcount", "sync", "nograb", "dograb", "testability"};
const QStringList qtOptionsWithValue{"platform",
                                     "platformpluginpath",
                                     "platformtheme",
                                     "plugin",
                                     "qwindowgeometry",
                                     "qwindowicon",
                                     "qwindowtitle",
                                     "session",
                                     "display",
                                     "geometry",
                                     "title",
                                     "icon",
                                     "name",
                                     "visual",
                                     "style",
                                     "stylesheet"};
const QStringList qtOptionsWithAssignment{"style", "stylesheet", "qmljsdebugger", "dialogs",
                                          "fontengine"};

// The name of the option that `argument` is ("-platform", "--style=fusion": "platform",
// "style"), and whether a value follows it after "="; an empty name when it is no option.
struct OptionName {
    QString name;
    bool assigned = false;
};

OptionName optionName(const QString &argument)
{
    if (!argument.startsWith(u'-') || argument == u"-" || argument == u"--")
        return {};
    const QString name = argument.mid(argument.startsWith(u"--") ? 2 : 1);
    const qsizetype equals = name.indexOf(u'=');
    return {name.left(equals), equals >= 0};
}

// How many arguments from `at` on are one of Qt's options with its value: 0 when it is none.
qsizetype qtOptionLength(const QStringList &arguments, qsizetype at)
{
    const OptionName option = optionName(arguments.at(at));
    if (option.name.isEmpty())
        return 0;
    if (option.assigned)
        return qtOptionsWithAssignment.contains(option.name) ? 1 : 0;
    if (qtFlags.contains(option.name))
        return 1;
    if (qtOptionsWithValue.contains(option.name))
        return at + 1 < arguments.size() ? 2 : 1;
    return 0;
}

QString said(bool italian, const QString &english, const QString &inItalian)
{
    return QStringLiteral("gradola: ") + (italian ? inItalian : english) + u'\n';
}

QString badScaleText(const QString &given, bool italian)
{
    if (given.isEmpty())
        return said(italian, QStringLiteral("--scale wants a number from 1 to 4."),
                    QStringLiteral("--scale vuole un numero da 1 a 4."));
    return said(italian,
                QStringLiteral("--scale wants a number from 1 to 4, not \"%1\".").arg(given),
                QStringLiteral("--scale vuole un numero da 1 a 4, non \"%1\".").arg(given));
}

// Reads a --scale value into `options`: "fit", or a number from 1 to 4 with a decimal point or
// comma. Returns whether it is one.
bool readScale(const QString &given, LaunchOptions &options)
{
    if (given.compare(u"fit", Qt::CaseInsensitive) == 0) {
        options.scale = LaunchOptions::Scale::Fit;
        options.factor = 1;
        return true;
    }
    static const QRegularExpression number(QStringLiteral("^[0-9]+([.,][0-9]+)?$"));
    bool parsed = false;
    const double factor = number.match(given).hasMatch()
                              ? QLocale::c().toDouble(QString(given).replace(u',', u'.'), &parsed)
                              : 0;
    if (!parsed || factor < 1 || factor > 4)
        return false;
    options.scale = LaunchOptions::Scale::Factor;
    options.factor = factor;
    return true;
}

CommandLine refused(const QString &line)
{
    CommandLine commandLine;
    commandLine.request = CommandLine::Request::Refused;
    commandLine.refusal = line;
    return commandLine;
}

} // namespace

CommandLine parseCommandLine(const QStringList &arguments, bool italian)
{
    CommandLine commandLine;
    // Qt's options go to Qt, ours and everything else to the parser, which takes the program's
    // name first. A value of ours stays with its option, whatever it looks like.
    QStringList ours{QStringLiteral("gradola")};
    QString flagWithValue; // the first of our options that takes no value given one, as given
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == u"--") { // what follows is no option, and stray
            ours += arguments.mid(i);
            break;
        }
        const OptionName option = optionName(argument);
        if (const OwnOption *own = ownOption(option.name)) {
            ours << argument;
            if (own->value[0] && !option.assigned && i + 1 < arguments.size())
                ours << arguments.at(++i);
            else if (!own->value[0] && option.assigned && flagWithValue.isEmpty())
                flagWithValue = argument;
            continue;
        }
        if (const qsizetype taken = qtOptionLength(arguments, i)) {
            for (qsizetype k = 0; k < taken; ++k)
                commandLine.qtArguments.append(i + k);
            i += taken - 1;
            continue;
        }
        ours << argument;
    }

    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const OwnOption &own : ownOptions) {
        parser.addOption(QCommandLineOption(QString::fromLatin1(own.name), QString(),
                                            QString::fromLatin1(own.value[0])));
    }
    const bool parsed = parser.parse(ours);

    for (const QString &name : parser.optionNames()) {
        if (name == u"help" || name == u"version") {
            CommandLine answer;
            answer.request =
                name == u"help" ? CommandLine::Request::Help : CommandLine::Request::Version;
            return answer;
        }
    }
    if (const QStringList unknown = parser.unknownOptionNames(); !unknown.isEmpty()) {
        // As it was given, up to its "=".
        QString given;
        for (const QString &argument : std::as_const(ours)) {
            if (optionName(argument).name == unknown.first()) {
                given = argument.section(u'=', 0, 0);
                break;
            }
        }
        return refused(said(
            italian,
            QStringLiteral("unknown option \"%1\"; gradola --help lists the options.").arg(given),
            QStringLiteral("opzione sconosciuta \"%1\"; gradola --help elenca le opzioni.")
                .arg(given)));
    }
    if (!flagWithValue.isEmpty()) {
        const QString option = flagWithValue.section(u'=', 0, 0);
        const QString value = flagWithValue.section(u'=', 1);
        return refused(
            said(italian, QStringLiteral("%1 takes no value, not \"%2\".").arg(option, value),
                 QStringLiteral("%1 non vuole un valore, non \"%2\".").arg(option, value)));
    }
    const QStringList scales = parser.values(QStringLiteral("scale"));
    for (const QString &given : scales) {
        if (!readScale(given, commandLine.options))
            return refused(badScaleText(given, italian)); // the first bad one
    }
    if (parser.optionNames().count(QStringLiteral("scale")) > scales.size())
        return refused(badScaleText({}, italian)); // the last one has no value
    if (const QStringList stray = parser.positionalArguments(); !stray.isEmpty()) {
        return refused(
            said(italian,
                 QStringLiteral("unexpected argument \"%1\"; gradola --help lists the options.")
                     .arg(stray.first()),
                 QStringLiteral("argomento inatteso \"%1\"; gradola --help elenca le opzioni.")
                     .arg(stray.first())));
    }
    if (!parsed) // a refusal of the parser's that none of the above explains
        return refused(QStringLiteral("gradola: ") + parser.errorText() + u'\n');

    commandLine.options.fullscreen = parser.isSet(QStringLiteral("fullscreen"));
    commandLine.options.mute = parser.isSet(QStringLiteral("mute"));
    commandLine.options.noQuit = parser.isSet(QStringLiteral("no-quit"));
    return commandLine;
}

StartEnvironment StartEnvironment::current()
{
    return {qEnvironmentVariable("LC_ALL"),
            qEnvironmentVariable("LC_MESSAGES"),
            qEnvironmentVariable("LANG"),
            qEnvironmentVariable("DISPLAY"),
            qEnvironmentVariable("WAYLAND_DISPLAY"),
            qEnvironmentVariable("WAYLAND_SOCKET"),
            qEnvironmentVariable("XDG_SESSION_TYPE"),
            qEnvironmentVariable("QT_QPA_PLATFORM"),
            systemHasDesktop(),
            gradola::systemLanguage()};
}

bool prefersItalian(const StartEnvironment &environment)
{
    for (const QString &locale : {environment.lcAll, environment.lcMessages, environment.lang}) {
        if (!locale.isEmpty())
            return locale.startsWith(u"it");
    }
    // A locale name of the system's: the language, then the script or region after a dash.
    return environment.systemLanguage.section(u'-', 0, 0) == u"it";
}

bool hasDisplay(const QStringList &arguments, const StartEnvironment &environment)
{
    if (environment.systemDesktop || !environment.display.isEmpty()
        || !environment.waylandDisplay.isEmpty() || !environment.waylandSocket.isEmpty()
        || !environment.qpaPlatform.isEmpty())
        return true;
    // Qt reads "-platform NAME", with one dash or two.
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments.at(i) == u"-platform" || arguments.at(i) == u"--platform")
            return true;
    }
    return false;
}

QString x11DisplayToOpen(const QStringList &arguments, const StartEnvironment &environment)
{
    if (environment.systemDesktop) // Qt shows the window on the system's own desktop
        return {};
    // As Qt reads them: the last "-platform NAME" and "-display NAME", with one dash or two;
    // the argument comes before QT_QPA_PLATFORM.
    QString platform;
    QString display = environment.display;
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == u"-platform" || argument == u"--platform")
            platform = arguments.at(++i);
        else if (argument == u"-display" || argument == u"--display")
            display = arguments.at(++i);
    }
    if (platform.isEmpty())
        platform = environment.qpaPlatform;
    if (platform.isEmpty()) {
        // Qt's own choice: Wayland first wherever a Wayland session shows, else xcb, the default
        // of Debian's Qt.
        if (!environment.waylandDisplay.isEmpty() || !environment.waylandSocket.isEmpty()
            || environment.xdgSessionType == u"wayland")
            return {};
        platform = QStringLiteral("xcb");
    }
    // "xcb:OPTIONS" is xcb; a list ("xcb;offscreen") goes on to the next platform when one fails.
    if (platform.contains(u';') || platform.section(u':', 0, 0) != u"xcb")
        return {};
    return display;
}

QString helpText(bool italian)
{
    const int language = italian ? 1 : 0;
    QString text =
        italian
            ? QStringLiteral(
                "Uso: gradola [OPZIONE]...\n"
                "Gradola è un gioco sulla linea dei numeri per la scuola primaria: il bambino\n"
                "trova la partenza sulla linea da 0 a 20, poi fa i passi in avanti o indietro\n"
                "e clicca l'arrivo.\n"
                "\n")
            : QStringLiteral(
                "Usage: gradola [OPTION]...\n"
                "Gradola is a number-line game for primary school: the child finds the start on\n"
                "the line of numbers from 0 to 20, then takes the steps forward or backward and\n"
                "clicks the arrival.\n"
                "\n");
    // Each option with its value in a column as wide as the widest, then what it does.
    const auto label = [language](const OwnOption &own) {
        QString label = QStringLiteral("--") + QLatin1String(own.name);
        if (own.value[language])
            label += u' ' + QLatin1String(own.value[language]);
        return label;
    };
    qsizetype width = 0;
    for (const OwnOption &own : ownOptions)
        width = std::max(width, label(own).size());
    for (const OwnOption &own : ownOptions) {
        const QStringList lines = QString::fromUtf8(own.help[language]).split(u'\n');
        text += QStringLiteral("  ") + label(own).leftJustified(width + 2) + lines.first() + u'\n';
        for (qsizetype i = 1; i < lines.size(); ++i)
            text += QString(width + 4, u' ') + lines.at(i) + u'\n';
    }
    text += italian ? QStringLiteral(
                "\n"
                "Le opzioni si combinano: gradola --fullscreen --mute --no-quit\n"
                "Le opzioni standard di Qt, come -platform o -style, valgono come in ogni\n"
                "programma Qt.\n")
                    : QStringLiteral("\n"
                                     "The options combine: gradola --fullscreen --mute --no-quit\n"
                                     "Qt's standard options, such as -platform or -style, work as "
                                     "in every Qt program.\n");
    return text;
}

QString versionText(const QString &version, bool italian)
{
    const QString licence =
        italian ? QStringLiteral("Software libero: GNU GPL, versione 3 o successiva. Nessuna "
                                 "garanzia.\n")
                : QStringLiteral("Free software: GNU GPL, version 3 or later. There is no "
                                 "warranty.\n");
    return QStringLiteral("gradola ") + version + u'\n' + licence;
}

QString noDisplayText(bool italian)
{
    return italian ? QStringLiteral("gradola: nessuno schermo disponibile (DISPLAY e "
                                    "WAYLAND_DISPLAY non sono impostate): avviatelo da una "
                                    "sessione grafica.\n")
                   : QStringLiteral("gradola: no display to open (neither DISPLAY nor "
                                    "WAYLAND_DISPLAY is set): start it from a graphical "
                                    "session.\n");
}

QString unreachableDisplayText(const QString &display, bool italian)
{
    return italian ? QStringLiteral("gradola: impossibile aprire lo schermo \"%1\": avviatelo da "
                                    "una sessione grafica.\n")
                         .arg(display)
                   : QStringLiteral("gradola: cannot open display \"%1\": start it from a "
                                    "graphical session.\n")
                         .arg(display);
}

} // namespace gradola
