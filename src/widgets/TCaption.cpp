#include "TCaption.h"

#include "readonlytext.h"

#include <QAccessible>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QtMath>

namespace {

// The bubble's outline, its body at the right of the component, and its tail, which takes the
// rest of the component's width and ends at its left edge.
constexpr qreal outlineWidth = 2;
constexpr qreal bodyWidth = 160;
constexpr qreal cornerRadius = 14;
constexpr qreal tailBase = 12;

// The body of the bubble in the component's rectangle, and the tail's tip.
QRectF bodyIn(const QRectF &area)
{
    return {area.right() - bodyWidth, area.top(), bodyWidth, area.height()};
}

// The tip lies 2 pixels above the tail's upper root: with the area's top at 1, the tip is at 13
// and the roots at 15 and 27.
QPointF tipIn(const QRectF &area) { return {area.left(), area.top() + cornerRadius - 2}; }

// Where the bubble's outline runs in a component of the rectangle `component`: its whole width
// inside it.
QRectF bubbleArea(const QRect &component)
{
    const qreal inset = outlineWidth / 2;
    return QRectF(component).adjusted(inset, inset, -inset, -inset);
}

// The bubble for a component of `size`, on a transparent ground, at the device pixel ratio
// `scale`.
QPixmap drawnBubble(const QSize &size, qreal scale)
{
    QPixmap pixmap(QSize(qCeil(size.width() * scale), qCeil(size.height() * scale)));
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = bubbleArea(QRect(QPoint(), size));
    const QRectF body = bodyIn(area);

    // The body, and the tail from its left side to the tip, as one outline. The tail's edges
    // bow upwards, over what stands below it.
    QPainterPath bubble;
    bubble.addRoundedRect(body, cornerRadius, cornerRadius);
    const QPointF tip = tipIn(area);
    const QPointF upper(body.left() + outlineWidth, body.top() + cornerRadius);
    const QPointF lower = upper + QPointF(0, tailBase);
    const qreal bow = tailBase / 2;
    QPainterPath tail(upper);
    tail.quadTo((upper + tip) / 2 - QPointF(0, bow), tip);
    tail.quadTo((lower + tip) / 2 - QPointF(0, bow), lower);
    tail.closeSubpath();
    bubble = bubble.united(tail);

    painter.setPen(
        QPen(QColor(TCaption::outline), outlineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(QColor(TCaption::fill));
    painter.drawPath(bubble.simplified());
    return pixmap;
}

class CaptionAccessible : public ReadOnlyTextAccessible {
public:
    explicit CaptionAccessible(TCaption *caption)
        : ReadOnlyTextAccessible(caption, QAccessible::Notification)
    {
    }

    QString content() const override { return static_cast<TCaption *>(widget())->text(); }

    QString text(QAccessible::Text which) const override
    {
        if (which == QAccessible::Description)
            return content();
        return ReadOnlyTextAccessible::text(which);
    }

protected:
    QRect textLine() const override
    {
        const QWidget *caption = widget();
        const QFontMetrics metrics(caption->font());
        const int width = metrics.horizontalAdvance(content());
        // Centred in the body as paintEvent centres the words; a change to one needs the other.
        const QRect body = bodyIn(caption->rect()).toRect();
        return {body.center().x() - width / 2, body.center().y() - metrics.height() / 2, width,
                metrics.height()};
    }
};

QAccessibleInterface *accessibleCaption(const QString &className, QObject *object)
{
    if (className == QLatin1String("TCaption") && object && object->isWidgetType())
        return new CaptionAccessible(static_cast<TCaption *>(object));
    // Null lets Qt go on to other factories.
    return nullptr;
}

} // namespace

TCaption::TCaption(QWidget *parent)
    : QWidget(parent)
{
    static const bool factoryInstalled = (QAccessible::installFactory(accessibleCaption), true);
    Q_UNUSED(factoryInstalled);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
    // The bubble drawn ahead, once the window has shown and before the child's first click,
    // which would draw it otherwise: in the page that also compiles the drawing's code, and
    // made the first wrong start's repaint twice as slow as the next ones.
    QTimer::singleShot(bubbleAheadDelay, this, [this] {
        if (!size().isEmpty())
            bubbleAt(devicePixelRatioF());
    });
}

const QPixmap &TCaption::bubbleAt(qreal scale)
{
    if (m_bubble.isNull() || m_bubble.devicePixelRatio() != scale || m_bubbleSize != size()) {
        m_bubble = drawnBubble(size(), scale);
        m_bubbleSize = size();
    }
    return m_bubble;
}

void TCaption::setText(const QString &words)
{
    // Setting the same words again sends no events, and does not show a caption hidden by other
    // means.
    if (words == m_text)
        return;
    const QString before = m_text;
    m_text = words;
    if (words.isEmpty())
        hide();
    update();
    QAccessibleTextUpdateEvent changed(this, 0, before, words);
    QAccessible::updateAccessibility(&changed);
    QAccessibleEvent described(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&described);
    if (!words.isEmpty())
        show();
}

void TCaption::paintEvent(QPaintEvent *)
{
    if (m_text.isEmpty())
        return;
    QPainter painter(this);
    // The device's pixels to a pixel of the component: the screen's, or those of a picture that
    // the component is rendered into.
    painter.drawPixmap(0, 0, bubbleAt(painter.deviceTransform().m11()));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(bodyIn(bubbleArea(rect())), Qt::AlignCenter, m_text);
}
