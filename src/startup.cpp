#include "startup.h"

#include "platform/system.h"

#include <QtGlobal>

namespace gradola {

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
    return (italian ? QStringLiteral("gradola: impossibile aprire lo schermo \"%1\": avviatelo "
                                     "da una sessione grafica.\n")
                    : QStringLiteral("gradola: cannot open display \"%1\": start it from a "
                                     "graphical session.\n"))
        .arg(display);
}

} // namespace gradola
