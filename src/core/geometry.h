#pragma once

// The number line's geometry, in pixels, in the window's client coordinates. The line panel
// stands at x = 8 and each number button at 8 + 32·n inside it.
namespace gradola {

// Left edge of the button that carries n; the markers and the walker stand there too.
constexpr int slotLeft(int n) { return 32 * n + 16; }

// Width of the red line for a highest number max: it ends 9 pixels after the button of max.
constexpr int linePanelWidth(int max) { return 32 * max + 42; }

// Left edge of the arrowhead, right at the line's end.
constexpr int arrowheadLeft(int max) { return 32 * max + 50; }

} // namespace gradola
