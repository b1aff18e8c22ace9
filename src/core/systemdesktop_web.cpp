#include "systemdesktop.h"

namespace gradola {

// In a browser the page is the desktop: the window is drawn into the page's canvas.
bool systemHasDesktop() { return true; }

} // namespace gradola
