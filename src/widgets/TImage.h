#pragma once

#include <QIcon>
#include <QWidget>

// A picture component: draws one of the program's pictures unscaled at its top-left corner,
// with its own transparency, so the parent shows through around it. On a high-density screen
// it draws the picture's @2x image, so it stays crisp.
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

    QString m_picture;
    QIcon m_icon;
    QSize m_size;
    bool m_autoSize = false;
};
