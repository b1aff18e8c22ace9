/*
 * Grabs the whole screen once from the X server and then checks chosen pixels of the game's window
 * in that picture. initTestCase must come first, as it does in Qt Test: it shows the form, waits
 * for the paint, and fills the shot and the screen origin that the later tests read through
 * pixel(). The shot is not taken again, so the order of the later tests does not matter.
 */
#include "formfixture.h"

#include <QDir>
#include <QScreen>
#include <QTest>

// The window as it reaches a real X server: the pixels on screen, not the widgets' state.
class Screenshot : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { m_form.reset(); }
    void pixels_data();
    void pixels();
    void startBoxShowsTheStart();

private:
    // The shot begins at the screen's top left corner, so a client point becomes a global one and
    // then loses the screen's origin, which need not be (0, 0) on a desktop of several screens.
    QColor pixel(QPoint client) const
    {
        return m_shot.pixelColor(m_form->ClientArea->mapToGlobal(client) - m_screenOrigin);
    }

    std::unique_ptr<TForm1> m_form;
    QImage m_shot;
    QPoint m_screenOrigin;
};

void Screenshot::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    m_form = createForm();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QTest::qWait(200); // let the last paint reach the server
    QScreen *screen = m_form->screen();
    m_screenOrigin = screen->geometry().topLeft();
    m_shot = screen->grabWindow(0).toImage(); // the X server's own pixels
    QDir().mkpath(QStringLiteral(GRADOLA_ARTIFACT_DIR));
    m_shot.save(QStringLiteral(GRADOLA_ARTIFACT_DIR "/window.png"));
}

void Screenshot::pixels_data()
{
    QTest::addColumn<QPoint>("client");
    QTest::addColumn<QColor>("colour");

    const QColor red(255, 0, 0);
    QTest::newRow("line between 0 and 1") << QPoint(44, 212) << red;
    QTest::newRow("line between 19 and 20") << QPoint(652, 212) << red;
    QTest::newRow("line after 20") << QPoint(684, 200) << red;
    QTest::newRow("arrowhead, left edge") << QPoint(689, 210) << red;
    QTest::newRow("arrowhead, middle") << QPoint(705, 211) << red;
    QTest::newRow("right-answers counter") << QPoint(632 + 34, 72 + 12) << QColor(0, 255, 255);
    QTest::newRow("wrong-answers counter") << QPoint(688 + 34, 72 + 12) << red;
    QTest::newRow("highest-number box") << QPoint(536 + 50, 24 + 12) << QColor(255, 255, 0);
    QTest::newRow("start box, right of the text") << QPoint(256 + 70, 56 + 16) << QColor(Qt::white);
}

void Screenshot::pixels()
{
    QFETCH(QPoint, client);
    QFETCH(QColor, colour);
    QCOMPARE(pixel(client), colour);
}

// The start is drawn in black in the start box.
void Screenshot::startBoxShowsTheStart()
{
    int black = 0;
    // Scans x 259 to 295 and y 60 to 83, 888 pixels in all. Exact black alone counts, so the
    // blended edges of smoothed text add nothing.
    for (int y = 56 + 4; y < 56 + 28; ++y)
        for (int x = 256 + 3; x < 256 + 40; ++x)
            black += pixel({x, y}) == QColor(Qt::black);
    QVERIFY2(black > 20, qPrintable(QString::number(black)));
}

QTEST_MAIN(Screenshot)
#include "tst_screenshot.moc"
