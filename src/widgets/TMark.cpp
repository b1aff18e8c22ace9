#include "TMark.h"

#include "TImage.h"

#include <QPainter>

namespace {

constexpr qreal ringWidth = 3;
constexpr qreal cornerRadius = 4;
constexpr qreal badgeRadius = 7;
constexpr qreal crossWidth = 2;

} // namespace

TMark::TMark(QWidget *parent)
    : QWidget(parent)
{
    installGraphicAccessibility();
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void TMark::markWidget(const QWidget *target)
{
    setGeometry(target->geometry().adjusted(-reach, -reach, reach, reach));
    raise();
    show();
}

void TMark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // The ring, in the gap around the marked widget.
    const qreal inset = ringWidth / 2;
    painter.setPen(QPen(QColor(ink), ringWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), cornerRadius,
                            cornerRadius);

    // A cross on a badge at its top-right corner, clear of the middle, where the widget's own
    // text stands.
    const QPointF centre(width() - badgeRadius, badgeRadius);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(ink));
    painter.drawEllipse(centre, badgeRadius, badgeRadius);
    const qreal arm = badgeRadius / 2;
    painter.setPen(QPen(QColor(halo), crossWidth, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(centre + QPointF(-arm, -arm), centre + QPointF(arm, arm));
    painter.drawLine(centre + QPointF(-arm, arm), centre + QPointF(arm, -arm));
}
