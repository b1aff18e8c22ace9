#include "commandline.h"
#include "systemdesktop.h"
#include "systemlanguage.h"

#include <QLocale>
#include <QRegularExpression>
#include <QtGlobal>

namespace gradola {

StartRequest startRequest(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        if (argument == u"--help")
            return StartRequest::Help;
        if (argument == u"--version")
            return StartRequest::Version;
    }
    return StartRequest::Play;
}

ScaleRequest scaleRequest(const QStringList &arguments)
{
    static const QRegularExpression number(QStringLiteral("^[0-9]+([.,][0-9]+)?$"));
    ScaleRequest request;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString given;
        if (arguments.at(i) == u"--scale") {
            request.arguments.append(i);
            if (i + 1 < arguments.size()) {
                given = arguments.at(++i);
                request.arguments.append(i);
            }
        } else if (arguments.at(i).startsWith(u"--scale=")) {
            request.arguments.append(i);
            given = arguments.at(i).mid(8);
        } else {
            continue;
        }
        if (request.outcome == ScaleRequest::Outcome::Bad)
            continue; // the first bad value is the one reported
        bool parsed = false;
        const double factor =
            number.match(given).hasMatch()
                ? QLocale::c().toDouble(QString(given).replace(u',', u'.'), &parsed)
                : 0;
        if (parsed && factor >= 1 && factor <= 4) {
            request.outcome = ScaleRequest::Outcome::Scale;
            request.factor = QString::number(factor);
        } else {
            request.outcome = ScaleRequest::Outcome::Bad;
            request.factor = given;
        }
    }
    return request;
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
    if (environment.systemDesktop || !environment.display.isEmpty() || !environment.waylandDisplay.isEmpty()
        || !environment.waylandSocket.isEmpty() || !environment.qpaPlatform.isEmpty())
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
    if (italian) {
        return QStringLiteral(
            "Uso: gradola [OPZIONE]\n"
            "Gradola è un gioco sulla linea dei numeri per la scuola primaria: il bambino\n"
            "trova la partenza sulla linea da 0 a 20, poi fa i passi in avanti o indietro\n"
            "e clicca l'arrivo.\n"
            "\n"
            "  --scale FATTORE  disegna la finestra FATTORE volte più grande (da 1 a 4,\n"
            "                   anche 1.5): per un proiettore o una LIM, gradola --scale 2\n"
            "  --help           mostra questo aiuto ed esce\n"
            "  --version        mostra la versione ed esce\n"
            "\n"
            "Le opzioni standard di Qt, come -platform o -style, valgono come in ogni\n"
            "programma Qt.\n");
    }
    return QStringLiteral(
        "Usage: gradola [OPTION]\n"
        "Gradola is a number-line game for primary school: the child finds the start on\n"
        "the line of numbers from 0 to 20, then takes the steps forward or backward and\n"
        "clicks the arrival.\n"
        "\n"
        "  --scale FACTOR  draw the window FACTOR times as big (1 to 4, 1.5 too):\n"
        "                  on a projector or whiteboard, gradola --scale 2\n"
        "  --help          show this help and exit\n"
        "  --version       show the version and exit\n"
        "\n"
        "Qt's standard options, such as -platform or -style, work as in every Qt program.\n");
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

QString badScaleText(const QString &given, bool italian)
{
    if (given.isEmpty()) {
        return italian ? QStringLiteral("gradola: --scale vuole un numero da 1 a 4.\n")
                       : QStringLiteral("gradola: --scale wants a number from 1 to 4.\n");
    }
    return (italian ? QStringLiteral("gradola: --scale vuole un numero da 1 a 4, non \"%1\".\n")
                    : QStringLiteral("gradola: --scale wants a number from 1 to 4, not \"%1\".\n"))
        .arg(given);
}

} // namespace gradola
