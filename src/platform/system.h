#pragma once

// What the program asks of the system it runs on, each system's answer in a file of its own:
// system_unix.cpp (Linux), system_windows.cpp, system_web.cpp (a browser, Qt for WebAssembly).

#include <QByteArray>
#include <QString>

#include <chrono>

namespace gradola {

// Whether the system always has a desktop to show windows on, whatever the environment names:
// true on Windows and in a browser (the page); false on Linux, where an X display or a Wayland
// compositor must be named.
bool systemHasDesktop();

// The language of the user's interface as the system names it, when the system has such a
// setting apart from the environment's locale variables: on Windows, the user's display language
// as a locale name ("it-IT", "en-US"); empty elsewhere, where the locale is the environment's.
QString systemLanguage();

enum class Telling {
    Answer, // what was asked for (--help, --version): the standard output
    Error,  // why the program stops: the standard error
};

// What start-up says before any window opens (--help, --version and its one-line errors), said
// where the person who started the program reads it.
// Linux and the web: the standard output or error in the locale's encoding, as every terminal
// program's.
// Windows: gradola.exe is a windowed program, with no console of its own. The text goes to the
// standard output or error where they lead somewhere (a file or a pipe: UTF-8, its lines ending
// in a line feed as on Linux), else to the console of the program that started it (cmd.exe,
// PowerShell: as UTF-16, whatever the console's code page), else, started from a shortcut or
// Explorer, into a message box titled "Gradola" (an information box for an answer, an error box
// for an error), closed before this returns.
void tell(const QString &text, Telling telling);

// The folder of the running program file, taken from the file itself, never from argv[0] or the
// current directory; empty when the file has been removed since it started. In a browser, the
// page's folder.
QString programFolder();

// Makes the program's folder the process's current directory. Throws InOutError with the code
// the design gives the fault (2 file not found, 3 path not found, 5 access denied...: the
// system's own number mapped to it here) when it cannot. In a browser the cues are fetched from
// the page's folder already, and nothing can fail.
void makeProgramFolderCurrent();

// The whole of a cue file. Only a regular file is read: a folder, a device or a pipe is refused
// before a byte is read (a FIFO would block the read for ever), and so is a file that is empty
// or over maximumSoundFileBytes. In a browser the file is fetched from the page's folder
// (through its service worker, so a cue once fetched plays offline too). Throws SoundFileError
// naming `fileName` and saying why.
QByteArray readCueFile(const QString &fileName);

// Holds the caller until `until`, running none of its own handlers meanwhile. On the desktop the
// thread sleeps. In a browser the page is never blocked: the call is suspended and the browser
// goes on drawing, playing and delivering events meanwhile, so input made then reaches the
// program's filters as it arrives. The turn waits through TurnClock (turnclock.h), which comes
// here in real time.
void pauseUntil(std::chrono::steady_clock::time_point until);

} // namespace gradola
