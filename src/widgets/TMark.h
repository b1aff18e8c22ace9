#pragma once

#include <QWidget>

// A mark component: a thick dark ring around a button with a cross on its corner, which says
// "not this one" by its shape as much as by its colour, and leaves the button's own text in view.
// It is drawn by the painter, sharp at every scale, over the button without moving or resizing
// it, and lets every click through to it.
class TMark : public QWidget {
    Q_OBJECT

public:
    explicit TMark(QWidget *parent = nullptr);

    // Shows the mark around `target`, a sibling of the mark.
    void markWidget(const QWidget *target);

    // How far the ring reaches out from the marked widget on every side.
    static constexpr int reach = 4;
    static constexpr QRgb ink = qRgb(16, 16, 64);
    static constexpr QRgb halo = qRgb(255, 255, 255);

protected:
    void paintEvent(QPaintEvent *event) override;
};
