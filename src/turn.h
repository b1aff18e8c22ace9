#pragma once

// A turn: one number click, from the click to the end of its error box, if any. While it runs it
// blocks the GUI thread for its cues and pauses, and between the turtle's hops it processes
// pending messages so that the window repaints. Clicks and keys made meanwhile are dropped: had
// they waited in the queue, they would be judged after the turn against the next exercise, one
// the child never saw. A request to close is kept instead, and carried out when the turn ends.

#include "turnclock.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

class QAbstractButton;
class QKeyEvent;
class QLineEdit;
class QMouseEvent;
class QWidget;
class TMediaPlayer;

class Turn : public QObject {
public:
    // The turn of `window` (its parent), whose "Chiudi" is `closeButton` and whose only control
    // that takes characters is `typingBox` (the highest number); `player` plays its cues, and
    // waits for them by the turn's clock.
    Turn(QWidget *window, QAbstractButton *closeButton, QLineEdit *typingBox, TMediaPlayer *player);

    bool running() const { return m_running; }

    // Runs `body`, which must not throw, as a turn; nothing when a turn runs already (a click that
    // reached a button without an input event, from an assistive tool). At its end the turn takes
    // in what is still on its way from the window system, and drops it too, so that none of it
    // reaches the next exercise; then a close requested meanwhile is carried out.
    void run(const std::function<void()> &body);

    // The highest number the turn runs with: the typing box's text when it began, or the turn's
    // own correction of it.
    const QString &highestNumber() const { return m_highestNumber; }
    void setHighestNumber(const QString &text) { m_highestNumber = text; }

    // Keeps a request to close the window for the turn's end (the frame's close box, Alt+F4).
    void requestClose() { m_closeRequested = true; }

    // The waits of a turn, on its clock: after each hop of the walk, and after a right answer.
    void waitAfterHop();
    void waitAfterRightAnswer();
    // Puts a clock in place for every wait of a turn, the cues' too; nullptr restores real time.
    void setClock(TurnClock *clock);

    // Handles the pending messages, then puts every pending change of the window on the screen
    // at once, before a cue or a wait that would hold it off. During a turn, the clicks and keys
    // among those messages are dropped.
    void showNow();

protected:
    // Drops the window's input while a turn runs, and notes a request to close among it.
    bool eventFilter(QObject *receiver, QEvent *event) override;

private:
    bool inWindow(QObject *receiver) const;
    bool isCloseKey(const QKeyEvent &key) const;
    bool onCloseButton(const QMouseEvent &mouse) const;

    QWidget *const m_window;
    QAbstractButton *const m_closeButton;
    QLineEdit *const m_typingBox;
    TMediaPlayer *const m_player;
    TurnClock *m_clock = &TurnClock::real();
    bool m_running = false;
    bool m_closeRequested = false;
    bool m_closePressed = false; // the mouse went down on "Chiudi" during the turn
    QString m_highestNumber;
};
