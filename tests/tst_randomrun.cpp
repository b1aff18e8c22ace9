// A long run of random clicks, keys and texts on the real window, checked after every event
// against what must always hold. The recording clock makes walks and pauses instant and the cues
// are silent (real cues last almost a second each: 20 000 events would take hours), so the run
// takes seconds. Now and then random input is also made while a turn runs, where it must be
// dropped. A close request ends a round, and the next round starts a new window.
//
// The seed is fixed; GRADOLA_SEED picks another and GRADOLA_EVENTS another number of events.
// A broken rule fails the test with the seed, the event's number and the last 20 events.

#include "turnfixture.h"

#include "core/errors.h"
#include "core/exercise.h"
#include "core/geometry.h"
#include "core/integerparse.h"

#include <QClipboard>
#include <QMessageBox>
#include <QTest>

#include <deque>
#include <optional>
#include <random>

using namespace gradola;

namespace {

constexpr unsigned defaultSeed = 20261215;
constexpr int defaultEvents = 20000;

// Answers every error box as soon as it shows, and counts the boxes open at one time.
class BoxAnswerer : public QObject {
public:
    int open = 0;
    int mostOpen = 0;
    int shown = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *box = qobject_cast<QMessageBox *>(watched);
        if (box && event->type() == QEvent::Show) {
            ++shown;
            mostOpen = std::max(mostOpen, ++open);
            QTimer::singleShot(0, box, [box] { box->button(QMessageBox::Ok)->click(); });
        } else if (box && event->type() == QEvent::Hide) {
            --open;
        }
        return false;
    }
};

// Types the text key by key; a character without a key of its own comes as its text alone.
void typeInto(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(widget, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

std::optional<std::int32_t> integerIn(const QString &text)
{
    try {
        return parseInteger(text);
    } catch (const ConversionError &) {
        return std::nullopt;
    }
}

// What the run expects of the window, from the answers it saw judged.
struct Expected {
    int right = 0;
    int wrong = 0;
    int markerAt = -1;          // where phase 2 began
    std::optional<int> lineMax; // the last valid highest number, once changed
    std::optional<std::pair<QString, QString>> frozenExercise; // while Edit5 holds no number
    std::optional<int> wrongStart; // the number of a wrong start, marked until the next click
};

class RandomRun {
public:
    RandomRun(unsigned seed)
        : m_seed(seed)
        , m_random(seed)
    {
        QCoreApplication::instance()->installEventFilter(&m_boxes);
        newRound();
    }

    // Runs `events` events; returns an empty text, or what broke.
    QString run(int events)
    {
        for (m_event = 1; m_event <= events; ++m_event) {
            if (!m_turn->form->isVisible())
                newRound();
            const Before before = snapshot();
            m_clicked.reset();
            m_resetClicked = false;
            m_validDuringEvent = false;
            randomEvent(false);
            if (!m_turn->form->isVisible())
                continue; // the round ended: a close request was carried out
            update(before);
            if (const QString broken = check(); !broken.isEmpty())
                return report(broken);
        }
        return {};
    }

    int rounds() const { return m_rounds; }
    int boxes() const { return m_boxes.shown; }

private:
    struct Before {
        bool phaseTwo;
        QString start;
        QString steps;
        bool forward;
    };

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }
    bool chance(double p) { return std::bernoulli_distribution(p)(m_random); }

    TForm1 &form() { return *m_turn->form; }

    void newRound()
    {
        m_turn.reset();
        m_turn = std::make_unique<TurnFixture>();
        ++m_rounds;
        m_expected = {};
        TForm1 &f = form();
        m_lastExercise = {f.Edit1->text(), f.Edit4->text()};
        f.MediaPlayer1->setOutput(&m_output);
        f.activateWindow();
        if (!QTest::qWaitForWindowActive(&f))
            qWarning("the window did not become active: shortcuts may not work");
        for (int n = 0; n <= 20; ++n)
            QObject::connect(m_turn->button(n), &QPushButton::clicked, &f,
                             [this, n] { noteClick(n); });
        QObject::connect(f.BitBtn2, &QPushButton::clicked, &f, [this] { noteClick(-1); });
        // Every change of the highest number, once its handlers have run.
        QObject::connect(f.Edit5, &QLineEdit::textChanged, &f, [this](const QString &text) {
            if (m_injecting) {
                m_leaked = true;
            } else if (const auto max = integerIn(text)) {
                m_expected.lineMax = clampHighestNumber(*max);
                m_exerciseAtValid = {form().Edit1->text(), form().Edit4->text()};
                m_validDuringEvent = true;
            }
        });
        // Random input while a turn runs, which the window must drop.
        const auto duringTurn = [this] {
            if (!m_injecting && chance(0.3)) {
                m_injecting = true;
                randomEvent(true);
                m_injecting = false;
            }
        };
        m_turn->clock.onWait = duringTurn;
        m_output.whilePlaying = duringTurn;
    }

    void noteClick(int n)
    {
        if (m_injecting) {
            m_leaked = true; // input during a turn reached a control
            return;
        }
        if (n < 0)
            m_resetClicked = true;
        else
            m_clicked = n;
    }

    void note(const QString &event)
    {
        m_recent.push_back(
            QStringLiteral("%1%2: %3")
                .arg(m_injecting ? QStringLiteral("  during the turn of ") : QString())
                .arg(m_event)
                .arg(event));
        if (m_recent.size() > 20)
            m_recent.pop_front();
    }

    QString randomText()
    {
        static const QString pool = QStringLiteral("0123456789+-$xX abc\u0663\uFF15");
        switch (pick(8)) {
        case 0:
            return {};
        case 1:
            return QString::number(pick(61) - 30);
        case 2: {
            static const char *const odd[] = {" 7",  "7 ",         "+5",          "- 3",
                                              "-",   "$",          "$A",          "0x14",
                                              "x",   "$FFFFFFFF",  "0X1f",        "00019",
                                              "\t4", "2147483648", "-2147483648", "$100000000"};
            return QString::fromUtf8(odd[pick(int(std::size(odd)))]);
        }
        case 3:
            return QString(pick(20000) + 1, u'9');
        default: {
            QString text;
            for (int i = pick(9); i > 0; --i)
                text += pool.at(pick(int(pool.size())));
            return text;
        }
        }
    }

    QWidget *focused()
    {
        QWidget *focus = form().focusWidget();
        return focus ? focus : &form();
    }

    // One random event: a click, a key, or a text typed or pasted into the highest number.
    void randomEvent(bool duringTurn)
    {
        TForm1 &f = form();
        const int kind = pick(100);
        if (kind < 40) {
            // A number; often the one the exercise asks for.
            int n = pick(21);
            if (chance(0.3)) {
                const auto start = integerIn(f.Edit1->text());
                const auto steps = integerIn(f.Edit4->text());
                if (start && steps)
                    n = f.Edit4->isHidden()
                            ? *start
                            : *start + (f.RadioButton1->isChecked() ? *steps : -*steps);
                n = std::clamp(n, 0, 20);
            }
            note(QStringLiteral("click %1").arg(n));
            QTest::mouseClick(m_turn->button(n), Qt::LeftButton);
        } else if (kind < 65) {
            static const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
                {Qt::Key_Tab, Qt::NoModifier},    {Qt::Key_Tab, Qt::ShiftModifier},
                {Qt::Key_Left, Qt::NoModifier},   {Qt::Key_Right, Qt::NoModifier},
                {Qt::Key_Up, Qt::NoModifier},     {Qt::Key_Down, Qt::NoModifier},
                {Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Space, Qt::NoModifier},
                {Qt::Key_Escape, Qt::NoModifier}, {Qt::Key_Backspace, Qt::NoModifier}};
            QWidget *target = focused();
            if (chance(0.06)) {
                const bool alt = chance(0.5);
                note(QStringLiteral("%1 on %2").arg(alt ? "Alt+C" : "C", target->objectName()));
                QTest::keyClick(target, Qt::Key_C, alt ? Qt::AltModifier : Qt::NoModifier);
            } else {
                const auto &[key, modifiers] = keys[pick(int(std::size(keys)))];
                note(QStringLiteral("key %1 on %2")
                         .arg(QKeySequence(int(key) | int(modifiers)).toString(),
                              target->objectName()));
                QTest::keyClick(target, key, modifiers);
            }
        } else if (kind < 73) {
            const bool backward = chance(0.5);
            note(backward ? QStringLiteral("click INDIETRO") : QStringLiteral("click AVANTI"));
            QTest::mouseClick(backward ? f.RadioButton2 : f.RadioButton1, Qt::LeftButton);
        } else if (kind < 77) {
            note(QStringLiteral("click Azzera"));
            QTest::mouseClick(f.BitBtn2, Qt::LeftButton);
        } else if (kind < 97) {
            const QString text = randomText();
            const bool replace = chance(0.5);
            const QString shown =
                text.size() > 12 ? QStringLiteral("%1 x '%2'").arg(text.size()).arg(text.left(1))
                                 : text;
            if (text.size() > 12 || chance(0.3)) {
                note(QStringLiteral("paste '%1'%2").arg(shown, replace ? " over all" : ""));
                QApplication::clipboard()->setText(text);
                if (replace && !duringTurn)
                    f.Edit5->selectAll();
                QTest::keyClick(f.Edit5, Qt::Key_V, Qt::ControlModifier);
            } else {
                note(QStringLiteral("type '%1'%2").arg(shown, replace ? " over all" : ""));
                if (replace && !duringTurn)
                    f.Edit5->selectAll();
                typeInto(f.Edit5, text);
            }
        } else if (chance(0.15)) {
            note(QStringLiteral("click Chiudi"));
            QTest::mouseClick(f.BitBtn1, Qt::LeftButton);
        }
    }

    Before snapshot()
    {
        TForm1 &f = form();
        return {!f.Edit4->isHidden(), f.Edit1->text(), f.Edit4->text(),
                f.RadioButton1->isChecked()};
    }

    // Counts what the event had judged, as the window should have.
    void update(const Before &before)
    {
        if (m_resetClicked)
            m_expected.right = m_expected.wrong = 0;
        // Another exercise shown takes the words and the mark of a wrong start away; while the
        // highest number is no number, none is drawn.
        const bool modeChanged = before.forward != form().RadioButton1->isChecked();
        if (m_validDuringEvent || (modeChanged && integerIn(form().Edit5->text())))
            m_expected.wrongStart.reset();
        if (!m_clicked)
            return;
        const int n = *m_clicked;
        m_expected.wrongStart.reset();
        if (!before.phaseTwo) {
            if (QString::number(n) == before.start)
                m_expected.markerAt = n;
            else
                m_expected.wrongStart = n;
            return;
        }
        const auto start = integerIn(before.start);
        const auto steps = integerIn(before.steps);
        if (start && steps && *start + (before.forward ? *steps : -*steps) == n)
            ++m_expected.right;
        else
            ++m_expected.wrong;
    }

    QString check()
    {
        TForm1 &f = form();
        if (m_leaked)
            return QStringLiteral("input made during a turn reached a control");
        if (m_boxes.open != 0 || m_boxes.mostOpen > 1)
            return QStringLiteral("error boxes open: %1 now, %2 at once")
                .arg(m_boxes.open)
                .arg(m_boxes.mostOpen);

        // The phase agrees with what is shown.
        const bool phaseTwo = !f.Edit4->isHidden();
        for (QWidget *shown : {static_cast<QWidget *>(f.Label4), static_cast<QWidget *>(f.Image5),
                               static_cast<QWidget *>(f.Image7)})
            if (shown->isHidden() == phaseTwo)
                return QStringLiteral("%1 is %2 in phase %3")
                    .arg(shown->objectName(), phaseTwo ? "hidden" : "shown")
                    .arg(phaseTwo ? 2 : 1);
        for (QWidget *hidden : {static_cast<QWidget *>(f.Image6), static_cast<QWidget *>(f.Image1),
                                static_cast<QWidget *>(f.Image2)})
            if (!hidden->isHidden())
                return QStringLiteral("%1 is shown after the turn").arg(hidden->objectName());
        if (f.Label4->text() != (f.RadioButton1->isChecked() ? u"AVANTI" : u"INDIETRO"))
            return QStringLiteral("the direction reads %1").arg(f.Label4->text());
        if (phaseTwo
            && (f.Image5->pos() != QPoint(slotLeft(m_expected.markerAt), 240)
                || f.Image7->pos() != QPoint(slotLeft(m_expected.markerAt), 168)))
            return QStringLiteral("the marker stands at %1 and the turtle at %2, the start was %3")
                .arg(f.Image5->x())
                .arg(f.Image7->x())
                .arg(m_expected.markerAt);

        // Words stand in the bubble after a wrong start alone, with the mark on its number.
        const QString words = m_expected.wrongStart ? QStringLiteral("Riprova!") : QString();
        if (f.Caption1->isVisible() != bool(m_expected.wrongStart) || f.Caption1->text() != words)
            return QStringLiteral("the bubble %1 '%2', the last wrong start still marked is %3")
                .arg(f.Caption1->isVisible() ? "shows" : "hides", f.Caption1->text())
                .arg(m_expected.wrongStart.value_or(-1));
        if (f.Mark1->isVisible() != bool(m_expected.wrongStart)
            || (m_expected.wrongStart
                && !f.Mark1->geometry().contains(
                    m_turn->button(*m_expected.wrongStart)->geometry())))
            return QStringLiteral("the mark is %1 at %2, the last wrong start still marked is %3")
                .arg(f.Mark1->isVisible() ? "shown" : "hidden")
                .arg(f.Mark1->x())
                .arg(m_expected.wrongStart.value_or(-1));

        // The counters hold the answers judged since the last reset.
        if (f.Edit2->text() != QString::number(m_expected.right)
            || f.Edit3->text() != QString::number(m_expected.wrong))
            return QStringLiteral("the counters read %1 and %2, the answers were %3 and %4")
                .arg(f.Edit2->text(), f.Edit3->text())
                .arg(m_expected.right)
                .arg(m_expected.wrong);

        // The exercise fits the mode and the highest number; while the highest number is no
        // number, the exercise stays as the last valid one left it.
        const std::pair exercise{f.Edit1->text(), f.Edit4->text()};
        if (const auto max = integerIn(f.Edit5->text())) {
            if (*max != clampHighestNumber(*max))
                return QStringLiteral("the highest number reads %1").arg(f.Edit5->text());
            const auto start = integerIn(exercise.first);
            const auto steps = integerIn(exercise.second);
            const bool forward = f.RadioButton1->isChecked();
            const bool admissible =
                start && steps && *steps >= 0
                && (*max == 0 ? *start == 0 && *steps == 0
                              : *start >= 0 && *start <= *max - 1
                                    && (forward ? *start + *steps <= *max : *steps <= *start));
            if (!admissible)
                return QStringLiteral("the exercise %1, %2 steps %3 does not fit the line 0 to %4")
                    .arg(exercise.first, exercise.second, forward ? "forward" : "backward")
                    .arg(*max);
        } else {
            const auto &stays = m_validDuringEvent ? m_exerciseAtValid : m_lastExercise;
            if (exercise != stays)
                return QStringLiteral("the exercise changed from %1, %2 to %3, %4 while the "
                                      "highest number reads '%5'")
                    .arg(stays.first, stays.second, exercise.first, exercise.second,
                         f.Edit5->text().left(20));
        }
        m_lastExercise = exercise;

        // The line follows the last valid highest number.
        const int width = m_expected.lineMax ? linePanelWidth(*m_expected.lineMax) : 681;
        const int arrowhead = m_expected.lineMax ? arrowheadLeft(*m_expected.lineMax) : 689;
        if (f.Panel1->width() != width || f.Image3->x() != arrowhead)
            return QStringLiteral("the line is %1 wide with its arrowhead at %2, not %3 and %4")
                .arg(f.Panel1->width())
                .arg(f.Image3->x())
                .arg(width)
                .arg(arrowhead);
        return {};
    }

    QString report(const QString &broken)
    {
        QString text = QStringLiteral("%1\nseed %2 (GRADOLA_SEED=%2), event %3; the last events:\n")
                           .arg(broken)
                           .arg(m_seed)
                           .arg(m_event);
        for (const QString &event : m_recent)
            text += QStringLiteral("  %1\n").arg(event);
        return text;
    }

    unsigned m_seed;
    std::mt19937 m_random;
    std::unique_ptr<TurnFixture> m_turn;
    SilentOutput m_output;
    BoxAnswerer m_boxes;
    Expected m_expected;
    std::pair<QString, QString> m_lastExercise;    // after the last event
    std::pair<QString, QString> m_exerciseAtValid; // after the last valid change this event
    bool m_validDuringEvent = false;
    std::optional<int> m_clicked;
    bool m_resetClicked = false;
    bool m_injecting = false;
    bool m_leaked = false;
    int m_event = 0;
    int m_rounds = 0;
    std::deque<QString> m_recent;
};

} // namespace

class RandomInput : public QObject {
    Q_OBJECT

private slots:
    void everyRuleHoldsAfterEveryEvent();
};

void RandomInput::everyRuleHoldsAfterEveryEvent()
{
    const unsigned seed = qEnvironmentVariableIsSet("GRADOLA_SEED")
                              ? unsigned(qEnvironmentVariableIntValue("GRADOLA_SEED"))
                              : defaultSeed;
    const int events = qEnvironmentVariableIsSet("GRADOLA_EVENTS")
                           ? qEnvironmentVariableIntValue("GRADOLA_EVENTS")
                           : defaultEvents;
    RandomRun run(seed);
    const QString broken = run.run(events);
    QVERIFY2(broken.isEmpty(), qPrintable(broken));
    qInfo("%d events in %d rounds from seed %u; %d error boxes answered", events, run.rounds(),
          seed, run.boxes());
}

QTEST_MAIN(RandomInput)
#include "tst_randomrun.moc"
