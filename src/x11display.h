#pragma once

#include <QString>

// Whether the X server at `display` answers and lets this program in. A connection is made and
// closed again at once, before Qt opens its own; nothing else of the program speaks to X itself.
bool x11DisplayOpens(const QString &display);
