#include "commandline.h"

#include <QCommandLineParser>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <utility>

namespace gradola {

namespace {

// A text in the program's two languages.
struct Words {
    const char *english = nullptr;
    const char *italian = nullptr; // UTF-8
};

QString inLanguage(const Words &words, bool italian)
{
    return QString::fromUtf8(italian ? words.italian : words.english);
}

// How an option takes its value.
enum Form {
    Alone = 1,    // none: --mute
    Next = 2,     // in the next argument: --scale 2, -platform xcb
    Assigned = 4, // after "=": --scale=2, -style=fusion
};

// Our options, in the order --help lists them.
struct Option {
    const char *name; // without its dashes
    int forms;
    Words value; // the name of its value in --help
    Words help;  // what --help says of it, in lines of at most 60 characters
};

constexpr Option ownOptions[] = {
    {"scale",
     Next | Assigned,
     {"FACTOR", "FATTORE"},
     {"draw the window FACTOR times as big (1 to 4, 1.5 too), or\n"
      "with fit as big as the screen holds it: on a projector or\n"
      "whiteboard, gradola --scale 2 or gradola --scale fit",
      "disegna la finestra FATTORE volte più grande (da 1 a 4,\n"
      "anche 1.5), o con fit grande quanto lo schermo: per un\n"
      "proiettore o una LIM, gradola --scale 2 o gradola --scale fit"}},
    {"fullscreen",
     Alone,
     {},
     {"fill the whole screen with the game, drawn as big as fits:\n"
      "gradola --fullscreen",
      "il gioco riempie tutto lo schermo, disegnato più grande\n"
      "possibile: gradola --fullscreen"}},
    {"mute",
     Alone,
     {},
     {"play no sound and open no sound device; the game keeps its\n"
      "pace: gradola --mute",
      "nessun suono e nessun dispositivo audio; il gioco tiene i\n"
      "suoi tempi: gradola --mute"}},
    {"no-quit",
     Alone,
     {},
     {"keep the game open for a lesson: C, Alt+C and Chiudi do not\n"
      "close it, the window's own close does: gradola --no-quit",
      "tiene aperto il gioco per la lezione: C, Alt+C e Chiudi non\n"
      "lo chiudono, la chiusura della finestra sì: gradola --no-quit"}},
    {"help", Alone, {}, {"show this help and exit", "mostra questo aiuto ed esce"}},
    {"version", Alone, {}, {"show the version and exit", "mostra la versione ed esce"}},
};

// Qt's own options (QGuiApplication's, QApplication's and its X11 platform's), by how they take
// their value; they go to Qt as they are given.
constexpr std::pair<int, const char *> qtOptions[] = {
    {Alone, "reverse widgetcount sync nograb dograb testability"},
    {Next, "platform platformpluginpath platformtheme plugin qwindowgeometry qwindowicon "
           "qwindowtitle session display geometry title icon name visual"},
    {Next | Assigned, "style stylesheet"},
    {Assigned, "qmljsdebugger dialogs fontengine"},
};

constexpr Words unknownOption{"unknown option \"%1\"; gradola --help lists the options.",
                              "opzione sconosciuta \"%1\"; gradola --help elenca le opzioni."};
constexpr Words valueForFlag{"%1 takes no value, not \"%2\".",
                             "%1 non vuole un valore, non \"%2\"."};
constexpr Words noScale{"--scale wants a number from 1 to 4.", "--scale vuole un numero da 1 a 4."};
constexpr Words badScale{"--scale wants a number from 1 to 4, not \"%1\".",
                         "--scale vuole un numero da 1 a 4, non \"%1\"."};
constexpr Words strayArgument{"unexpected argument \"%1\"; gradola --help lists the options.",
                              "argomento inatteso \"%1\"; gradola --help elenca le opzioni."};

// What `argument` names ("-platform", "--style=fusion"): its name, whether a value follows it
// after "=", and whether it is one of ours or Qt's, and how it takes its value (0: neither).
struct Named {
    QString name;
    bool assigned = false;
    bool ours = false;
    int forms = 0;
};

Named named(const QString &argument)
{
    if (!argument.startsWith(u'-') || argument == u"-" || argument == u"--")
        return {};
    Named named{argument.mid(argument.startsWith(u"--") ? 2 : 1).section(u'=', 0, 0),
                argument.contains(u'=')};
    for (const Option &option : ownOptions) {
        if (named.name == QLatin1String(option.name))
            return {named.name, named.assigned, true, option.forms};
    }
    for (const auto &[forms, names] : qtOptions) {
        if (QString::fromLatin1(names).split(u' ').contains(named.name))
            named.forms = forms;
    }
    return named;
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
    CommandLine line;
    const auto refused = [&](const Words &words, const auto &...given) {
        QString said = inLanguage(words, italian);
        if constexpr (sizeof...(given) > 0)
            said = said.arg(given...);
        line.request = CommandLine::Request::Refused;
        line.refusal = QStringLiteral("gradola: ") + said + u'\n';
        return line;
    };

    // Qt's options go to Qt; ours and everything else to the parser, which takes the program's
    // name first. A value of ours stays with its option, whatever it looks like.
    QStringList ours{QStringLiteral("gradola")};
    QString flagWithValue; // the first of our options that takes no value given one, as given
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == u"--") { // what follows is no option, and stray
            ours += arguments.mid(i);
            break;
        }
        const Named given = named(argument);
        const bool takesNext = !given.assigned && (given.forms & Next) && i + 1 < arguments.size();
        if (given.ours) {
            ours << argument;
            if (takesNext)
                ours << arguments.at(++i);
            else if (given.assigned && given.forms == Alone && flagWithValue.isEmpty())
                flagWithValue = argument;
        } else if (given.forms & (given.assigned ? Assigned : Alone | Next)) {
            line.qtArguments << i;
            if (takesNext)
                line.qtArguments << ++i;
        } else {
            ours << argument;
        }
    }

    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const Option &option : ownOptions) {
        const QString value = option.forms & Next ? QStringLiteral("value") : QString();
        parser.addOption({QString::fromLatin1(option.name), {}, value});
    }
    const bool parsed = parser.parse(ours);

    // The first of --help and --version decides, whatever else is wrong.
    for (const QString &name : parser.optionNames()) {
        if (name == u"help" || name == u"version") {
            line.request =
                name == u"help" ? CommandLine::Request::Help : CommandLine::Request::Version;
            return line;
        }
    }
    if (const QStringList unknown = parser.unknownOptionNames(); !unknown.isEmpty()) {
        const auto given = std::find_if(ours.cbegin(), ours.cend(), [&](const QString &argument) {
            return named(argument).name == unknown.first();
        });
        // As it was given, up to its "=".
        return refused(unknownOption,
                       given == ours.cend() ? unknown.first() : given->section(u'=', 0, 0));
    }
    if (!flagWithValue.isEmpty())
        return refused(valueForFlag, flagWithValue.section(u'=', 0, 0),
                       flagWithValue.section(u'=', 1));
    const QStringList scales = parser.values(QStringLiteral("scale"));
    for (const QString &given : scales) {
        if (!readScale(given, line.options)) // the first bad one
            return given.isEmpty() ? refused(noScale) : refused(badScale, given);
    }
    if (parser.optionNames().count(QStringLiteral("scale")) > scales.size())
        return refused(noScale); // the last one has no value
    if (const QStringList stray = parser.positionalArguments(); !stray.isEmpty())
        return refused(strayArgument, stray.first());
    if (!parsed) // a refusal of the parser's that none of the above explains
        return refused({"%1", "%1"}, parser.errorText());

    line.options.fullscreen = parser.isSet(QStringLiteral("fullscreen"));
    line.options.mute = parser.isSet(QStringLiteral("mute"));
    line.options.noQuit = parser.isSet(QStringLiteral("no-quit"));
    return line;
}

QString helpText(bool italian)
{
    QString text = inLanguage(
        {"Usage: gradola [OPTION]...\n"
         "Gradola is a number-line game for primary school: the child finds the start on\n"
         "the line of numbers from 0 to 20, then takes the steps forward or backward and\n"
         "clicks the arrival.\n\n",
         "Uso: gradola [OPZIONE]...\n"
         "Gradola è un gioco sulla linea dei numeri per la scuola primaria: il bambino\n"
         "trova la partenza sulla linea da 0 a 20, poi fa i passi in avanti o indietro\n"
         "e clicca l'arrivo.\n\n"},
        italian);
    // Each option with its value in a column as wide as the widest, then what it does.
    const auto label = [italian](const Option &option) {
        const QString value = inLanguage(option.value, italian);
        return QStringLiteral("--") + QLatin1String(option.name)
               + (option.value.english ? QStringLiteral(" ") + value : QString());
    };
    qsizetype width = 0;
    for (const Option &option : ownOptions)
        width = std::max(width, label(option).size());
    for (const Option &option : ownOptions) {
        const QStringList lines = inLanguage(option.help, italian).split(u'\n');
        text +=
            QStringLiteral("  ") + label(option).leftJustified(width + 2) + lines.first() + u'\n';
        for (qsizetype i = 1; i < lines.size(); ++i)
            text += QString(width + 4, u' ') + lines.at(i) + u'\n';
    }
    return text
           + inLanguage(
               {"\nThe options combine: gradola --fullscreen --mute --no-quit\n"
                "Qt's standard options, such as -platform or -style, work as in every Qt "
                "program.\n",
                "\nLe opzioni si combinano: gradola --fullscreen --mute --no-quit\n"
                "Le opzioni standard di Qt, come -platform o -style, valgono come in ogni\n"
                "programma Qt.\n"},
               italian);
}

QString versionText(const QString &version, bool italian)
{
    return QStringLiteral("gradola ") + version + u'\n'
           + inLanguage({"Free software: GNU GPL, version 3 or later. There is no warranty.\n",
                         "Software libero: GNU GPL, versione 3 o successiva. Nessuna garanzia.\n"},
                        italian);
}

} // namespace gradola
