#include "devicepixels.h"

#include <QtGlobal>

namespace gradola {

QRect devicePixels(const QRect &rect, double scale)
{
    if (rect.isEmpty())
        return {};
    // The same products as Qt's own mapping of a region to the device (each corner times the
    // scale, then rounded), so that both round a half the same way.
    const int left = qRound(rect.x() * scale);
    const int top = qRound(rect.y() * scale);
    const int right = qRound((rect.x() + rect.width()) * scale);
    const int bottom = qRound((rect.y() + rect.height()) * scale);
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

} // namespace gradola
