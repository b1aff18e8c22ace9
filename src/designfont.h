#pragma once

#include <QFont>

namespace gradola {

// The window's default font: the design's face, "MS Sans Serif", at its 11 pixels, regular, or
// the face that draws it on this system. Every control's font derives from it.
QFont designFont();

} // namespace gradola
