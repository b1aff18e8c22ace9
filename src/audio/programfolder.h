#pragma once

#include <QString>

namespace gradola {

// The folder of the running program file, taken from the file itself, never from argv[0]
// or the current directory; empty when the file has been removed since it started.
QString programFolder();

// Makes the program's folder the process's current directory; throws InOutError with the
// system's error code when it cannot.
void makeProgramFolderCurrent();

} // namespace gradola
