#pragma once

#include <QMargins>
#include <QSize>

// How large the window is drawn to fill a screen. All sizes are in the screen's pixels at factor
// 1, before the window is scaled; a window's frame is the window system's, and does not scale.
namespace gradola {

// The window as designed: its client area, and the game's own part of it, which the line, the
// boxes and the buttons fill.
inline constexpr QSize designedWindowSize(740, 347);
inline constexpr QSize designedGameSize(737, 345);

// What a window system's frame is taken to add around a window before the window exists to ask:
// a title bar above, thin borders elsewhere.
inline constexpr QMargins frameAllowance(8, 40, 8, 8);

// The largest factor, in thousandths, at which `content` with `frame` around it fits within
// `area`; never below 1, where the window keeps its designed size and scrolls instead.
double fittingFactor(const QSize &area, const QMargins &frame, const QSize &content);

// The factor at which `content` fills a whole screen as far as it fits: the largest at which it
// fits (as fittingFactor) and at which the screen, counted in the window's own rounded pixels and
// back, is the screen again, so that a window that covers it neither overruns it nor leaves a
// line of pixels bare.
double fullScreenFactor(const QSize &screen, const QSize &content);

} // namespace gradola
