#include "commandline.h"

#include <QCommandLineParser>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <iterator>

namespace gradola {

namespace {

// How an option takes its value.
enum Form {
    Alone = 1,    // none: --mute
    Next = 2,     // in the next argument: --scale 2, -platform xcb
    Assigned = 4, // after "=": --scale=2, -style=fusion
};

// Every option the command line knows, without its dashes, by whose it is and how it takes its
// value: ours, in the order --help lists them, then Qt's own (QGuiApplication's, QApplication's
// and its X11 platform's), which go to Qt as they are given, in the forms Qt reads.
struct OptionGroup {
    bool ours;
    int forms;
    const char *names;
};

constexpr OptionGroup table[] = {
    {true, Next | Assigned, "scale"},
    {true, Alone, "fullscreen mute no-quit help version"},
    {false, Alone, "reverse widgetcount sync nograb dograb testability"},
    {false, Next,
     "platform platformpluginpath platformtheme plugin qwindowgeometry qwindowicon qwindowtitle "
     "session display geometry title icon name visual"},
    {false, Next | Assigned, "style stylesheet"},
    {false, Assigned, "qmljsdebugger dialogs fontengine"},
};

// What the command line says, in each of the program's two languages (UTF-8).
struct Words {
    const char *help;
    const char *licence;
    const char *unknownOption;
    const char *valueForFlag;
    const char *noScale;
    const char *badScale;
    const char *strayArgument;
};

constexpr Words englishWords{
    "Usage: gradola [OPTION]...\n"
    "Gradola is a number-line game for primary school: the child finds the start on\n"
    "the line of numbers from 0 to 20, then takes the steps forward or backward and\n"
    "clicks the arrival.\n"
    "\n"
    "  --scale FACTOR  draw the window FACTOR times as big (1 to 4, 1.5 too), or\n"
    "                  with fit as big as the screen holds it: on a projector or\n"
    "                  whiteboard, gradola --scale 2 or gradola --scale fit\n"
    "  --fullscreen    fill the whole screen with the game, drawn as big as fits:\n"
    "                  gradola --fullscreen\n"
    "  --mute          play no sound and open no sound device; the game keeps its\n"
    "                  pace: gradola --mute\n"
    "  --no-quit       keep the game open for a lesson: C, Alt+C and Chiudi do not\n"
    "                  close it, the window's own close does: gradola --no-quit\n"
    "  --help          show this help and exit\n"
    "  --version       show the version and exit\n"
    "\n"
    "The options combine: gradola --fullscreen --mute --no-quit\n"
    "Qt's standard options, such as -platform or -style, work as in every Qt program.\n",
    "Free software: GNU GPL, version 3 or later. There is no warranty.\n",
    "unknown option \"%1\"; gradola --help lists the options.",
    "%1 takes no value, not \"%2\".",
    "--scale wants a number from 1 to 4.",
    "--scale wants a number from 1 to 4, not \"%1\".",
    "unexpected argument \"%1\"; gradola --help lists the options.",
};

constexpr Words italianWords{
    "Uso: gradola [OPZIONE]...\n"
    "Gradola è un gioco sulla linea dei numeri per la scuola primaria: il bambino\n"
    "trova la partenza sulla linea da 0 a 20, poi fa i passi in avanti o indietro\n"
    "e clicca l'arrivo.\n"
    "\n"
    "  --scale FATTORE  disegna la finestra FATTORE volte più grande (da 1 a 4,\n"
    "                   anche 1.5), o con fit grande quanto lo schermo: per un\n"
    "                   proiettore o una LIM, gradola --scale 2 o gradola --scale fit\n"
    "  --fullscreen     il gioco riempie tutto lo schermo, disegnato più grande\n"
    "                   possibile: gradola --fullscreen\n"
    "  --mute           nessun suono e nessun dispositivo audio; il gioco tiene i\n"
    "                   suoi tempi: gradola --mute\n"
    "  --no-quit        tiene aperto il gioco per la lezione: C, Alt+C e Chiudi non\n"
    "                   lo chiudono, la chiusura della finestra sì: gradola --no-quit\n"
    "  --help           mostra questo aiuto ed esce\n"
    "  --version        mostra la versione ed esce\n"
    "\n"
    "Le opzioni si combinano: gradola --fullscreen --mute --no-quit\n"
    "Le opzioni standard di Qt, come -platform o -style, valgono come in ogni\n"
    "programma Qt.\n",
    "Software libero: GNU GPL, versione 3 o successiva. Nessuna garanzia.\n",
    "opzione sconosciuta \"%1\"; gradola --help elenca le opzioni.",
    "%1 non vuole un valore, non \"%2\".",
    "--scale vuole un numero da 1 a 4.",
    "--scale vuole un numero da 1 a 4, non \"%1\".",
    "argomento inatteso \"%1\"; gradola --help elenca le opzioni.",
};

const Words &wordsIn(bool italian) { return italian ? italianWords : englishWords; }

// An option among the arguments, where it stands.
struct Given {
    qsizetype at;
    const OptionGroup *group; // none: a name of no option, or a form of Qt's that Qt does not read
    bool assigned;            // its value follows "=" in the same argument
    bool valueNext;           // its value is the next argument
};

// The options among `arguments`, found by QCommandLineParser's own rules: "--" ends them; an
// argument of two characters or more that starts with a dash is one, named without its one or
// two dashes, up to its "="; one that takes its value in the next argument takes that argument,
// whatever it looks like. Everything else is a stray argument.
QList<Given> options(const QStringList &arguments)
{
    QList<Given> given;
    for (qsizetype i = 0; i < arguments.size() && arguments.at(i) != u"--"; ++i) {
        const QString &argument = arguments.at(i);
        if (argument.size() < 2 || !argument.startsWith(u'-'))
            continue;
        const QString name = argument.mid(argument.startsWith(u"--") ? 2 : 1).section(u'=', 0, 0);
        const bool assigned = argument.contains(u'=');
        const auto group =
            std::find_if(std::begin(table), std::end(table), [&](const OptionGroup &in) {
                return QString::fromLatin1(in.names).split(u' ').contains(name)
                       && (in.ours || in.forms & (assigned ? Assigned : Alone | Next));
            });
        const bool valueNext = group != std::end(table) && (group->forms & Next) && !assigned;
        given.append({i, group == std::end(table) ? nullptr : group, assigned, valueNext});
        i += valueNext;
    }
    return given;
}

// Reads a --scale value into `launch`: "fit", or a number from 1 to 4 with a decimal point or
// comma. Returns whether it is one.
bool readScale(const QString &given, LaunchOptions &launch)
{
    if (given.compare(u"fit", Qt::CaseInsensitive) == 0) {
        launch.scale = LaunchOptions::Scale::Fit;
        launch.factor = 1;
        return true;
    }
    static const QRegularExpression number(QStringLiteral("^[0-9]+([.,][0-9]+)?$"));
    bool parsed = false;
    const double factor = number.match(given).hasMatch()
                              ? QLocale::c().toDouble(QString(given).replace(u',', u'.'), &parsed)
                              : 0;
    if (!parsed || factor < 1 || factor > 4)
        return false;
    launch.scale = LaunchOptions::Scale::Factor;
    launch.factor = factor;
    return true;
}

} // namespace

CommandLine parseCommandLine(const QStringList &arguments, bool italian)
{
    const Words &words = wordsIn(italian);
    const auto refused = [](const char *text, const auto &...given) {
        QString said = QString::fromUtf8(text);
        if constexpr (sizeof...(given) > 0)
            said = said.arg(given...);
        CommandLine refusal;
        refusal.request = CommandLine::Request::Refused;
        refusal.refusal = QStringLiteral("gradola: ") + said + u'\n';
        return refusal;
    };

    // The parser takes every option of the table, and the program's name first. Each error it
    // finds is one of the refusals below, or one of Qt's options that Qt reads as given: a value
    // after "=", or none after the last option.
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const OptionGroup &group : table) {
        const QString value = group.forms & Next ? QStringLiteral("value") : QString();
        for (const QString &name : QString::fromLatin1(group.names).split(u' '))
            parser.addOption({name, {}, value});
    }
    parser.parse(QStringList{QStringLiteral("gradola")} + arguments);

    // The first of --help and --version decides, whatever else is wrong.
    CommandLine line;
    const QStringList found = parser.optionNames();
    const auto answer = std::find_if(found.cbegin(), found.cend(), [](const QString &name) {
        return name == u"help" || name == u"version";
    });
    if (answer != found.cend()) {
        line.request =
            *answer == u"help" ? CommandLine::Request::Help : CommandLine::Request::Version;
        return line;
    }
    // Refused, in this order: an unknown option (or a form of Qt's that Qt does not read, which
    // would not reach it), a value given to one of ours that takes none, a bad or missing
    // --scale, a stray argument. Each is the first of its kind, as given.
    const QList<Given> given = options(arguments);
    for (const Given &option : given) {
        if (!option.group)
            return refused(words.unknownOption, arguments.at(option.at).section(u'=', 0, 0));
    }
    for (const Given &option : given) {
        if (option.group->ours && option.group->forms == Alone && option.assigned)
            return refused(words.valueForFlag, arguments.at(option.at).section(u'=', 0, 0),
                           arguments.at(option.at).section(u'=', 1));
    }
    const QStringList scales = parser.values(QStringLiteral("scale"));
    for (const QString &scale : scales) {
        if (!readScale(scale, line.options)) // the first bad one
            return scale.isEmpty() ? refused(words.noScale) : refused(words.badScale, scale);
    }
    if (found.count(QStringLiteral("scale")) > scales.size())
        return refused(words.noScale); // the last one has no value
    if (const QStringList stray = parser.positionalArguments(); !stray.isEmpty())
        return refused(words.strayArgument, stray.first());

    line.options.fullscreen = parser.isSet(QStringLiteral("fullscreen"));
    line.options.mute = parser.isSet(QStringLiteral("mute"));
    line.options.noQuit = parser.isSet(QStringLiteral("no-quit"));
    for (const Given &option : given) {
        if (option.group->ours)
            continue;
        line.qtArguments << option.at;
        if (option.valueNext && option.at + 1 < arguments.size())
            line.qtArguments << option.at + 1;
    }
    return line;
}

QString helpText(bool italian) { return QString::fromUtf8(wordsIn(italian).help); }

QString versionText(const QString &version, bool italian)
{
    return QStringLiteral("gradola ") + version + u'\n'
           + QString::fromUtf8(wordsIn(italian).licence);
}

} // namespace gradola
