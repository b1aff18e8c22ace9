#include "core/devicepixels.h"

#include <QTest>

using namespace gradola;

// The device pixels a control of a scaled window is drawn into: each of its edges where Qt puts
// the edge of the region the control may paint in, so that a frame drawn into them keeps all four
// sides.
class DevicePixels : public QObject {
    Q_OBJECT

private slots:
    void edges_data();
    void edges();
    void controlsThatMeetStillMeet_data();
    void controlsThatMeetStillMeet();
};

void DevicePixels::edges_data()
{
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QRect>("pixels");

    QTest::newRow("factor 1") << QRect(512, 8, 105, 49) << 1.0 << QRect(512, 8, 105, 49);
    QTest::newRow("factor 2") << QRect(512, 8, 105, 49) << 2.0 << QRect(1024, 16, 210, 98);
    // "Numero più alto"'s frame at 125 %: from 17.5 to 71.25, the group box's own bottom edge.
    // Each edge rounded, the frame ends before row 71, as the group box's clip does. Rounding its
    // top and its height instead (18, and 53.75 + half of -0.5, 53.5, to 54), as the native
    // style did, put its bottom line on row 71, outside the clip.
    QTest::newRow("a group box's frame at 125 %")
        << QRect(512, 14, 105, 43) << 1.25 << QRect(640, 18, 131, 53);
    // "Azzera" at 1.851, a full screen's factor on 1366 x 768: its right edge at
    // 729 x 1.851 = 1349.4.
    QTest::newRow("a push button at 1.851")
        << QRect(632, 104, 97, 25) << 1.851 << QRect(1170, 193, 179, 46);
    // "partenza" at a full screen's 2.602: 256 x 2.602 = 666.1 to 337 x 2.602 = 876.9.
    QTest::newRow("an edit box at 2.602")
        << QRect(256, 56, 81, 32) << 2.602 << QRect(666, 146, 211, 83);
    QTest::newRow("a half rounds up") << QRect(1, 1, 1, 1) << 1.5 << QRect(2, 2, 1, 1);
    QTest::newRow("empty") << QRect(10, 10, 0, 5) << 1.5 << QRect();
}

void DevicePixels::edges()
{
    QFETCH(QRect, rect);
    QFETCH(double, scale);
    QFETCH(QRect, pixels);

    QCOMPARE(devicePixels(rect, scale), pixels);
}

// Controls side by side, or one inside another up to its edge, share their edges in the device
// pixels too, at any scale: no row falls between them, none is counted twice.
void DevicePixels::controlsThatMeetStillMeet_data()
{
    QTest::addColumn<double>("scale");

    for (const double scale : {1.0, 1.25, 1.5, 1.851, 2.0816, 2.602, 3.4453333333333336})
        QTest::newRow(qPrintable(QString::number(scale))) << scale;
}

void DevicePixels::controlsThatMeetStillMeet()
{
    QFETCH(double, scale);

    // The number buttons along the line, each 25 wide with 7 between, and a gap-less row.
    for (int x = 0; x < 740; ++x) {
        const QRect left = devicePixels(QRect(x, 200, 1, 25), scale);
        const QRect right = devicePixels(QRect(x + 1, 200, 1, 25), scale);
        QCOMPARE(left.right() + 1, right.left());
    }
    for (int y = 0; y < 347; ++y) {
        const QRect above = devicePixels(QRect(8, y, 25, 1), scale);
        const QRect below = devicePixels(QRect(8, y + 1, 25, 1), scale);
        QCOMPARE(above.bottom() + 1, below.top());
    }
    // A child that reaches its parent's right and bottom edges ends where the parent ends: the
    // feedback box, and a child in its bottom right corner.
    const QRect parent = devicePixels(QRect(624, 16, 113, 121), scale);
    const QRect child = devicePixels(QRect(624 + 8, 16 + 88, 105, 33), scale);
    QCOMPARE(child.right(), parent.right());
    QCOMPARE(child.bottom(), parent.bottom());
}

QTEST_GUILESS_MAIN(DevicePixels)
#include "tst_devicepixels.moc"
