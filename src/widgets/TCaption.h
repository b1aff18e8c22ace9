#pragma once

#include <QPixmap>
#include <QWidget>

// A caption component: a speech bubble with the words of a cue, dark letters on a pale fill,
// drawn by the painter so it is sharp at every scale. The bubble's body stands at the right of the
// component and its tail runs to the left edge, to the mascot who speaks the words. It is shown
// while it has words and hidden while it has none; it takes neither focus nor clicks.
//
// An assistive tool finds it as a notification with the component's accessible name, whose text
// and description are the words; showing it, hiding it and every change of its words reach the
// accessibility bus as events.
class TCaption : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)

public:
    explicit TCaption(QWidget *parent = nullptr);

    QString text() const { return m_text; }
    // Shows the words, or hides the caption when they are empty.
    void setText(const QString &words);

    // The colours of the bubble; the words stand in the window-text colour of the palette.
    static constexpr QRgb fill = qRgb(255, 250, 205);
    static constexpr QRgb outline = qRgb(60, 60, 60);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The bubble without its words at the component's size and the device pixel ratio `scale`,
    // drawn when it is first asked for at them.
    const QPixmap &bubbleAt(qreal scale);

    // How long after it is made the component draws its bubble ahead at the screen's scale, in
    // milliseconds: after the window has shown.
    static constexpr int bubbleAheadDelay = 1000;

    QString m_text;
    // The bubble without its words, drawn once for the size and the scale it is shown at: its
    // antialiased outline is the costliest thing a wrong start paints.
    QPixmap m_bubble;
    QSize m_bubbleSize;
};
