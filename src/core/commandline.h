#pragma once

#include "launchoptions.h"

#include <QList>
#include <QString>
#include <QStringList>

// What start-up makes of the command line and the environment, before any display is opened.
// --help and --version are answered on the terminal (core/terminal.h), and so is a command line
// that is refused; Qt's own standard options (-platform, -display, -style ...) go to Qt.
namespace gradola {

// What the command line asks for. Our options, with one dash or two:
//   --scale FACTOR, --scale=FACTOR  the whole window drawn FACTOR times as big, a number from 1
//                                   to 4 with a decimal point or comma ("1.5", "1,5"); or "fit"
//   --fullscreen, --mute, --no-quit
//   --help, --version
// The first of --help and --version decides over everything else. The last --scale counts; a
// bad value anywhere is refused. Qt's own options, with one dash or two and with their values,
// pass to Qt untouched. Anything else (an unknown option, a value given to an option that takes
// none, a missing or bad --scale value, a stray argument) is refused with one line.
struct CommandLine {
    enum class Request { Play, Help, Version, Refused };
    Request request = Request::Play;
    LaunchOptions options;        // Play: what the teacher asked for
    QString refusal;              // Refused: the one line to say, ending with a line break
    QList<qsizetype> qtArguments; // Play: where Qt's options and their values stand, in order
};

// `arguments` leave out the program's name; `italian` chooses the language of the refusal.
CommandLine parseCommandLine(const QStringList &arguments, bool italian);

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

} // namespace gradola
