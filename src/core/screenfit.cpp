#include "screenfit.h"

#include <algorithm>
#include <cmath>

namespace gradola {

namespace {

// The largest factor at which `content` fits within `room`, in thousandths, rounded down.
double largestTotal(const QSize &room, const QSize &content)
{
    const double across = double(room.width()) / content.width();
    const double down = double(room.height()) / content.height();
    return std::floor(std::min(across, down) * 1000) / 1000;
}

// Whether `value` is within a hair of a half: Qt's own arithmetic, in another order, could round
// it either way.
bool nearHalf(double value) { return std::abs(value - std::floor(value) - 0.5) < 1e-9; }

// Whether a length of the screen, counted in the window's pixels at the total factor and back,
// is the length again, as Qt counts it: times the inverse of the factor, rounded, then times the
// factor, rounded.
bool roundsBack(int length, double total)
{
    const double inWindow = length * (1 / total);
    if (nearHalf(inWindow))
        return false;
    const double back = double(std::lround(inWindow)) * total;
    return !nearHalf(back) && std::lround(back) == length;
}

} // namespace

double fittingFactor(const QSize &area, const QMargins &frame, const QSize &content,
                     double systemFactor)
{
    if (content.isEmpty() || !(systemFactor > 0))
        return 1;
    const QSize room(area.width() - frame.left() - frame.right(),
                     area.height() - frame.top() - frame.bottom());
    // Rounded down, so that the window's pixels, rounded in turn, never overrun the area.
    return std::max(1.0, largestTotal(room, content) / systemFactor);
}

double fullScreenFactor(const QSize &screen, const QSize &content, double systemFactor)
{
    if (content.isEmpty() || !(systemFactor > 0))
        return 1;
    for (double total = largestTotal(screen, content); total / systemFactor > 1;
         total = std::round(total * 1000 - 1) / 1000) {
        const double factor = total / systemFactor;
        // The total as Qt has it: the program's factor times the system's.
        if (roundsBack(screen.width(), factor * systemFactor)
            && roundsBack(screen.height(), factor * systemFactor))
            return factor;
    }
    return 1;
}

} // namespace gradola
