#include "screenfit.h"

#include <algorithm>
#include <cmath>

namespace gradola {

double fittingFactor(const QSize &area, const QMargins &frame, const QSize &content)
{
    if (content.isEmpty())
        return 1;
    const double across = double(area.width() - frame.left() - frame.right()) / content.width();
    const double down = double(area.height() - frame.top() - frame.bottom()) / content.height();
    // Rounded down, so that the window's pixels, rounded in turn, never overrun the area.
    return std::max(1.0, std::floor(std::min(across, down) * 1000) / 1000);
}

double fullScreenFactor(const QSize &screen, const QSize &content)
{
    // As the window system's pixels become the window's and back: each length rounded.
    const auto roundTrip = [](int length, double factor) {
        return std::lround(std::lround(length / factor) * factor);
    };
    double factor = fittingFactor(screen, {}, content);
    while (factor > 1
           && (roundTrip(screen.width(), factor) != screen.width()
               || roundTrip(screen.height(), factor) != screen.height()))
        factor = std::round(factor * 1000 - 1) / 1000;
    return factor;
}

} // namespace gradola
