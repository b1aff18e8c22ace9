#pragma once

#include <QRect>

namespace gradola {

// The device pixels that Qt gives a rectangle of a window drawn at `scale` device pixels to each
// of the window's own: each edge, counted from the window's origin in the window's pixels, is
// scaled and rounded on its own, as Qt maps the region a control may paint in. So two controls
// that meet, meet in the device pixels too, and a control's frame drawn into these pixels ends
// where its clip ends. `rect` is in the window's pixels; an empty one gives an empty one.
QRect devicePixels(const QRect &rect, double scale);

} // namespace gradola
