#pragma once

#include "launchoptions.h"

#include <QList>
#include <QString>
#include <QStringList>

// What the command line asks for, before any display is opened. --help and --version are
// answered on the terminal (platform/system.h), and so is a command line that is refused; Qt's
// own standard options (-platform, -display, -style ...) go to Qt.
namespace gradola {

// Our options, with one dash or two:
//   --scale FACTOR, --scale=FACTOR  the whole window drawn FACTOR times as big, a number from 1
//                                   to 4 with a decimal point or comma ("1.5", "1,5"); or "fit"
//   --fullscreen, --mute, --no-quit
//   --help, --version
// The first of --help and --version decides over everything else. The last --scale counts; a
// bad value anywhere is refused. Qt's own options, with one dash or two and with their values,
// pass to Qt untouched. Anything else (an unknown option, a value given to an option that takes
// none, a missing or bad --scale value, a stray argument) is refused with one line, which names
// the first of them as it was given.
struct CommandLine {
    enum class Request { Play, Help, Version, Refused };
    Request request = Request::Play;
    LaunchOptions options;        // Play: what the teacher asked for
    QString refusal;              // Refused: the one line to say, ending with a line break
    QList<qsizetype> qtArguments; // Play: where Qt's options and their values stand, in order
};

// `arguments` leave out the program's name; `italian` chooses the language of the refusal.
CommandLine parseCommandLine(const QStringList &arguments, bool italian);

// The texts of --help and --version; each ends with a line break.
QString helpText(bool italian);
QString versionText(const QString &version, bool italian);

} // namespace gradola
