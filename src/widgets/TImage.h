#pragma once

#include <QPixmap>
#include <QWidget>

// A picture component: draws one of the program's pictures unscaled at its top-left corner,
// with its own transparency, so the parent shows through around it. On a high-density screen
// it draws the picture's @2x image, so it stays crisp. The image is read when it is first
// drawn, so hidden pictures cost nothing at start-up.
class TImage : public QWidget {
    Q_OBJECT
    // The picture's name in the resources, without folder or extension ("turtle").
    Q_PROPERTY(QString picture READ picture WRITE setPicture)
    // When set, the component takes the size of its picture.
    Q_PROPERTY(bool autoSize READ autoSize WRITE setAutoSize)

public:
    explicit TImage(QWidget *parent = nullptr);

    QString picture() const { return m_picture; }
    void setPicture(const QString &name);
    bool autoSize() const { return m_autoSize; }
    void setAutoSize(bool on);

    // The picture's size in device-independent pixels.
    QSize pictureSize() const { return m_size; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void fitToPicture();
    const QPixmap &pixmapFor(qreal devicePixelRatio);

    QString m_picture;
    QSize m_size;
    bool m_autoSize = false;
    QPixmap m_pixmap; // the last image read, for the screen it was drawn on
};

// Makes the components that show a picture (TImage, TMark) meet assistive tools as graphics
// with their accessible names.
void installGraphicAccessibility();
