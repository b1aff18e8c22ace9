#pragma once

#include <QMargins>
#include <QSize>

// How large the window is drawn to fill a screen. Screens and areas are counted in the screen's
// own pixels, the window's parts in its pixels at factor 1. The system may draw every window at a
// factor of its own first (1.25 at 120 DPI, 1.5 at 144: `systemFactor`); the factors reckoned here
// are the program's, which Qt multiplies with the system's: the window's pixels are the screen's
// over the two together. A window's frame is the window system's: it grows with the system's
// factor, not with the program's.
namespace gradola {

// The window as designed: its client area, and the game's own part of it, which the line, the
// boxes and the buttons fill.
inline constexpr QSize designedWindowSize(740, 347);
inline constexpr QSize designedGameSize(737, 345);

// What a window system's frame is taken to add around a window before the window exists to ask:
// a title bar above, thin borders elsewhere; at the system's factor 1.
inline constexpr QMargins frameAllowance(8, 40, 8, 8);

// The largest factor at which `content` with `frame` (in the screen's pixels) around it fits
// within `area`, the two factors together counted in thousandths; never below 1, where the window
// keeps the system's size and scrolls instead.
double fittingFactor(const QSize &area, const QMargins &frame, const QSize &content,
                     double systemFactor = 1);

// The factor at which `content` fills a whole `screen` as far as it fits: the largest at which
// it fits (as fittingFactor) and at which the screen, counted in the window's own rounded pixels
// and back as Qt counts them, is the screen again, so that a window that covers it neither
// overruns it nor leaves a line of pixels bare.
double fullScreenFactor(const QSize &screen, const QSize &content, double systemFactor = 1);

} // namespace gradola
