/*
 * Drives the settings of a live form with keys and button clicks, then reads back the boxes, the
 * line's geometry and the phase. Each test row gets a TurnFixture of its own, so no row sees the
 * settings of another. Typing goes through typeIntoHighestNumber, and verifyExerciseFits checks
 * that the exercise in view afterwards fits the line. A text set under a signal blocker skips the
 * typing handler, which lets a test prepare a state without its effects.
 */
#include "turnfixture.h"

#include "core/geometry.h"
#include "core/integerparse.h"

#include <QTest>

using gradola::parseInteger;
using gradola::slotLeft;

// The mode, the highest number and the counter reset, in either phase.
class Settings : public QObject {
    Q_OBJECT

private slots:
    void init() { m_turn = std::make_unique<TurnFixture>(); }
    void cleanup() { m_turn.reset(); }

    void typingTheHighestNumber_data();
    void typingTheHighestNumber();
    void shortLineClipsTheButtonsBeyond_data();
    void shortLineClipsTheButtonsBeyond();
    void modeSwitchInPhaseOneDrawsANewExercise();
    void modeSwitchInPhaseTwoKeepsThePhase();
    void selectingTheSelectedModeRunsNothing();
    void resetClearsTheCountersAlone_data();
    void resetClearsTheCountersAlone();

private:
    // The exercise in view must fit a line that ends at max.
    void verifyExerciseFits(int max);
    void typeIntoHighestNumber(const QString &keys, bool clearFirst);

    std::unique_ptr<TurnFixture> m_turn;
};

// For a forward exercise: the start may be at most max - 1, and the steps must end at max or
// before. With max 20, 19 + 1 passes and 20 + 0 does not. With max 0 the bound would be -1, so it
// is raised to 0 and 0 + 0 passes. A failed check leaves this helper alone, and the calling test
// goes on.
void Settings::verifyExerciseFits(int max)
{
    TForm1 *form = m_turn->form.get();
    const int start = parseInteger(form->Edit1->text());
    const int steps = parseInteger(form->Edit4->text());
    QVERIFY2(
        start >= 0 && start <= std::max(max - 1, 0) && start + steps <= max,
        qPrintable(QStringLiteral("start %1, steps %2, max %3").arg(start).arg(steps).arg(max)));
}

// The keys arrive one at a time, so each intermediate text is handled too: 15 passes through 1.
// Without clearFirst the cursor moves to the end, and the keys are appended to what is there.
void Settings::typeIntoHighestNumber(const QString &keys, bool clearFirst)
{
    QLineEdit *box = m_turn->form->Edit5;
    box->setFocus();
    if (clearFirst) {
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Backspace);
    } else {
        QTest::keyClick(box, Qt::Key_End);
    }
    QTest::keyClicks(box, keys);
}

void Settings::typingTheHighestNumber_data()
{
    QTest::addColumn<QString>("before"); // typed into the emptied box first, if not empty
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("clearFirst");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("max"); // the line's highest number afterwards

    QTest::newRow("1 then 5") << ""
                              << "15" << true << "15" << 15;
    QTest::newRow("25 is written back as 20") << ""
                                              << "25" << true << "20" << 20;
    QTest::newRow("a 1 behind the 20") << ""
                                       << "1" << false << "20" << 20;
    QTest::newRow("emptied: the line stays") << "5"
                                             << "" << true << "" << 5;
    QTest::newRow("a lone minus: the line stays") << "5"
                                                  << "-" << true << "-" << 5;
    // The minus alone changes nothing; with the 3 behind it the text is -3, which is below the
    // line and becomes 0.
    QTest::newRow("negative is written back as 0") << "5"
                                                   << "-3" << true << "0" << 0;
    QTest::newRow("hexadecimal") << "5"
                                 << "$0A" << true << "$0A" << 10;
    QTest::newRow("leading blank") << "5"
                                   << " 7" << true << " 7" << 7;
    // The line stays at 7, not at the 5 from before: the first key already made it 7, and the
    // blank then made a text that is no number.
    QTest::newRow("trailing blank: the line stays") << "5"
                                                    << "7 " << true << "7 " << 7;
    QTest::newRow("letters: the line stays") << "12"
                                             << "dieci" << true << "dieci" << 12;
}

void Settings::typingTheHighestNumber()
{
    QFETCH(QString, before);
    QFETCH(QString, keys);
    QFETCH(bool, clearFirst);
    QFETCH(QString, text);
    QFETCH(int, max);
    if (!before.isEmpty())
        typeIntoHighestNumber(before, true);
    // Starts after the preparing text, so it watches the keys under test and not the preparation.
    ErrorBoxWatcher errors;
    typeIntoHighestNumber(keys, clearFirst);

    TForm1 *form = m_turn->form.get();
    QCOMPARE(form->Edit5->text(), text);
    // Each number adds 32 pixels: 15 gives a panel 522 wide and the arrowhead at 530, 8 pixels
    // beyond the panel's width.
    QCOMPARE(form->Panel1->width(), 32 * max + 42);
    QCOMPARE(form->Image3->x(), 32 * max + 50);
    verifyExerciseFits(max);
    QVERIFY(errors.boxes().isEmpty()); // a text that is no number changes nothing, silently
}

void Settings::shortLineClipsTheButtonsBeyond_data()
{
    QTest::addColumn<int>("max");
    QTest::newRow("0") << 0;
    QTest::newRow("5") << 5;
    QTest::newRow("19") << 19;
}

// Buttons beyond the highest number keep their place; the shorter line leaves the first two
// pixels of the next one in view, still clickable and reached by Tab.
void Settings::shortLineClipsTheButtonsBeyond()
{
    QFETCH(int, max);
    typeIntoHighestNumber(QString::number(max), true);
    TForm1 *form = m_turn->form.get();
    for (int n = 0; n <= max; ++n)
        QCOMPARE(m_turn->button(n)->visibleRegion().boundingRect().width(), 25);
    // With max 5 the panel is 32 * 5 + 42 = 202 wide and button 6 begins at 200, which leaves two
    // of its pixels in view.
    QPushButton *beyond = m_turn->button(max + 1);
    QCOMPARE(beyond->x(), 32 * max + 40);
    QCOMPARE(beyond->visibleRegion().boundingRect(), QRect(0, 0, 2, 25));
    // With max 19 there is no second button beyond, as the numbers end at 20.
    if (max + 2 <= 20)
        QVERIFY(m_turn->button(max + 2)->visibleRegion().isEmpty());

    m_turn->button(max)->setFocus();
    QTest::keyClick(m_turn->button(max), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), beyond);
    if (max == 0)
        QCOMPARE(form->Edit1->text(), QStringLiteral("0"));
}

void Settings::modeSwitchInPhaseOneDrawsANewExercise()
{
    TForm1 *form = m_turn->form.get();
    form->RadioButton2->click();
    QCOMPARE(form->Label4->text(), QStringLiteral("INDIETRO"));
    // The texts follow the new mode although both widgets stay hidden in phase 1.
    QVERIFY(form->Label4->isHidden());
    QVERIFY(form->Edit4->isHidden());
    const int start = parseInteger(form->Edit1->text());
    QVERIFY(parseInteger(form->Edit4->text()) <= start); // a backward exercise
    form->RadioButton1->click();
    QCOMPARE(form->Label4->text(), QStringLiteral("AVANTI"));
}

// The phase stays: the step box and the direction label stay in view, the start marker and the
// turtle stay at the old start, and the next click is judged against the new exercise and mode.
void Settings::modeSwitchInPhaseTwoKeepsThePhase()
{
    TForm1 *form = m_turn->form.get();
    m_turn->setExercise(false, 7, 2);
    m_turn->click(7);
    form->RadioButton2->click();

    QVERIFY(m_turn->inPhaseTwo());
    QVERIFY(form->Label4->isVisible());
    QCOMPARE(form->Label4->text(), QStringLiteral("INDIETRO"));
    QCOMPARE(form->Image5->x(), slotLeft(7));
    QCOMPARE(form->Image7->x(), slotLeft(7));

    // The switch drew another exercise, so the arrival comes from the boxes, counted backward: 9
    // and 4 would give 5.
    const int start = parseInteger(form->Edit1->text());
    const int arrival = start - parseInteger(form->Edit4->text());
    QCOMPARE(m_turn->click(arrival), QStringLiteral("bene.wav"));
    QCOMPARE(form->Edit2->text(), QStringLiteral("1"));
    QCOMPARE(m_turn->clock.walk().first(), slotLeft(start)); // the first hop goes to the new start
}

void Settings::selectingTheSelectedModeRunsNothing()
{
    TForm1 *form = m_turn->form.get();
    {
        // Blocking Edit5 keeps its own handler from seeing the text, so an error box later can
        // come from the click alone.
        const QSignalBlocker quiet(form->Edit5);
        form->Edit5->setText(QStringLiteral("abc")); // a handler that ran would show an error
    }
    ErrorBoxWatcher errors;
    form->RadioButton1->click();
    QVERIFY(form->RadioButton1->isChecked());
    QVERIFY(errors.boxes().isEmpty());
}

void Settings::resetClearsTheCountersAlone_data()
{
    QTest::addColumn<bool>("phaseTwo");
    QTest::addColumn<bool>("escape");
    QTest::newRow("Azzera in phase 1") << false << false;
    QTest::newRow("Azzera in phase 2") << true << false;
    QTest::newRow("Esc in phase 1") << false << true;
    QTest::newRow("Esc in phase 2") << true << true;
}

void Settings::resetClearsTheCountersAlone()
{
    QFETCH(bool, phaseTwo);
    QFETCH(bool, escape);
    TForm1 *form = m_turn->form.get();
    // Both counters start away from 0, so a reset that did nothing would show.
    form->Edit2->setText(QStringLiteral("12"));
    form->Edit3->setText(QStringLiteral("3"));
    m_turn->setExercise(false, 8, 4);
    // The right start, 8, moves the turn to phase 2.
    if (phaseTwo)
        m_turn->click(8);
    // Esc goes to a button other than BitBtn2, so the key has to work from elsewhere in the
    // window.
    if (escape)
        QTest::keyClick(form->Button1, Qt::Key_Escape);
    else
        form->BitBtn2->click();

    QCOMPARE(form->Edit2->text(), QStringLiteral("0"));
    QCOMPARE(form->Edit3->text(), QStringLiteral("0"));
    QCOMPARE(form->Edit1->text(), QStringLiteral("8"));
    QCOMPARE(form->Edit4->text(), QStringLiteral("4"));
    QCOMPARE(m_turn->inPhaseTwo(), phaseTwo);
}

QTEST_MAIN(Settings)
#include "tst_settings.moc"
