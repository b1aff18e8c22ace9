/*
 * Drives a real window by key events and checks where the focus lands, what the counters read and
 * whether the window stays open. Before a test or data row, init makes a fresh active window, and
 * cleanup destroys it; tests of the lesson mode swap it for one made with noQuit. Key events go
 * straight to a given widget, so a test sets the focus itself where the outcome depends on it. The
 * last test drops the fixture's window and lets runGame make its own.
 */
#include "formfixture.h"

#include <QSignalSpy>
#include <QTest>

// The window is played with the keyboard alone: focus, Tab, arrows, Enter and Space, the close
// key and Esc.
class Keyboard : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup() { m_form.reset(); }

    void focusStartsOnZero();
    void tabVisitsTheTabStopsInOrder_data();
    void tabVisitsTheTabStopsInOrder();
    void arrowsMoveAmongSiblings_data();
    void arrowsMoveAmongSiblings();
    void enterAndSpaceClickTheFocusedButton_data();
    void enterAndSpaceClickTheFocusedButton();
    void enterOnModeButtonDoesNothing();
    void closeKey_data();
    void closeKey();
    void escapeResetsCounters_data();
    void escapeResetsCounters();
    void chiudiIsShownDisabledForALesson();
    void closeKeyAsTheWindowAppearsEndsTheGame();

private:
    // The window again, as --no-quit makes it.
    void keepOpenForALesson()
    {
        // The window made by init goes first, so that two are not open at once, competing for
        // activation and the focus.
        m_form.reset();
        gradola::LaunchOptions options;
        options.noQuit = true;
        m_form = createForm(options);
        m_form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    }

    // Gives null for a name that no child widget bears, and the callers use the result directly:
    // the rows must hold existing object names.
    QWidget *widget(const QString &name) const { return m_form->findChild<QWidget *>(name); }
    // Empty when nothing has the focus, so that a comparison fails with a readable text and not on
    // a null pointer.
    QString focusName() const
    {
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    }

    std::unique_ptr<TForm1> m_form;
};

void Keyboard::init()
{
    m_form = createForm();
    m_form->activateWindow();
    // Focus belongs to the active window: without this wait, focusWidget could still be null when
    // the first key is sent.
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
}

void Keyboard::focusStartsOnZero() { QCOMPARE(focusName(), QStringLiteral("Button1")); }

void Keyboard::tabVisitsTheTabStopsInOrder_data()
{
    QTest::addColumn<bool>("backward");
    QTest::addColumn<bool>("noQuit");
    QTest::addColumn<QStringList>("stops");
    // The numbers 0 to 20 sit on Button1 to Button21, so a button's index is its number plus one.
    QStringList numbers;
    for (int i = 1; i <= 21; ++i)
        numbers << QStringLiteral("Button%1").arg(i);
    // The first stop is where the focus starts and the last is the same button again, which proves
    // that the walk closes: 21 numbers and 5 more stops take 25 presses of Tab. Of the two mode
    // buttons, the checked one is a stop and the other is passed by.
    QTest::newRow("forward mode") << false << false
                                  << numbers
                                         + QStringList{"BitBtn2", "BitBtn1", "RadioButton1",
                                                       "Edit5", "Button1"};
    QTest::newRow("backward mode: the checked mode button")
        << true << false
        << numbers + QStringList{"BitBtn2", "BitBtn1", "RadioButton2", "Edit5", "Button1"};
    QTest::newRow("kept open for a lesson: Chiudi passed by")
        << false << true << numbers + QStringList{"BitBtn2", "RadioButton1", "Edit5", "Button1"};
}

void Keyboard::tabVisitsTheTabStopsInOrder()
{
    QFETCH(bool, backward);
    QFETCH(bool, noQuit);
    QFETCH(QStringList, stops);
    if (noQuit)
        keepOpenForALesson();
    // Has to come after the window may have been replaced, or the mode would be set on the one
    // thrown away.
    if (backward)
        m_form->RadioButton2->setChecked(true);
    m_form->Button1->setFocus();

    QStringList visited{focusName()};
    for (int i = 1; i < stops.size(); ++i) {
        // The receiver is looked up anew for each press, since the previous press moved the focus.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << focusName();
    }
    QCOMPARE(visited, stops);

    // Shift+Tab walks the same stops the other way.
    QStringList back{focusName()};
    // The way back starts on the Button1 where the forward walk ended, which is also the first
    // entry of the reversed list.
    for (int i = 1; i < stops.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        back << focusName();
    }
    std::reverse(stops.begin(), stops.end());
    QCOMPARE(back, stops);
}

void Keyboard::arrowsMoveAmongSiblings_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("to");

    QTest::newRow("right to the next number") << "Button1" << int(Qt::Key_Right) << "Button2";
    QTest::newRow("down to the next number") << "Button5" << int(Qt::Key_Down) << "Button6";
    QTest::newRow("left to the previous number") << "Button5" << int(Qt::Key_Left) << "Button4";
    QTest::newRow("up to the previous number") << "Button5" << int(Qt::Key_Up) << "Button4";
    QTest::newRow("right from 20 wraps to 0") << "Button21" << int(Qt::Key_Right) << "Button1";
    QTest::newRow("left from 0 wraps to 20") << "Button1" << int(Qt::Key_Left) << "Button21";
    QTest::newRow("down to the other mode")
        << "RadioButton1" << int(Qt::Key_Down) << "RadioButton2";
    // With two buttons in the group, stepping back from the first lands on the second, just as
    // stepping forward does.
    QTest::newRow("up wraps to the other mode")
        << "RadioButton1" << int(Qt::Key_Up) << "RadioButton2";
    // The arrows don't cross to BitBtn1, though Tab goes there next.
    QTest::newRow("a lone button keeps the focus") << "BitBtn2" << int(Qt::Key_Right) << "BitBtn2";
}

void Keyboard::arrowsMoveAmongSiblings()
{
    QFETCH(QString, from);
    QFETCH(int, key);
    QFETCH(QString, to);
    widget(from)->setFocus();
    QTest::keyClick(widget(from), Qt::Key(key));
    QCOMPARE(focusName(), to);
    // The cast gives null for the number buttons and BitBtn2, so the check applies to the mode
    // rows.
    if (auto *radio = qobject_cast<QRadioButton *>(widget(to)))
        QVERIFY(radio->isChecked()); // a mode button reached by the arrows is selected
}

void Keyboard::enterAndSpaceClickTheFocusedButton_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    QTest::newRow("Space") << int(Qt::Key_Space);
}

void Keyboard::enterAndSpaceClickTheFocusedButton()
{
    QFETCH(int, key);
    // Counts other than 0 make the reset visible; BitBtn2 is the button that clears them.
    m_form->Edit2->setText(QStringLiteral("3"));
    m_form->Edit3->setText(QStringLiteral("4"));
    m_form->BitBtn2->setFocus();
    // Keypad Enter carries the keypad modifier, as it does from a real keyboard.
    QTest::keyClick(m_form->BitBtn2, Qt::Key(key),
                    key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    QCOMPARE(m_form->Edit2->text(), QStringLiteral("0"));
    QCOMPARE(m_form->Edit3->text(), QStringLiteral("0"));
}

void Keyboard::enterOnModeButtonDoesNothing()
{
    m_form->RadioButton1->setFocus();
    // The spies start after the focus is set, so they record the effects of the key alone.
    QSignalSpy toggles(m_form->RadioButton1, &QRadioButton::toggled);
    QSignalSpy clicks(m_form->RadioButton1, &QRadioButton::clicked);
    QTest::keyClick(m_form->RadioButton1, Qt::Key_Return);
    QVERIFY(m_form->RadioButton1->isChecked());
    QCOMPARE(toggles.count() + clicks.count(), 0);
    QVERIFY(m_form->isVisible());
}

void Keyboard::closeKey_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("noQuit");

    QTest::newRow("C on a number")
        << "Button1" << int(Qt::Key_C) << int(Qt::NoModifier) << true << false;
    QTest::newRow("shifted C on a number")
        << "Button8" << int(Qt::Key_C) << int(Qt::ShiftModifier) << true << false;
    QTest::newRow("C on Azzera") << "BitBtn2" << int(Qt::Key_C) << int(Qt::NoModifier) << true
                                 << false;
    QTest::newRow("C on a mode button")
        << "RadioButton1" << int(Qt::Key_C) << int(Qt::NoModifier) << true << false;
    QTest::newRow("C in the highest-number box types")
        << "Edit5" << int(Qt::Key_C) << int(Qt::NoModifier) << false << false;
    // With Alt the letter is an access key and not text, even while an edit box has the focus.
    QTest::newRow("Alt+C in the highest-number box")
        << "Edit5" << int(Qt::Key_C) << int(Qt::AltModifier) << true << false;
    QTest::newRow("Alt+C on a number")
        << "Button3" << int(Qt::Key_C) << int(Qt::AltModifier) << true << false;
    QTest::newRow("Ctrl+C on a number")
        << "Button1" << int(Qt::Key_C) << int(Qt::ControlModifier) << false << false;
    QTest::newRow("another letter")
        << "Button1" << int(Qt::Key_X) << int(Qt::NoModifier) << false << false;

    // Kept open for a lesson, only the window's own close closes it.
    QTest::newRow("no quit: C on a number")
        << "Button1" << int(Qt::Key_C) << int(Qt::NoModifier) << false << true;
    QTest::newRow("no quit: Alt+C on a number")
        << "Button3" << int(Qt::Key_C) << int(Qt::AltModifier) << false << true;
    QTest::newRow("no quit: Alt+C in the highest-number box")
        << "Edit5" << int(Qt::Key_C) << int(Qt::AltModifier) << false << true;
    QTest::newRow("no quit: C still types into the highest-number box")
        << "Edit5" << int(Qt::Key_C) << int(Qt::NoModifier) << false << true;
    // The button itself works in this mode: its click clears the 3 that the test puts in Edit2,
    // while the window stays.
    QTest::newRow("no quit: Space on Azzera still resets")
        << "BitBtn2" << int(Qt::Key_Space) << int(Qt::NoModifier) << false << true;
}

void Keyboard::closeKey()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, closes);
    QFETCH(bool, noQuit);
    if (noQuit)
        keepOpenForALesson();
    m_form->Edit2->setText(QStringLiteral("3"));
    widget(focus)->setFocus();
    QTest::keyClick(widget(focus), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // An access key presses the button visibly before it clicks, a tenth of a second later.
    if (closes)
        QTRY_VERIFY(!m_form->isVisible());
    else
        QVERIFY(!QTest::qWaitFor([&] { return !m_form->isVisible(); }, 300));
    // The box starts at 20: a plain c is added behind it and gives 20c, while Alt+C on a window
    // kept open leaves it at 20.
    if (focus == QLatin1String("Edit5") && !closes)
        QCOMPARE(m_form->Edit5->text(),
                 modifiers == Qt::NoModifier ? QStringLiteral("20c") : QStringLiteral("20"));
    if (key == Qt::Key_Space) // the key did reach the window
        QCOMPARE(m_form->Edit2->text(), QStringLiteral("0"));
}

void Keyboard::escapeResetsCounters_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("resets");

    QTest::newRow("on a number") << "Button1" << int(Qt::NoModifier) << true;
    QTest::newRow("in the highest-number box") << "Edit5" << int(Qt::NoModifier) << true;
    QTest::newRow("on a mode button") << "RadioButton1" << int(Qt::NoModifier) << true;
    QTest::newRow("with Shift") << "Button1" << int(Qt::ShiftModifier) << false;
    QTest::newRow("with Ctrl") << "Button1" << int(Qt::ControlModifier) << false;
}

void Keyboard::escapeResetsCounters()
{
    QFETCH(QString, focus);
    QFETCH(int, modifiers);
    QFETCH(bool, resets);
    m_form->Edit2->setText(QStringLiteral("3"));
    m_form->Edit3->setText(QStringLiteral("4"));
    // The start number is drawn when the window is made, so it is read here and not assumed.
    const QString start = m_form->Edit1->text();
    widget(focus)->setFocus();
    QTest::keyClick(widget(focus), Qt::Key_Escape, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(m_form->Edit2->text(), resets ? QStringLiteral("0") : QStringLiteral("3"));
    QCOMPARE(m_form->Edit3->text(), resets ? QStringLiteral("0") : QStringLiteral("4"));
    QCOMPARE(m_form->Edit1->text(), start); // the exercise stays
    QVERIFY(m_form->isVisible());
}

// --no-quit: "Chiudi" stays in its place, disabled, so a click on it does nothing either.
void Keyboard::chiudiIsShownDisabledForALesson()
{
    keepOpenForALesson();
    QVERIFY(m_form->BitBtn1->isVisible());
    QVERIFY(!m_form->BitBtn1->isEnabled());
    QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton);
    // qWaitFor gives false when its time runs out, so this passes if the window is still visible
    // after 300 ms, which leaves time for a click that takes effect late.
    QVERIFY(!QTest::qWaitFor([&] { return !m_form->isVisible(); }, 300));
    // The window's own close (the title bar's, Alt+F4) still closes it.
    QVERIFY(m_form->close());
    QVERIFY(!m_form->isVisible());
}

// C pressed the moment the window appears is handled while the window is still being made, before
// the game's event loop runs: the game ends there instead of going on without a window.
void Keyboard::closeKeyAsTheWindowAppearsEndsTheGame()
{
    // runGame makes a window itself, so the one from init has to go first.
    m_form.reset();
    bool pressed = false;
    // A zero timer runs at the first handling of messages, inside the window's creation.
    QTimer::singleShot(0, [&] {
        // The timer fires once: if no window is visible by then, pressed stays false and the test
        // fails below.
        if (Form1 && Form1->isVisible()) {
            QTest::keyClick(Form1->Button1, Qt::Key_C);
            pressed = true;
        }
    });
    // A limit for a game that goes on: after 3 seconds it quits the event loop, so that the test
    // fails instead of hanging. Quitting ends the loop with code 0 as well, so the return value
    // can't tell the two endings apart; whether this single-shot timer is still active can.
    QTimer stillPlaying;
    stillPlaying.setSingleShot(true);
    connect(&stillPlaying, &QTimer::timeout, qApp, &QCoreApplication::quit);
    stillPlaying.start(3000);
    QCOMPARE(runGame({}), 0);
    QVERIFY(pressed);
    QVERIFY2(stillPlaying.isActive(), "the game went on after its window had closed");
}

QTEST_MAIN(Keyboard)
#include "tst_keyboard.moc"
