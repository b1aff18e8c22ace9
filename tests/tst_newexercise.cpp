/*
 * Checks the state of a freshly made window and what NewExercise draws from its highest-number box
 * and mode buttons. The tests put settings into the controls, call the free function with two
 * output variables and look at the values, the texts and the line's width. NewExercise takes no
 * window as an argument and works on the one createForm made, so m_form has to exist during the
 * call.
 */
#include "formfixture.h"

#include "core/errors.h"
#include "core/geometry.h"
#include "core/integerparse.h"

#include <QSignalSpy>
#include <QTest>

using gradola::parseInteger;

// The window at start-up, and the draw of an exercise from the window's settings.
class NewExerciseFromWindow : public QObject {
    Q_OBJECT

private slots:
    void init() { m_form = createForm(); }
    void cleanup() { m_form.reset(); }

    void startsWithAForwardExerciseInPhaseOne();
    void highestNumberOutsideTheLineIsWrittenBack_data();
    void highestNumberOutsideTheLineIsWrittenBack();
    void highestNumberThatIsNoNumberRaises_data();
    void highestNumberThatIsNoNumberRaises();
    void backwardModeDrawsBackward();
    void showsStartAndStepsWithoutSign();

private:
    std::unique_ptr<TForm1> m_form;
};

void NewExerciseFromWindow::startsWithAForwardExerciseInPhaseOne()
{
    const int start = parseInteger(m_form->Edit1->text());
    const int steps = parseInteger(m_form->Edit4->text());
    // The start stays below the highest number, which leaves room for a step forward, but the
    // steps may still be 0: from 19 they are 0 or 1.
    QVERIFY(start >= 0 && start <= 19);
    QVERIFY(steps >= 0 && start + steps <= 20);
    QVERIFY(m_form->RadioButton1->isChecked());
    QCOMPARE(m_form->Edit5->text(), QStringLiteral("20"));
    QCOMPARE(m_form->Edit2->text(), QStringLiteral("0"));
    QCOMPARE(m_form->Edit3->text(), QStringLiteral("0"));
    for (QWidget *hidden : turnWidgets(*m_form))
        QVERIFY2(!hidden->isVisible(), qPrintable(hidden->objectName()));
    // The designed line, one pixel short of what the formulas give for 20, holds until the
    // highest number first changes.
    QCOMPARE(m_form->Panel1->width(), 681);
    QCOMPARE(m_form->Image3->x(), 689);
}

void NewExerciseFromWindow::highestNumberOutsideTheLineIsWrittenBack_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    // How often the box's text changes during the draw: once when a number is written back, not at
    // all when it is in range.
    QTest::addColumn<int>("changes");

    QTest::newRow("25") << "25"
                        << "20" << 1;
    QTest::newRow("hexadecimal 255") << "$FF"
                                     << "20" << 1;
    QTest::newRow("the largest integer") << "2147483647"
                                         << "20" << 1;
    QTest::newRow("negative") << "-3"
                              << "0" << 1;
    // The digits are read as a 32-bit pattern, which is -1, so the result is 0 and not 20.
    QTest::newRow("negative hexadecimal pattern") << "$FFFFFFFF"
                                                  << "0" << 1;
    QTest::newRow("20 stays") << "20"
                              << "20" << 0;
    QTest::newRow("5 stays") << "5"
                             << "5" << 0;
    QTest::newRow("0 stays") << "0"
                             << "0" << 0;
}

// A highest number outside 0..20 is written back into the box, which runs the box's change
// handler once, nested: it fits the line to the new number.
void NewExerciseFromWindow::highestNumberOutsideTheLineIsWrittenBack()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QFETCH(int, changes);
    {
        // Keeps the box's change handler from running on the typed text, so that NewExercise is
        // the first to meet it. The block ends with the braces, before the draw, or the write-back
        // would go unnoticed.
        const QSignalBlocker quiet(m_form->Edit5);
        m_form->Edit5->setText(typed);
    }
    QSignalSpy spy(m_form->Edit5, &QLineEdit::textChanged);
    std::int32_t start = -1;
    std::int32_t steps = -1;
    NewExercise(start, steps);

    QCOMPARE(m_form->Edit5->text(), written);
    QCOMPARE(spy.count(), changes);
    const int max = written.toInt();
    // With a highest number of 0 these bounds leave just start 0 and steps 0.
    QVERIFY(start >= 0 && start + steps <= max && steps >= 0);
    // Without a write-back no handler has run, so the line keeps its designed width even for 5.
    if (changes)
        QCOMPARE(m_form->Panel1->width(), gradola::linePanelWidth(max));
    else
        QCOMPARE(m_form->Panel1->width(), 681);
}

void NewExerciseFromWindow::highestNumberThatIsNoNumberRaises_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("empty") << "";
    QTest::newRow("lone minus") << "-";
    QTest::newRow("letters") << "venti";
    // A blank behind the digits is not trimmed away but makes the text invalid.
    QTest::newRow("trailing blank") << "7 ";
}

void NewExerciseFromWindow::highestNumberThatIsNoNumberRaises()
{
    QFETCH(QString, typed);
    {
        const QSignalBlocker quiet(m_form->Edit5);
        m_form->Edit5->setText(typed);
    }
    std::int32_t start = -1;
    std::int32_t steps = -1;
    try {
        // Has to throw: if it returns, QFAIL records the failure and leaves the test.
        NewExercise(start, steps);
        QFAIL("no error");
    } catch (const gradola::ConversionError &error) {
        QCOMPARE(error.message(), QStringLiteral("'%1' is not a valid integer value").arg(typed));
    }
    QCOMPARE(start, -1); // the outputs are not set
    QCOMPARE(steps, -1);
    QCOMPARE(m_form->Edit5->text(), typed);
}

void NewExerciseFromWindow::backwardModeDrawsBackward()
{
    m_form->RadioButton2->setChecked(true);
    bool sawSteps = false;
    // A draw of 0 steps is allowed and shows no direction, so many draws are made and at least one
    // must go below 0. From a start of 3, the steps may run from 0 to -3.
    for (int i = 0; i < 500; ++i) {
        std::int32_t start = -1;
        std::int32_t steps = -1;
        NewExercise(start, steps);
        QVERIFY(start >= 0 && start <= 19);
        QVERIFY(steps <= 0 && start + steps >= 0);
        sawSteps |= steps < 0;
    }
    QVERIFY(sawSteps);
}

void NewExerciseFromWindow::showsStartAndStepsWithoutSign()
{
    // The direction is not part of the text: -5 appears as 5.
    showExercise(12, -5);
    QCOMPARE(m_form->Edit1->text(), QStringLiteral("12"));
    QCOMPARE(m_form->Edit4->text(), QStringLiteral("5"));
}

QTEST_MAIN(NewExerciseFromWindow)
#include "tst_newexercise.moc"
