#pragma once

#include <QString>

namespace gradola {

// The application title for a program file: its name up to the first full stop, with every
// letter after the first in lower case ("/usr/bin/GRADOLA.bin" gives "Gradola").
QString applicationTitle(const QString &programFilePath);

} // namespace gradola
