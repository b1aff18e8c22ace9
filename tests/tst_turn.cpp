/*
 * Plays whole turns on a live form and checks what each click leaves behind: the cue, the turtle's
 * stops, the markers and faces, the counters and the phase. A turn is won by two right clicks, the
 * start in phase one and the arrival in phase two. TurnFixture sets the exercise and clicks; its
 * clock records the waits and calls onWait during them, and SilentOutput calls whilePlaying during
 * a cue, so a test can act while a turn is still running. Both hooks must be set before the click
 * they are to interrupt.
 */
#include "turnfixture.h"

#include "core/geometry.h"
#include "core/integerparse.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalBlocker>
#include <QTest>

using gradola::arrowheadLeft;
using gradola::linePanelWidth;
using gradola::parseInteger;
using gradola::slotLeft;

namespace {

QList<int> slotLefts(std::initializer_list<int> numbers)
{
    QList<int> lefts;
    for (int n : numbers)
        lefts << slotLeft(n);
    return lefts;
}

// Takes a cue file away from beside the test program for the length of a test.
class MissingCue {
public:
    // Tests declare it as a local before the click, so the destructor puts the file back on every
    // way out, a failed check included. Without that, later tests in the same run would miss the
    // cue too.
    explicit MissingCue(const QString &name)
        : m_path(QCoreApplication::applicationDirPath() + u'/' + name)
    {
        QFile::rename(m_path, m_path + QStringLiteral(".away"));
    }
    ~MissingCue() { QFile::rename(m_path + QStringLiteral(".away"), m_path); }

private:
    QString m_path;
};

// Sets the text of a box through the accessibility interface, in one of the ways an assistive
// tool does: its whole value at once ("value", as UI Automation's SetValue), or as AT-SPI edits
// it ("contents", "insertion", "deletion": SetTextContents, InsertText, DeleteText). A box that
// offers no editable text is left as it is, as AT-SPI then offers no EditableText.
void assistiveEdit(QLineEdit *box, QStringView way)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(box);
    QVERIFY(accessible && accessible->textInterface());
    QAccessibleEditableTextInterface *editable = accessible->editableTextInterface();
    // The length is read before the edit: contents replaces characters 0 to length, and insertion
    // appends at length. From 20, the four ways leave 5, 6, 20x and 0.
    const int length = accessible->textInterface()->characterCount();
    // Tried before the editable check, because a value is set on the interface itself and can be
    // attempted on a box that offers no editable text.
    if (way == u"value")
        accessible->setText(QAccessible::Value, QStringLiteral("5"));
    else if (!editable)
        return;
    else if (way == u"contents")
        editable->replaceText(0, length, QStringLiteral("6"));
    else if (way == u"insertion")
        editable->insertText(length, QStringLiteral("x"));
    else if (way == u"deletion")
        editable->deleteText(0, 1);
    else
        QFAIL(qPrintable(way.toString()));
}

// What a child or a teacher might do while a turn runs.
void flood(TurnFixture &turn, const QString &what)
{
    // Acts in the middle of a turn that should ignore it, so the groups hold actions that would
    // show if they were taken: numbers, Esc and BitBtn2, which reset the counters, another mode,
    // another highest number. An unknown word does nothing.
    TForm1 *form = turn.form.get();
    if (what == u"numbers") {
        for (int n = 0; n <= 20; ++n)
            QTest::mouseClick(turn.button(n), Qt::LeftButton);
    } else if (what == u"keys") {
        for (int n : {0, 7, 20})
            for (Qt::Key key :
                 {Qt::Key_Space, Qt::Key_Return, Qt::Key_Right, Qt::Key_Tab, Qt::Key_Escape})
                QTest::keyClick(turn.button(n), key);
    } else if (what == u"settings") {
        QTest::mouseClick(form->RadioButton2, Qt::LeftButton);
        QTest::mouseClick(form->BitBtn2, Qt::LeftButton);
        QTest::keyClick(form->Edit5, Qt::Key_Backspace);
        QTest::keyClicks(form->Edit5, QStringLiteral("5"));
    } else if (what == u"assistive") {
        // Presses that come with no input event, as an assistive tool's actions do.
        for (int n = 0; n <= 20; ++n)
            turn.button(n)->click();
        form->RadioButton2->click();
        form->BitBtn2->click();
    } else if (what.startsWith(u"assistive ")) {
        // A highest number set through the accessibility interface.
        QVERIFY(QAccessible::queryAccessibleInterface(form->Edit5)->editableTextInterface());
        // The word after the blank is the way, as value in assistive value. The check above
        // matters because assistiveEdit returns quietly without an editable interface, and the row
        // would then pass untried.
        assistiveEdit(form->Edit5, what.section(u' ', 1));
    }
}

} // namespace

class TurnFlow : public QObject {
    Q_OBJECT

private slots:
    void init() { m_turn = std::make_unique<TurnFixture>(); }
    // Destroyed here and not left to the next init, where the new fixture would be built while the
    // old one and its clock still stood.
    void cleanup() { m_turn.reset(); }

    void turns_data();
    void turns();
    void rightStartShowsMarkerTurtleAndSteps_data();
    void rightStartShowsMarkerTurtleAndSteps();
    void feedbackStaysInViewThroughThePause();
    void answeredExerciseGivesWayToTheNext();
    void missingCueAtWrongStartShowsTheErrorAlone();
    void missingCueAtRightArrivalLeavesPhaseTwo();
    void missingCueAtWrongArrivalLeavesPhaseTwo();
    void inputDuringTheTurnIsDropped_data();
    void inputDuringTheTurnIsDropped();
    void assistiveToolChangesNoReadOnlyBox_data();
    void assistiveToolChangesNoReadOnlyBox();
    void closeRequestedDuringTheWalkWaitsForTheTurn_data();
    void closeRequestedDuringTheWalkWaitsForTheTurn();
    void highestNumberThatIsNoNumberLeavesTheExerciseJustPlayed();
    void highestNumberOutsideTheLineIsWrittenBackByTheTurn();

private:
    // Puts forward 4 + 3 in view, with 3 right and 2 wrong answers so far; `output` plays the cues.
    TForm1 *countedExercise(SilentOutput &output)
    {
        TForm1 *form = m_turn->form.get();
        // The output belongs to the calling test and dies before the form does, so no cue may play
        // once the test has returned.
        form->MediaPlayer1->setOutput(&output);
        m_turn->setExercise(false, 4, 3);
        // The counters are plain texts, and the turn counts on from them: a right answer makes
        // this 4.
        form->Edit2->setText(QStringLiteral("3"));
        form->Edit3->setText(QStringLiteral("2"));
        return form;
    }

    std::unique_ptr<TurnFixture> m_turn;
};

void TurnFlow::turns_data()
{
    // One entry in cues for each click, empty when it played nothing; walk holds the turtle's
    // stops over the whole row; right and wrong are the counters' texts at the end.
    QTest::addColumn<bool>("backward");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("steps");
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<QStringList>("cues");
    QTest::addColumn<QList<int>>("walk");
    QTest::addColumn<QString>("right");
    QTest::addColumn<QString>("wrong");
    QTest::addColumn<bool>("phaseTwo");

    // 5 is not the start, 4, so the cue plays, nothing is counted and phase one goes on.
    QTest::newRow("wrong start: try again, nothing else")
        << false << 4 << 3 << QList<int>{5} << QStringList{"riprova.wav"} << QList<int>{} << "0"
        << "0" << false;
    QTest::newRow("right start: phase two, no cue")
        << false << 4 << 3 << QList<int>{4} << QStringList{""} << QList<int>{} << "0"
        << "0" << true;
    // Three steps make four stops, because the walk begins on the start itself.
    QTest::newRow("forward 4 + 3 = 7")
        << false << 4 << 3 << QList<int>{4, 7} << QStringList{"", "bene.wav"}
        << slotLefts({4, 5, 6, 7}) << "1"
        << "0" << false;
    // 6 + 0 is 6: the same number is right twice, once as the start and once as the arrival, and
    // the walk has a single stop.
    QTest::newRow("steps 0: the start is the arrival")
        << false << 6 << 0 << QList<int>{6, 6} << QStringList{"", "bene.wav"} << slotLefts({6})
        << "1"
        << "0" << false;
    QTest::newRow("forward 17 + 3 reaches 20")
        << false << 17 << 3 << QList<int>{17, 20} << QStringList{"", "bene.wav"}
        << slotLefts({17, 18, 19, 20}) << "1"
        << "0" << false;
    QTest::newRow("backward 5 - 5 reaches 0")
        << true << 5 << 5 << QList<int>{5, 0} << QStringList{"", "bene.wav"}
        << slotLefts({5, 4, 3, 2, 1, 0}) << "1"
        << "0" << false;
    // 5 - 2 is 3; 7 is 5 + 2, the answer in the other direction. A wrong arrival raises the wrong
    // counter and brings no walk.
    QTest::newRow("backward 5 - 2 answered 7: the wrong way")
        << true << 5 << 2 << QList<int>{5, 7} << QStringList{"", "male.wav"} << QList<int>{} << "0"
        << "1" << false;
    // In phase two a click on 4 is judged as an arrival, and 4 + 3 is 7, so it counts as wrong.
    QTest::newRow("start clicked again in phase two")
        << false << 4 << 3 << QList<int>{4, 4} << QStringList{"", "male.wav"} << QList<int>{} << "0"
        << "1" << false;
    // The wrong start 3 leaves the exercise in place, so 2 is still accepted as the start and 2 +
    // 2 = 4 as the arrival.
    QTest::newRow("wrong start, then right start and arrival")
        << false << 2 << 2 << QList<int>{3, 2, 4} << QStringList{"riprova.wav", "", "bene.wav"}
        << slotLefts({2, 3, 4}) << "1"
        << "0" << false;
}

void TurnFlow::turns()
{
    QFETCH(bool, backward);
    QFETCH(int, start);
    QFETCH(int, steps);
    QFETCH(QList<int>, clicks);
    QFETCH(QStringList, cues);
    QFETCH(QList<int>, walk);
    QFETCH(QString, right);
    QFETCH(QString, wrong);
    QFETCH(bool, phaseTwo);

    m_turn->setExercise(backward, start, steps);
    ErrorBoxWatcher errors;
    QStringList played;
    for (int n : clicks)
        played << m_turn->click(n);

    QCOMPARE(played, cues);
    // The clock gathers the stops of all the row's clicks, so a walk on the wrong click would show
    // as extra entries.
    QCOMPARE(m_turn->clock.walk(), walk);
    QCOMPARE(m_turn->form->Edit2->text(), right);
    QCOMPARE(m_turn->form->Edit3->text(), wrong);
    QCOMPARE(m_turn->inPhaseTwo(), phaseTwo);
    QVERIFY(errors.boxes().isEmpty());
    // A pause follows a right answer alone.
    const int pauses =
        int(std::count_if(m_turn->clock.waits.begin(), m_turn->clock.waits.end(),
                          [](const auto &wait) { return wait.milliseconds == 1000; }));
    // The waits of 1000 ms are the pauses, those of 250 ms belong to the walk. No row has more
    // than one right answer, so the counter's 0 or 1 is also the number of pauses.
    QCOMPARE(pauses, right.toInt());
}

void TurnFlow::rightStartShowsMarkerTurtleAndSteps_data()
{
    QTest::addColumn<bool>("backward");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("steps");
    QTest::addColumn<QString>("direction");

    QTest::newRow("forward") << false << 9 << 4 << "AVANTI";
    QTest::newRow("backward") << true << 13 << 12 << "INDIETRO";
    QTest::newRow("at 0") << false << 0 << 0 << "AVANTI";
}

void TurnFlow::rightStartShowsMarkerTurtleAndSteps()
{
    QFETCH(bool, backward);
    QFETCH(int, start);
    QFETCH(int, steps);
    QFETCH(QString, direction);
    m_turn->setExercise(backward, start, steps);
    m_turn->click(start);

    TForm1 *form = m_turn->form.get();
    // Start marker and turtle share the slot of the number and differ in height, at y 240 and 168.
    QVERIFY(form->Image5->isVisible());
    QCOMPARE(form->Image5->pos(), QPoint(slotLeft(start), 240));
    QVERIFY(form->Image7->isVisible());
    QCOMPARE(form->Image7->pos(), QPoint(slotLeft(start), 168));
    QVERIFY(form->Label4->isVisible());
    QCOMPARE(form->Label4->text(), direction);
    QVERIFY(form->Edit4->isVisible());
    QCOMPARE(form->Edit4->text(), QString::number(steps));
    // The arrival marker and the two faces belong to the second click and must not be in view yet.
    QVERIFY(!form->Image6->isVisible());
    QVERIFY(!form->Image1->isVisible() && !form->Image2->isVisible());
}

// The arrival marker, the turtle on the arrival and the happy face stay in view through the
// cue and the pause, and the point is counted before the pause.
void TurnFlow::feedbackStaysInViewThroughThePause()
{
    m_turn->setExercise(false, 3, 5);
    m_turn->click(3);
    // The checks run inside the pause, while click(8) has not returned. A failed one returns from
    // the lambda alone, which leaves checked false, and so does a pause that never comes; the last
    // QVERIFY catches both.
    bool checked = false;
    m_turn->clock.onWait = [&] {
        if (m_turn->clock.waits.last().milliseconds != 1000)
            return;
        TForm1 *form = Form1;
        QVERIFY(form->Image6->isVisible());
        QCOMPARE(form->Image6->x(), slotLeft(8));
        QCOMPARE(form->Image7->x(), slotLeft(8));
        QVERIFY(form->Image1->isVisible());
        QVERIFY(!form->Image2->isVisible());
        QCOMPARE(form->Edit2->text(), QStringLiteral("1"));
        checked = true;
    };
    QCOMPARE(m_turn->click(8), QStringLiteral("bene.wav"));
    QVERIFY(checked);
}

void TurnFlow::answeredExerciseGivesWayToTheNext()
{
    // 15 is 10 + 5 and 14 is not, so both endings are played, one after the other on the same
    // form.
    for (bool right : {true, false}) {
        m_turn->setExercise(false, 10, 5);
        m_turn->click(10);
        m_turn->click(right ? 15 : 14);
        TForm1 *form = m_turn->form.get();
        for (QWidget *hidden : turnWidgets(*form))
            QVERIFY2(hidden->isHidden(), qPrintable(hidden->objectName()));
        const int start = parseInteger(form->Edit1->text());
        const int steps = parseInteger(form->Edit4->text());
        // The next exercise is forward on a line to 20, so the start may reach 19 and start plus
        // steps 20; 19 + 1 is the outermost.
        QVERIFY(start >= 0 && start <= 19 && start + steps <= 20);
    }
}

void TurnFlow::missingCueAtWrongStartShowsTheErrorAlone()
{
    const MissingCue away(QStringLiteral("riprova.wav"));
    m_turn->setExercise(false, 4, 3);
    ErrorBoxWatcher errors;
    m_turn->click(5);

    // One box for the failed cue; the rest must look as after any wrong start: same exercise,
    // phase one, nothing counted.
    QCOMPARE(errors.boxes().size(), 1);
    QVERIFY2(errors.texts().first().contains(QStringLiteral("riprova.wav")),
             qPrintable(errors.texts().first()));
    QVERIFY(!m_turn->inPhaseTwo());
    QCOMPARE(m_turn->form->Edit1->text(), QStringLiteral("4"));
    QCOMPARE(m_turn->form->Edit2->text(), QStringLiteral("0"));
    QCOMPARE(m_turn->form->Edit3->text(), QStringLiteral("0"));
}

// The walk and the face have happened; the point, the pause and the reset have not, so the next
// click is judged against the same exercise.
void TurnFlow::missingCueAtRightArrivalLeavesPhaseTwo()
{
    const MissingCue away(QStringLiteral("bene.wav"));
    m_turn->setExercise(false, 4, 3);
    m_turn->click(4);
    // Made after the right start, so the box it sees comes from the arrival's cue.
    ErrorBoxWatcher errors;
    m_turn->click(7);

    TForm1 *form = m_turn->form.get();
    QCOMPARE(errors.boxes().size(), 1);
    QCOMPARE(m_turn->clock.walk(), slotLefts({4, 5, 6, 7}));
    QVERIFY(m_turn->inPhaseTwo());
    QCOMPARE(form->Image5->x(), slotLeft(4));
    QVERIFY(form->Image6->isVisible());
    QCOMPARE(form->Image6->x(), slotLeft(7));
    QCOMPARE(form->Image7->x(), slotLeft(7));
    QVERIFY(form->Image1->isVisible());
    QCOMPARE(form->Edit2->text(), QStringLiteral("0"));
    QCOMPARE(form->Edit1->text(), QStringLiteral("4"));
    // One wait for each of the stops 4, 5, 6 and 7; a pause would have been the fifth.
    QCOMPARE(m_turn->clock.waits.size(), 4); // no pause
}

void TurnFlow::missingCueAtWrongArrivalLeavesPhaseTwo()
{
    const MissingCue away(QStringLiteral("male.wav"));
    m_turn->setExercise(false, 4, 3);
    m_turn->click(4);
    ErrorBoxWatcher errors;
    m_turn->click(9);

    TForm1 *form = m_turn->form.get();
    QCOMPARE(errors.boxes().size(), 1);
    QVERIFY(m_turn->inPhaseTwo());
    QVERIFY(form->Image2->isVisible());
    QVERIFY(!form->Image1->isVisible());
    // 9 is not 7, so the turtle has not walked and stays on 4.
    QCOMPARE(form->Image7->x(), slotLeft(4));
    // The wrong answer is counted after its cue, and the failed cue ended the turn before that.
    QCOMPARE(form->Edit3->text(), QStringLiteral("0"));
}

// Clicks, keys and changes of the settings made while a turn runs are dropped: the turn counts
// its one answer, no cue follows its own, and the next exercise answers a fresh click at once.
void TurnFlow::inputDuringTheTurnIsDropped_data()
{
    // The clicks before the last prepare the turn; the last one starts the part that is disturbed.
    // The column when names the moment: a wait of 250 ms in the walk, the playing of the cue, or
    // the wait of 1000 ms in the pause. The columns right and wrong are the counters afterwards.
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<QString>("when");
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("right");
    QTest::addColumn<QString>("wrong");

    // The exercise is forward 4 + 3, with 3 right and 2 wrong answers so far.
    const QList<int> right{4, 7}, wrong{4, 9}, wrongStart{5};
    QTest::newRow("numbers during the walk") << right << "walk"
                                             << "numbers"
                                             << "4"
                                             << "2";
    QTest::newRow("numbers while the happy face's cue plays") << right << "cue"
                                                              << "numbers"
                                                              << "4"
                                                              << "2";
    QTest::newRow("numbers during the pause") << right << "pause"
                                              << "numbers"
                                              << "4"
                                              << "2";
    QTest::newRow("numbers while the sad face's cue plays") << wrong << "cue"
                                                            << "numbers"
                                                            << "3"
                                                            << "3";
    QTest::newRow("numbers while a wrong start's cue plays") << wrongStart << "cue"
                                                             << "numbers"
                                                             << "3"
                                                             << "2";
    QTest::newRow("keys during the walk") << right << "walk"
                                          << "keys"
                                          << "4"
                                          << "2";
    QTest::newRow("keys while a wrong start's cue plays") << wrongStart << "cue"
                                                          << "keys"
                                                          << "3"
                                                          << "2";
    QTest::newRow("mode, Azzera and the highest number during the walk") << right << "walk"
                                                                         << "settings"
                                                                         << "4"
                                                                         << "2";
    QTest::newRow("an assistive tool's presses during the walk") << right << "walk"
                                                                 << "assistive"
                                                                 << "4"
                                                                 << "2";
    QTest::newRow("an assistive tool's presses while the sad face's cue plays") << wrong << "cue"
                                                                                << "assistive"
                                                                                << "3"
                                                                                << "3";
    QTest::newRow("mode, Azzera and the highest number while the sad face's cue plays")
        << wrong << "cue"
        << "settings"
        << "3"
        << "3";
    QTest::newRow("an assistive tool's highest number during the walk") << right << "walk"
                                                                        << "assistive value"
                                                                        << "4"
                                                                        << "2";
    QTest::newRow("an assistive tool's new text for the highest number while the happy face's "
                  "cue plays")
        << right << "cue"
        << "assistive contents"
        << "4"
        << "2";
    QTest::newRow("an assistive tool's deletion in the highest number during the pause")
        << right << "pause"
        << "assistive deletion"
        << "4"
        << "2";
    QTest::newRow("an assistive tool's insertion into the highest number while the sad face's "
                  "cue plays")
        << wrong << "cue"
        << "assistive insertion"
        << "3"
        << "3";
    QTest::newRow("an assistive tool's highest number while a wrong start's cue plays")
        << wrongStart << "cue"
        << "assistive value"
        << "3"
        << "2";
}

void TurnFlow::inputDuringTheTurnIsDropped()
{
    QFETCH(QList<int>, clicks);
    QFETCH(QString, when);
    QFETCH(QString, what);
    QFETCH(QString, right);
    QFETCH(QString, wrong);

    SilentOutput output;
    TForm1 *form = countedExercise(output);
    for (int n : clicks.mid(0, clicks.size() - 1))
        m_turn->click(n);
    const int playsBefore = output.plays;
    // The panel's width and the arrowhead's place both follow the highest number, so together they
    // show whether a new one was taken.
    const auto line = [form] { return QList<int>{form->Panel1->width(), form->Image3->x()}; };
    const QList<int> lineBefore = line();

    bool flooded = false;
    QStringList exerciseMeanwhile;
    QList<int> lineMeanwhile;
    // Once is enough, and the walk has several waits. The flag is set before the flood, so a wait
    // caused by the flood itself cannot start another.
    const auto floodOnce = [&] {
        if (!flooded) {
            flooded = true;
            flood(*m_turn, what);
            // Read on the spot: when the turn is over, a new exercise may stand in these boxes.
            exerciseMeanwhile = {form->Edit1->text(), form->Edit4->text()};
            lineMeanwhile = line();
        }
    };
    if (when == u"cue")
        output.whilePlaying = floodOnce;
    m_turn->clock.onWait = [&] {
        if ((when == u"walk" && m_turn->clock.waits.last().milliseconds == 250)
            || (when == u"pause" && m_turn->clock.waits.last().milliseconds == 1000))
            floodOnce();
    };
    ErrorBoxWatcher errors;
    m_turn->click(clicks.last());
    // Both hooks refer to locals of this test, and the fresh click below must run undisturbed, so
    // they are taken out first.
    output.whilePlaying = nullptr;
    m_turn->clock.onWait = nullptr;

    // Without this, a row whose moment never came would pass with nothing tried.
    QVERIFY(flooded);
    // The turn went on with its own exercise, on its own line.
    QCOMPARE(exerciseMeanwhile, (QStringList{QStringLiteral("4"), QStringLiteral("3")}));
    QCOMPARE(lineMeanwhile, lineBefore);
    QCOMPARE(output.plays - playsBefore, 1); // the turn's own cue, and no other
    QCOMPARE(form->Edit2->text(), right);
    QCOMPARE(form->Edit3->text(), wrong);
    QVERIFY(!m_turn->inPhaseTwo());
    QVERIFY(form->RadioButton1->isChecked());
    QCOMPARE(form->Edit5->text(), QStringLiteral("20"));
    QCOMPARE(line(), lineBefore);
    QVERIFY(errors.boxes().isEmpty());

    // The exercise in view answers a fresh click at once.
    m_turn->click(parseInteger(form->Edit1->text()));
    QVERIFY(m_turn->inPhaseTwo());
}

// The start, the steps and the two counters are the game's state: an assistive tool may read
// them but never change them, at any time. The highest number takes its edits as typing does.
void TurnFlow::assistiveToolChangesNoReadOnlyBox_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("when");
    QTest::addColumn<QString>("text");

    // The exercise is forward 4 + 3, with 3 right and 2 wrong answers so far.
    const QList<std::pair<const char *, const char *>> boxes{
        {"Edit1", "4"}, {"Edit4", "3"}, {"Edit2", "3"}, {"Edit3", "2"}};
    // Four boxes by four ways while idle, and one edit during the walk for each box, all expecting
    // the text unchanged.
    for (const auto &[box, text] : boxes) {
        for (const char *way : {"value", "contents", "insertion", "deletion"})
            QTest::addRow("%s, %s", box, way) << box << way << "idle" << text;
        QTest::addRow("%s, contents during the walk", box) << box << "contents"
                                                           << "walk" << text;
    }
    // Edit5 starts at 20 and does take the edits: insertion appends an x, and deletion removes the
    // 2.
    const QList<std::pair<const char *, const char *>> typed{
        {"value", "5"}, {"contents", "6"}, {"insertion", "20x"}, {"deletion", "0"}};
    for (const auto &[way, text] : typed)
        QTest::addRow("Edit5, %s", way) << "Edit5" << way << "idle" << text;
}

void TurnFlow::assistiveToolChangesNoReadOnlyBox()
{
    QFETCH(QString, box);
    QFETCH(QString, way);
    QFETCH(QString, when);
    QFETCH(QString, text);

    SilentOutput output;
    TForm1 *form = countedExercise(output);
    auto *edited = form->findChild<QLineEdit *>(box);
    QVERIFY(edited);

    // Null until the edit has been made, which keeps the later waits of the walk from repeating
    // it.
    QString meanwhile;
    const auto edit = [&] {
        assistiveEdit(edited, way);
        // Taken at once, because the end of the turn replaces the exercise and raises a counter.
        meanwhile = edited->text();
    };
    if (when == u"walk") {
        // 4 is the start, so the hook first acts in the walk that 7 sets off.
        m_turn->click(4);
        m_turn->clock.onWait = [&] {
            if (meanwhile.isNull())
                edit();
        };
        m_turn->click(7);
        QCOMPARE(form->Edit2->text(), QStringLiteral("4")); // the turn counted from 3
        QCOMPARE(form->Edit3->text(), QStringLiteral("2"));
    } else {
        edit();
    }
    QCOMPARE(meanwhile, text);
}

// A close request during the walk leaves the window open; the turn goes on to its end, counts
// its point once, and then the window closes. C typed into the highest-number box is no request.
void TurnFlow::closeRequestedDuringTheWalkWaitsForTheTurn_data()
{
    // The column closes says whether the window is gone once the turn has ended; with noQuit,
    // Chiudi and C no longer close it, while the frame's close box still does.
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("noQuit");
    QTest::addColumn<bool>("closes");

    QTest::newRow("the frame's close box") << "close" << false << true;
    QTest::newRow("Chiudi clicked") << "Chiudi" << false << true;
    QTest::newRow("C on a number") << "C" << false << true;
    QTest::newRow("Alt+C") << "Alt+C" << false << true;
    QTest::newRow("C typed into the highest number") << "C in Edit5" << false << false;
    // Kept open for a lesson: only the window's own close is noted.
    QTest::newRow("no quit: the frame's close box") << "close" << true << true;
    QTest::newRow("no quit: Chiudi clicked") << "Chiudi" << true << false;
    QTest::newRow("no quit: C on a number") << "C" << true << false;
    QTest::newRow("no quit: Alt+C") << "Alt+C" << true << false;
}

void TurnFlow::closeRequestedDuringTheWalkWaitsForTheTurn()
{
    QFETCH(QString, how);
    QFETCH(bool, noQuit);
    QFETCH(bool, closes);

    if (noQuit) {
        m_turn.reset(); // its clock goes before the next one's is put in place
        gradola::LaunchOptions options;
        options.noQuit = true;
        m_turn = std::make_unique<TurnFixture>(options);
    }
    TForm1 *form = m_turn->form.get();
    m_turn->setExercise(false, 1, 2);
    m_turn->click(1);
    // The plain C goes to the widget with the focus, so the focus decides whether it is typed text
    // or a shortcut.
    if (how == u"C in Edit5")
        form->Edit5->setFocus();
    else
        m_turn->button(1)->setFocus();
    // Acts in the first wait alone, on the first stop of the walk, so the request is made once;
    // the right start before it caused no wait.
    m_turn->clock.onWait = [&] {
        if (m_turn->clock.waits.size() != 1)
            return;
        // close() returns false when the window refuses, which is how a request during the turn
        // must end.
        if (how == u"close")
            QVERIFY(!form->close());
        else if (how == u"Chiudi")
            QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
        else if (how == u"Alt+C")
            QTest::keyClick(m_turn->button(1), Qt::Key_C, Qt::AltModifier);
        else
            QTest::keyClick(form->focusWidget(), Qt::Key_C);
        QVERIFY(form->isVisible());
    };
    // The cue and all three stops, 1, 2 and 3, show that the request did not cut the turn short.
    QCOMPARE(m_turn->click(3), QStringLiteral("bene.wav"));
    QCOMPARE(m_turn->clock.walk(), slotLefts({1, 2, 3}));
    QCOMPARE(form->Edit2->text(), QStringLiteral("1"));
    // A C typed during the walk is dropped, so the box keeps its 20 in that row too.
    QCOMPARE(form->Edit5->text(), QStringLiteral("20"));
    QCOMPARE(form->isVisible(), !closes);
}

// The turn is over and counted, but no next exercise can be drawn: the child plays the same one
// again, from phase 1.
void TurnFlow::highestNumberThatIsNoNumberLeavesTheExerciseJustPlayed()
{
    m_turn->setExercise(false, 2, 3);
    m_turn->click(2);
    {
        // With its signals blocked the box is emptied without the typing handler, so the empty
        // text is first met when the turn looks for its next exercise.
        const QSignalBlocker quiet(m_turn->form->Edit5);
        m_turn->form->Edit5->clear();
    }
    ErrorBoxWatcher errors;
    QCOMPARE(m_turn->click(5), QStringLiteral("bene.wav"));

    QCOMPARE(errors.texts(), QStringList{QStringLiteral("'' is not a valid integer value.")});
    // The point came before the failed draw, and the turtle is put away all the same, so the turn
    // itself is complete.
    QCOMPARE(m_turn->form->Edit2->text(), QStringLiteral("1"));
    QVERIFY(!m_turn->inPhaseTwo());
    QVERIFY(m_turn->form->Image7->isHidden());
    QCOMPARE(m_turn->form->Edit1->text(), QStringLiteral("2"));
    QCOMPARE(m_turn->form->Edit4->text(), QStringLiteral("3"));
}

// A highest number outside 0..20 when the turn began is corrected by the turn itself: the box
// and the line show 20 after it, as for the next exercise it drew.
void TurnFlow::highestNumberOutsideTheLineIsWrittenBackByTheTurn()
{
    TForm1 *form = m_turn->form.get();
    m_turn->setExercise(false, 2, 3);
    m_turn->click(2);
    {
        // Typing 25 would be written back at once; blocked signals leave it for the turn to find.
        const QSignalBlocker quiet(form->Edit5);
        form->Edit5->setText(QStringLiteral("25"));
    }
    QCOMPARE(m_turn->click(5), QStringLiteral("bene.wav"));

    QCOMPARE(form->Edit5->text(), QStringLiteral("20"));
    QCOMPARE(form->Panel1->width(), linePanelWidth(20));
    QCOMPARE(form->Image3->x(), arrowheadLeft(20));
}

QTEST_MAIN(TurnFlow)
#include "tst_turn.moc"
