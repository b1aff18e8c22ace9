#pragma once

// What the window needs of the system it is drawn on, each system's in a file of its own:
// window_unix.cpp (Linux: X11 and Wayland), window_windows.cpp, window_web.cpp (a browser).

#include <QFont>
#include <QString>

class QWidget;

namespace gradola {

// The window's default font: the design's face, "MS Sans Serif", at its 11 pixels, regular, or
// the face that draws it on this system. Every control's font derives from it.
QFont designFont();

// Gives the application the style its window's controls are drawn in: the system's own, with
// every frame, button and box drawn whole at whatever scale the window is drawn, and sized to
// that scale. Call it once the application object exists, before the window is made; called
// again, or after a style was chosen on the command line (-style), it changes nothing.
void applyWindowStyle();

// Where the window's texts reach assistive tools besides Qt's own accessibility. On the desktop
// Qt serves them (AT-SPI on Linux, UI Automation on Windows), and this does nothing. In a browser,
// where Qt draws into a canvas and brings no accessibility of its own, the page holds a hidden
// copy of the window's texts (the start, the steps, the highest number, the counters and the
// message of each cue), kept up to date as live regions that screen readers speak. Call it once
// the window exists.
void mirrorWindowTexts(QWidget *window);

// Whether the X server at `display` answers and lets this program in. A connection is made and
// closed again at once, before Qt opens its own; nothing else of the program speaks to X itself.
// Where there is no X (Windows, a browser) start-up never asks (x11DisplayToOpen names none).
bool x11DisplayOpens(const QString &display);

} // namespace gradola
