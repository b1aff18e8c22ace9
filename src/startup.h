#pragma once

#include <QString>
#include <QStringList>

// The rules start-up follows before Qt opens anything: which language it speaks, whether there is
// a display to show the window on, and which X display it tries first (Qt would end in an abort
// on one that cannot be opened). They take plain values, so that every case is tested without a
// display; StartEnvironment::current() reads them from the process and the system.
namespace gradola {

// The environment variables start-up reads (an empty value counts as unset), and what the system
// says apart from them.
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
// QT_QPA_PLATFORM), which Qt then opens on its own terms. `arguments` are Qt's.
bool hasDisplay(const QStringList &arguments, const StartEnvironment &environment);

// The X display that Qt is going to open, when it opens one with no other platform to fall back
// on: the display of "-display", else DISPLAY, when the platform is xcb alone, chosen with
// "-platform", else QT_QPA_PLATFORM, else by Qt where no Wayland session shows (WAYLAND_DISPLAY,
// WAYLAND_SOCKET, XDG_SESSION_TYPE=wayland). Empty otherwise, and when no X display is named.
QString x11DisplayToOpen(const QStringList &arguments, const StartEnvironment &environment);

// The one-line errors of start-up; each ends with a line break.
QString noDisplayText(bool italian);
QString unreachableDisplayText(const QString &display, bool italian);

} // namespace gradola
