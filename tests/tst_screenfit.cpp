#include "core/screenfit.h"

#include <QTest>

using namespace gradola;

// The factor that "--scale fit" and "--fullscreen" draw the window at, from the size of a screen.
class ScreenFit : public QObject {
    Q_OBJECT

private slots:
    void fittingFactor_data();
    void fittingFactor();
    void fullScreenFactor_data();
    void fullScreenFactor();
};

void ScreenFit::fittingFactor_data()
{
    QTest::addColumn<QSize>("area");
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<QSize>("content");
    QTest::addColumn<double>("system");
    QTest::addColumn<double>("factor");

    const QMargins none;
    // The game alone on whole screens, as full screen draws it: the width decides on each.
    QTest::newRow("full screen 1024x768")
        << QSize(1024, 768) << none << designedGameSize << 1.0 << 1.389; // 1023.7 x 479.2
    QTest::newRow("full screen 1366x768")
        << QSize(1366, 768) << none << designedGameSize << 1.0 << 1.853;
    QTest::newRow("full screen 1920x1080")
        << QSize(1920, 1080) << none << designedGameSize << 1.0 << 2.605;
    QTest::newRow("full screen 3840x2160")
        << QSize(3840, 2160) << none << designedGameSize << 1.0 << 5.210;
    // A framed window in a work area: the frame takes its pixels first, unscaled.
    QTest::newRow("framed in 1280x800") << QSize(1280, 800) << frameAllowance << designedWindowSize
                                        << 1.0 << 1.708; // (1280 - 16) / 740
    QTest::newRow("framed, the height decides")
        << QSize(3440, 1392) << frameAllowance << designedWindowSize << 1.0
        << 3.873; // (1392 - 48) / 347
    QTest::newRow("an exact fit stays whole")
        << QSize(1480, 694) << none << designedWindowSize << 1.0 << 2.0;
    // Smaller than the design: the window keeps its size and scrolls, as at any small size.
    QTest::newRow("a screen smaller than the window")
        << QSize(640, 480) << frameAllowance << designedWindowSize << 1.0 << 1.0;
    QTest::newRow("no area at all")
        << QSize(0, 0) << frameAllowance << designedWindowSize << 1.0 << 1.0;
    QTest::newRow("a frame larger than the area")
        << QSize(10, 10) << frameAllowance << designedWindowSize << 1.0 << 1.0;
    // At the system's 125 % the frame, the system's, is 1.25 times as wide, and the factor is
    // ours over the system's: 1.818 in all, in the screen's own pixels.
    QTest::newRow("framed in 1366x728 at 120 DPI")
        << QSize(1366, 728) << frameAllowance * 1.25 << designedWindowSize << 1.25
        << 1.818 / 1.25; // (1366 - 20) / 740
    // Where the system's own size is too large already, the window keeps it and scrolls.
    QTest::newRow("1024x768 at 144 DPI")
        << QSize(1024, 768) << none << designedGameSize << 1.5 << 1.0; // 737 x 1.5 = 1105.5
}

void ScreenFit::fittingFactor()
{
    QFETCH(QSize, area);
    QFETCH(QMargins, frame);
    QFETCH(QSize, content);
    QFETCH(double, system);
    QFETCH(double, factor);

    const double fitted = gradola::fittingFactor(area, frame, content, system);
    QCOMPARE(fitted, factor);
    // What the window system gets, rounded to whole pixels at both factors, never overruns the
    // area.
    if (fitted > 1) {
        const double total = fitted * system;
        QVERIFY(qRound(content.width() * total) + frame.left() + frame.right() <= area.width());
        QVERIFY(qRound(content.height() * total) + frame.top() + frame.bottom() <= area.height());
    }
}

// The whole screen: the game as large as fits, where the screen in the window's whole pixels is
// the screen again, which a window that covers it would otherwise overrun or leave bare.
void ScreenFit::fullScreenFactor_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<double>("system");
    QTest::addColumn<double>("factor");

    QTest::newRow("1024x768") << QSize(1024, 768) << 1.0 << 1.389;
    // 1.736 fits, but 1280 / 1.736 = 737.3 rounds to 737, and 737 x 1.736 to 1279.
    QTest::newRow("1280x800") << QSize(1280, 800) << 1.0 << 1.735;
    QTest::newRow("1366x768") << QSize(1366, 768) << 1.0 << 1.851;
    // 2.605 fits, but 1080 / 2.605 = 414.6 rounds to 415, and 415 x 2.605 to 1081; at 2.603
    // the width is 1921.
    QTest::newRow("1920x1080") << QSize(1920, 1080) << 1.0 << 2.602;
    QTest::newRow("3840x2160") << QSize(3840, 2160) << 1.0 << 5.168;
    QTest::newRow("smaller than the game") << QSize(640, 300) << 1.0 << 1.0;
    // At the system's 125 % and 150 % the game covers the same pixels of the screen: the total
    // factor is the same, and ours is that over the system's. Fitted in the pixels Qt shows the
    // screen in at 125 % (1093 x 614), the factor was 1.483, and at 1.25 x 1.483 the screen came
    // back as 1366 x 767; at 150 % on 1920 x 1080 (1280 x 720), 1.735 made it 1921 x 1080.
    QTest::newRow("1366x768 at 120 DPI") << QSize(1366, 768) << 1.25 << 1.851 / 1.25;
    QTest::newRow("1920x1080 at 120 DPI") << QSize(1920, 1080) << 1.25 << 2.602 / 1.25;
    QTest::newRow("1366x768 at 144 DPI") << QSize(1366, 768) << 1.5 << 1.851 / 1.5;
    QTest::newRow("1920x1080 at 144 DPI") << QSize(1920, 1080) << 1.5 << 2.602 / 1.5;
    // The system's size does not fit: the window keeps it, as any window too large does.
    QTest::newRow("1024x768 at 144 DPI") << QSize(1024, 768) << 1.5 << 1.0;
}

void ScreenFit::fullScreenFactor()
{
    QFETCH(QSize, screen);
    QFETCH(double, system);
    QFETCH(double, factor);

    const double fitted = gradola::fullScreenFactor(screen, designedGameSize, system);
    QCOMPARE(fitted, factor);
    if (fitted > 1) {
        // As Qt counts the screen in the window's pixels, and the window back in the screen's.
        const double total = fitted * system;
        const QSize logical = screen * (1 / total);
        QCOMPARE(qRound(logical.width() * total), screen.width());
        QCOMPARE(qRound(logical.height() * total), screen.height());
        QVERIFY(logical.width() >= designedGameSize.width());
        QVERIFY(logical.height() >= designedGameSize.height());
    }
}

QTEST_GUILESS_MAIN(ScreenFit)
#include "tst_screenfit.moc"
