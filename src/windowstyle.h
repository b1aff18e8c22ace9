#pragma once

namespace gradola {

// Gives the application the style its window's controls are drawn in: the system's own, with
// every frame, button and box drawn whole at whatever scale the window is drawn, and sized to
// that scale. Call it once the application object exists, before the window is made; called
// again, or after a style was chosen on the command line (-style), it changes nothing.
void applyWindowStyle();

} // namespace gradola
