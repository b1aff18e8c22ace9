#include "TImage.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QImageReader>
#include <QPainter>

namespace {

QAccessibleInterface *accessibleImage(const QString &className, QObject *object)
{
    if (className == QLatin1String("TImage") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Graphic);
    return nullptr;
}

} // namespace

TImage::TImage(QWidget *parent)
    : QWidget(parent)
{
    static const bool factoryInstalled = (QAccessible::installFactory(accessibleImage), true);
    Q_UNUSED(factoryInstalled);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TImage::setPicture(const QString &name)
{
    m_picture = name;
    const QString file = QStringLiteral(":/pictures/%1.png").arg(name);
    m_icon = QIcon(file); // also picks up "<name>@2x.png" beside it
    m_size = QImageReader(file).size();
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

void TImage::paintEvent(QPaintEvent *)
{
    if (m_icon.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(QPoint(0, 0), m_icon.pixmap(m_size, devicePixelRatioF()));
}
