#include "systemdesktop.h"

namespace gradola {

// X11 and Wayland: a display is there only when the environment names one.
bool systemHasDesktop() { return false; }

} // namespace gradola
