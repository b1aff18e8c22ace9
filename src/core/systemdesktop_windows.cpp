#include "systemdesktop.h"

namespace gradola {

// Windows: every session has its desktop, named by no variable.
bool systemHasDesktop() { return true; }

} // namespace gradola
