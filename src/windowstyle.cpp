#include "windowstyle.h"

namespace gradola {

// Linux and the web: Qt's styles there (Fusion, or the desktop's) draw every control with Qt's
// own painter, which puts each line on the device's pixels at any scale.
void applyWindowStyle() {}

} // namespace gradola
