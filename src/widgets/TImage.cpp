#include "TImage.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFile>
#include <QImageReader>
#include <QPaintEngine>
#include <QPainter>

namespace {

QAccessibleInterface *accessibleGraphic(const QString &className, QObject *object)
{
    const bool graphic =
        className == QLatin1String("TImage") || className == QLatin1String("TMark");
    if (graphic && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Graphic);
    return nullptr;
}

QString pictureFile(const QString &name, int scale)
{
    return scale == 1 ? QStringLiteral(":/pictures/%1.png").arg(name)
                      : QStringLiteral(":/pictures/%1@%2x.png").arg(name).arg(scale);
}

} // namespace

void installGraphicAccessibility()
{
    static const bool installed = (QAccessible::installFactory(accessibleGraphic), true);
    Q_UNUSED(installed);
}

TImage::TImage(QWidget *parent)
    : QWidget(parent)
{
    installGraphicAccessibility();
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TImage::setPicture(const QString &name)
{
    m_picture = name;
    m_pixmap = QPixmap();
    m_size = QImageReader(pictureFile(name, 1)).size(); // reads the header alone
    fitToPicture();
    update();
}

void TImage::setAutoSize(bool on)
{
    m_autoSize = on;
    fitToPicture();
}

void TImage::fitToPicture()
{
    if (m_autoSize && m_size.isValid())
        resize(m_size);
}

const QPixmap &TImage::pixmapFor(qreal devicePixelRatio)
{
    // The picture made for the screen's scale, else the next larger one, drawn smaller: a picture
    // is never drawn larger than it was made, where a larger one exists.
    int scale = 1;
    for (int larger : {2, 4}) {
        if (devicePixelRatio <= scale || !QFile::exists(pictureFile(m_picture, larger)))
            break;
        scale = larger;
    }
    if (m_pixmap.isNull() || int(m_pixmap.devicePixelRatio()) != scale) {
        m_pixmap = QPixmap(pictureFile(m_picture, scale));
        m_pixmap.setDevicePixelRatio(scale);
    }
    return m_pixmap;
}

void TImage::paintEvent(QPaintEvent *)
{
    if (m_picture.isEmpty())
        return;
    QPainter painter(this);
    // Smooth where the screen's scale lies between those the pictures are made for.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QPoint(0, 0),
                       pixmapFor(painter.paintEngine()->paintDevice()->devicePixelRatioF()));
}
