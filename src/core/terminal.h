#pragma once

#include <QString>

// What start-up says before any window opens (--help, --version and its one-line errors), said
// where the person who started the program reads it.
namespace gradola {

enum class Telling {
    Answer, // what was asked for (--help, --version): the standard output
    Error,  // why the program stops: the standard error
};

// Linux: the text goes to the standard output or error in the locale's encoding, as every
// terminal program's does.
// Windows: gradola.exe is a windowed program, with no console of its own. The text goes to the
// standard output or error where they lead somewhere (a file or a pipe: UTF-8, its lines ending
// in a line feed as on Linux), else to the console of the program that started it (cmd.exe,
// PowerShell: as UTF-16, whatever the console's code page), else, started from a shortcut or
// Explorer, into a message box titled "Gradola" (an information box for an answer, an error box
// for an error), closed before this returns.
void tell(const QString &text, Telling telling);

} // namespace gradola
