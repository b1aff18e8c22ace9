// Every cue seen as well as heard: its words in a speech bubble (Caption1), on the screen before
// the cue is heard, and a mark (Mark1) on the number of a wrong start. The screen is the X
// server's: what a paint has put there, not what the widgets are set to show.

#include "turnfixture.h"

#include "widgets/TCaption.h"
#include "widgets/TMark.h"

#include <QAccessible>
#include <QScreen>
#include <QSignalBlocker>
#include <QTest>

namespace {

// What the window shows of the cue's words and of the mark, at one moment.
struct Seen {
    QString words;      // the caption's words, when it is shown
    QString accessible; // its words as an assistive tool reads them (text and description)
    int bubble = 0;     // pixels of the bubble's fill on the screen
    int marked = -1;    // the number whose button the mark surrounds on the screen, or -1
    int strayMark = 0;  // pixels of the mark's ink elsewhere on the number line
};

int count(const QImage &image, const QRect &area, QRgb colour)
{
    int found = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            found += (image.pixel(x, y) & RGB_MASK) == (colour & RGB_MASK);
    return found;
}

} // namespace

class Captions : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup() { m_turn.reset(); }

    void cueIsOnTheScreenBeforeItIsHeard_data();
    void cueIsOnTheScreenBeforeItIsHeard();
    void wordsAndMarkGo_data();
    void wordsAndMarkGo();
    void rightAnswerWordsStayThroughThePause();
    void bubbleIsDrawnInFreeSpace_data();
    void bubbleIsDrawnInFreeSpace();
    void bubbleIsDrawnAnewAtEachScale_data();
    void bubbleIsDrawnAnewAtEachScale();

private:
    TForm1 *form() const { return m_turn->form.get(); }
    QRect onWindow(const QWidget *widget) const
    {
        return {widget->mapTo(form(), QPoint(0, 0)), widget->size()};
    }

    // What the screen and the widgets show now.
    Seen seen() const
    {
        const QImage screen = form()->screen()->grabWindow(form()->winId()).toImage();
        Seen now;
        if (form()->Caption1->isVisible())
            now.words = form()->Caption1->text();
        QAccessibleInterface *caption = QAccessible::queryAccessibleInterface(form()->Caption1);
        const QString text =
            caption->textInterface()->text(0, caption->textInterface()->characterCount());
        now.accessible =
            text == caption->text(QAccessible::Description) ? text : QStringLiteral("?");
        now.bubble = count(screen, onWindow(form()->Caption1), TCaption::fill);
        // The mark stands around the button with the most of its ink.
        const int ink = count(screen, onWindow(form()->Panel1), TMark::ink);
        int most = 0;
        for (int n = 0; n <= 20; ++n) {
            const int around =
                count(screen,
                      onWindow(m_turn->button(n))
                          .adjusted(-TMark::reach, -TMark::reach, TMark::reach, TMark::reach),
                      TMark::ink);
            if (around > most) {
                most = around;
                now.marked = n;
            }
        }
        now.strayMark = ink - most;
        return now;
    }

    std::unique_ptr<TurnFixture> m_turn;
    SilentOutput m_output;
};

void Captions::init()
{
    m_turn = std::make_unique<TurnFixture>();
    QVERIFY(QTest::qWaitForWindowExposed(form())); // the window paints only once it is
    form()->MediaPlayer1->setOutput(&m_output);
    m_output.whilePlaying = nullptr;
}

void Captions::cueIsOnTheScreenBeforeItIsHeard_data()
{
    QTest::addColumn<bool>("backward");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("steps");
    QTest::addColumn<QList<int>>("clicks"); // the last one plays the cue
    QTest::addColumn<QString>("words");
    QTest::addColumn<int>("marked");

    QTest::newRow("wrong start") << false << 4 << 3 << QList<int>{5} << "Riprova!" << 5;
    QTest::newRow("wrong start on 0, at the line's left end")
        << false << 4 << 3 << QList<int>{0} << "Riprova!" << 0;
    QTest::newRow("wrong start on 20, at the line's right end")
        << true << 4 << 3 << QList<int>{20} << "Riprova!" << 20;
    QTest::newRow("a second wrong start: the mark moves")
        << false << 4 << 3 << QList<int>{5, 9} << "Riprova!" << 9;
    QTest::newRow("wrong arrival") << false << 4 << 3 << QList<int>{4, 9} << "No" << -1;
    QTest::newRow("wrong arrival after a wrong start")
        << false << 4 << 3 << QList<int>{6, 4, 9} << "No" << -1;
    QTest::newRow("the start again in phase two")
        << false << 4 << 3 << QList<int>{4, 4} << "No" << -1;
    QTest::newRow("right arrival") << false << 4 << 3 << QList<int>{4, 7} << "Bene!" << -1;
    QTest::newRow("right arrival, backward, after a wrong start")
        << true << 5 << 2 << QList<int>{7, 5, 3} << "Bene!" << -1;
}

void Captions::cueIsOnTheScreenBeforeItIsHeard()
{
    QFETCH(bool, backward);
    QFETCH(int, start);
    QFETCH(int, steps);
    QFETCH(QList<int>, clicks);
    QFETCH(QString, words);
    QFETCH(int, marked);

    m_turn->setExercise(backward, start, steps);
    for (int n : clicks.mid(0, clicks.size() - 1))
        m_turn->click(n);
    std::optional<Seen> whilePlaying;
    m_output.whilePlaying = [&] { whilePlaying = seen(); };
    m_turn->click(clicks.last());

    QVERIFY2(whilePlaying, "no cue played");
    QCOMPARE(whilePlaying->words, words);
    QCOMPARE(whilePlaying->accessible, words);
    QVERIFY2(whilePlaying->bubble > 2000, qPrintable(QString::number(whilePlaying->bubble)));
    QCOMPARE(whilePlaying->marked, marked);
    QCOMPARE(whilePlaying->strayMark, 0);
}

// A wrong start's words and mark stay until the next click, or until a new exercise is shown;
// an answer's words go with its face, when the turn ends.
void Captions::wordsAndMarkGo_data()
{
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<QString>("then");
    QTest::addColumn<QString>("words");
    QTest::addColumn<int>("marked");

    // The exercise is forward 4 + 3. With no number for the highest number, the turn ends
    // without a next exercise.
    const QString none;
    QTest::newRow("wrong start: they stay") << QList<int>{5} << none << "Riprova!" << 5;
    QTest::newRow("wrong start, then the start") << QList<int>{5, 4} << none << none << -1;
    QTest::newRow("wrong start, then the marked number again")
        << QList<int>{5, 5} << none << "Riprova!" << 5;
    QTest::newRow("wrong start, then the mode") << QList<int>{5} << "mode" << none << -1;
    QTest::newRow("wrong start, then the highest number")
        << QList<int>{5} << "highest number" << none << -1;
    QTest::newRow("wrong arrival") << QList<int>{4, 9} << none << none << -1;
    QTest::newRow("right arrival") << QList<int>{4, 7} << none << none << -1;
    QTest::newRow("right arrival, and no next exercise")
        << QList<int>{4, 7} << "no highest number" << none << -1;
}

void Captions::wordsAndMarkGo()
{
    QFETCH(QList<int>, clicks);
    QFETCH(QString, then);
    QFETCH(QString, words);
    QFETCH(int, marked);

    m_turn->setExercise(false, 4, 3);
    ErrorBoxWatcher errors;
    for (int n : clicks) {
        if (then == u"no highest number" && n == clicks.last()) {
            const QSignalBlocker quiet(form()->Edit5);
            form()->Edit5->clear();
        }
        m_turn->click(n);
    }
    if (then == u"mode") {
        QTest::mouseClick(form()->RadioButton2, Qt::LeftButton);
    } else if (then == u"highest number") {
        form()->Edit5->selectAll();
        QTest::keyClicks(form()->Edit5, QStringLiteral("10"));
    }
    processMessages();

    const Seen now = seen();
    QCOMPARE(now.words, words);
    QCOMPARE(now.accessible, words);
    QCOMPARE(now.bubble > 0, !words.isEmpty());
    QCOMPARE(now.marked, marked);
    QCOMPARE(now.strayMark, 0);
}

void Captions::rightAnswerWordsStayThroughThePause()
{
    m_turn->setExercise(false, 4, 3);
    m_turn->click(4);
    std::optional<Seen> inThePause;
    m_turn->clock.onWait = [&] {
        if (m_turn->clock.waits.last().milliseconds == 1000)
            inThePause = seen();
    };
    m_turn->click(7);
    QVERIFY(inThePause);
    QCOMPARE(inThePause->words, QStringLiteral("Bene!"));
    QVERIFY(inThePause->bubble > 2000);
}

void Captions::bubbleIsDrawnInFreeSpace_data()
{
    QTest::addColumn<QString>("words");
    for (const char *words : {"Riprova!", "Bene!", "No"})
        QTest::newRow(words) << words;
}

// The bubble covers no other component, wherever it may stand in a turn (the turtle anywhere
// along the line), and its words stand inside it.
void Captions::bubbleIsDrawnInFreeSpace()
{
    QFETCH(QString, words);
    TCaption *caption = form()->Caption1;
    caption->setText(words);
    QImage drawn(caption->size(), QImage::Format_ARGB32);
    drawn.fill(Qt::transparent);
    caption->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);

    QList<std::pair<QString, QRect>> taken{
        {QStringLiteral("the turtle's walk"), QRect(QPoint(16, 168), QPoint(680, 187))}};
    const auto components = form()->ClientArea->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (const QWidget *component : components)
        if (component != caption)
            taken.append({component->objectName(), component->geometry()});
    QStringList covered;
    for (int y = 0; y < drawn.height(); ++y) {
        int firstLetter = -1, lastLetter = -1, firstFill = -1, lastFill = -1;
        for (int x = 0; x < drawn.width(); ++x) {
            const QRgb pixel = drawn.pixel(x, y);
            if (qAlpha(pixel) == 0)
                continue;
            for (const auto &[name, area] : taken)
                if (area.contains(caption->pos() + QPoint(x, y)) && !covered.contains(name))
                    covered << name;
            if (qAlpha(pixel) < 255) // the bubble's antialiased rim
                continue;
            if ((pixel & RGB_MASK) == (TCaption::fill & RGB_MASK)) {
                lastFill = x;
                firstFill = firstFill < 0 ? x : firstFill;
            } else if (qGray(pixel) < 40) {
                lastLetter = x;
                firstLetter = firstLetter < 0 ? x : firstLetter;
            }
        }
        if (firstLetter >= 0)
            QVERIFY2(
                firstFill < firstLetter && lastLetter < lastFill,
                qPrintable(QStringLiteral("the letters of row %1 reach the bubble's edge").arg(y)));
    }
    QVERIFY2(covered.isEmpty(), qPrintable(covered.join(u", ")));
}

void Captions::bubbleIsDrawnAnewAtEachScale_data()
{
    QTest::addColumn<qreal>("before");
    QTest::addColumn<qreal>("scale");
    QTest::newRow("1, then 2") << 1.0 << 2.0;
    QTest::newRow("2, then 1") << 2.0 << 1.0;
    QTest::newRow("1, then 1.75") << 1.0 << 1.75; // the page's factor on a screen of 1280 x 800
    QTest::newRow("1.75, then 3") << 1.75 << 3.0;
}

// A bubble shown at one scale and then at another (the page resized, a tablet turned) looks at
// the second as one shown there from the start: sharp, and of its size there.
void Captions::bubbleIsDrawnAnewAtEachScale()
{
    QFETCH(qreal, before);
    QFETCH(qreal, scale);
    const auto drawn = [](TCaption *caption, qreal at) {
        QImage image(caption->size() * at, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(at);
        image.fill(Qt::transparent);
        caption->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    TCaption *shown = form()->Caption1;
    shown->setText(QStringLiteral("Riprova!"));
    drawn(shown, before);
    const QImage again = drawn(shown, scale);

    TCaption fresh(form()->ClientArea);
    fresh.setGeometry(shown->geometry());
    fresh.setFont(shown->font());
    fresh.setPalette(shown->palette());
    fresh.setText(shown->text());
    QCOMPARE(again, drawn(&fresh, scale));
}

QTEST_MAIN(Captions)
#include "tst_caption.moc"
