#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What start-up makes of the command line and the environment, before any display is opened.
// --help and --version are answered on the terminal (core/terminal.h); every other argument goes
// to Qt, which takes its own standard options (-platform, -display, -style ...) and leaves the
// rest unused.
namespace gradola {

enum class StartRequest { Play, Help, Version };

// The first of --help and --version among `arguments` (the program's name excluded) decides;
// without either the game is played.
StartRequest startRequest(const QStringList &arguments);

// --scale FACTOR, or --scale=FACTOR: the whole window drawn FACTOR times as big, a number from 1
// to 4 with a decimal point or comma ("1.5", "1,5"), set before Qt starts as QT_SCALE_FACTOR
// would be. The last one given counts; a bad value anywhere is refused.
struct ScaleRequest {
    enum class Outcome { None, Scale, Bad } outcome = Outcome::None;
    QString factor;             // Scale: the value for QT_SCALE_FACTOR; Bad: what was given
    QList<qsizetype> arguments; // where in the arguments the option and its values stand
};
ScaleRequest scaleRequest(const QStringList &arguments);

// The environment variables start-up reads; an empty value counts as unset.
struct StartEnvironment {
    QString lcAll;
    QString lcMessages;
    QString lang;
    QString display;
    QString waylandDisplay;
    QString waylandSocket;
    QString xdgSessionType;
    QString qpaPlatform;
    // The system shows windows without a display being named (Windows has its desktop).
    bool systemDesktop = false;
    // The language of the user's interface as the system names it apart from the variables
    // (Windows: the user's display language, "it-IT"); empty on Linux.
    QString systemLanguage;

    static StartEnvironment current();
};

// Italian when the locale that governs messages (LC_ALL, else LC_MESSAGES, else LANG) starts
// with "it"; where none of them is set (as on Windows), when the system's language is Italian;
// English otherwise.
bool prefersItalian(const StartEnvironment &environment);

// Whether there is a display to show the window on: the system has a desktop of its own, an X
// display or a Wayland compositor is named, or a platform is chosen explicitly (with -platform or
// QT_QPA_PLATFORM), which Qt then opens on its own terms.
bool hasDisplay(const QStringList &arguments, const StartEnvironment &environment);

// The X display that Qt is going to open, when it opens one with no other platform to fall back
// on: the display of "-display", else DISPLAY, when the platform is xcb alone, chosen with
// "-platform", else QT_QPA_PLATFORM, else by Qt where no Wayland session shows (WAYLAND_DISPLAY,
// WAYLAND_SOCKET, XDG_SESSION_TYPE=wayland). Empty otherwise, and when no X display is named.
QString x11DisplayToOpen(const QStringList &arguments, const StartEnvironment &environment);

// The texts of --help and --version, and the one-line errors of start-up; each ends with a line
// break.
QString helpText(bool italian);
QString versionText(const QString &version, bool italian);
QString noDisplayText(bool italian);
QString unreachableDisplayText(const QString &display, bool italian);
// The one line said for a bad --scale value (`given` empty: no value at all).
QString badScaleText(const QString &given, bool italian);

} // namespace gradola
