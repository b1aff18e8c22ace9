/*
 * Renders each picture widget off screen at scales 1, 2 and 4 and compares the result with the
 * image resources, pixel by pixel. One window serves all rows, which only look up a widget by name
 * and draw it. Each row gives the picture's unscaled size and a point that its drawing must cover.
 */
#include "formfixture.h"

#include "widgets/TImage.h"

#include <QPainter>
#include <QTest>

// The pictures as the window draws them: their sizes, their transparency, and their sharp
// images on a high-density screen.
class Pictures : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { m_form = createForm(); }
    void cleanupTestCase() { m_form.reset(); }
    void drawnAsDesigned_data();
    void drawnAsDesigned();

private:
    std::unique_ptr<TForm1> m_form;
};

void Pictures::drawnAsDesigned_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("pictureSize");
    QTest::addColumn<QPoint>("opaque"); // a point inside the drawing

    QTest::newRow("happy face") << "Image1" << QSize(32, 32) << QPoint(16, 16);
    QTest::newRow("sad face") << "Image2" << QSize(32, 32) << QPoint(16, 16);
    // The point lies on the left edge at mid-height, so the arrowhead must be opaque right where
    // it starts.
    QTest::newRow("arrowhead") << "Image3" << QSize(38, 71) << QPoint(0, 35);
    QTest::newRow("mascot") << "Image4" << QSize(83, 119) << QPoint(41, 40);
    QTest::newRow("start marker") << "Image5" << QSize(25, 65) << QPoint(12, 40);
    QTest::newRow("arrival marker") << "Image6" << QSize(25, 65) << QPoint(12, 40);
    QTest::newRow("turtle") << "Image7" << QSize(24, 20) << QPoint(12, 10);
}

void Pictures::drawnAsDesigned()
{
    QFETCH(QString, name);
    QFETCH(QSize, pictureSize);
    QFETCH(QPoint, opaque);
    auto *image = m_form->findChild<TImage *>(name);
    QVERIFY(image);
    QCOMPARE(image->pictureSize(), pictureSize);

    // A strong colour that stands in for whatever lies beneath the widget; the checks below tell
    // bare from covered pixels by it.
    const QColor backdrop(255, 0, 255);
    for (int scale : {1, 2, 4}) {
        QImage drawn(image->size() * scale, QImage::Format_ARGB32);
        // Keeps the widget's own coordinates while the image holds more pixels. At scale 4 the 24
        // x 20 turtle covers 96 x 80 pixels, and its point (12, 10) is looked up at (48, 40).
        drawn.setDevicePixelRatio(scale);
        drawn.fill(backdrop);
        // DrawChildren alone leaves out the window background, which could otherwise paint over
        // the backdrop and hide the transparency.
        image->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);

        // The transparent corner shows what lies beneath; the drawing covers it inside.
        QCOMPARE(drawn.pixelColor(0, drawn.height() - 1), backdrop);
        QVERIFY(drawn.pixelColor(opaque * scale) != backdrop);

        // Drawn pixel for pixel from the image made for that scale, never scaled.
        QImage source(
            scale == 1 ? QStringLiteral(":/pictures/%1.png").arg(image->picture())
                       : QStringLiteral(":/pictures/%1@%2x.png").arg(image->picture()).arg(scale));
        // An image that fails to load has size 0 x 0 and stops here; otherwise the loops below
        // would compare nothing and pass.
        QCOMPARE(source.size(), pictureSize * scale);
        for (int y = 0; y < source.height(); ++y) {
            for (int x = 0; x < source.width(); ++x) {
                // Only fully opaque pixels can be compared directly, since translucent ones are
                // blended with the backdrop.
                if (source.pixelColor(x, y).alpha() == 255
                    && drawn.pixel(x, y) != source.pixel(x, y))
                    QFAIL(qPrintable(QStringLiteral("at %1x, pixel (%2, %3) is not the picture's")
                                         .arg(scale)
                                         .arg(x)
                                         .arg(y)));
            }
        }
    }
}

QTEST_MAIN(Pictures)
#include "tst_pictures.moc"
