#include "turn.h"

#include "audio/TMediaPlayer.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>
#include <QWidget>
#include <QWindow>

namespace {

constexpr std::chrono::milliseconds hopWait(250);
constexpr std::chrono::milliseconds rightAnswerPause(1000);

// A click, key, touch or drop that the window would act on: it is dropped while a turn runs. A
// pointer that only moves over the window asks nothing of it.
bool isUserInput(const QEvent &event)
{
    switch (event.type()) {
    case QEvent::MouseMove:
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
    case QEvent::HoverLeave:
    case QEvent::Enter:
        return false;
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return event.isInputEvent();
    }
}

} // namespace

Turn::Turn(QWidget *window, QAbstractButton *closeButton, QLineEdit *typingBox,
           TMediaPlayer *player)
    : QObject(window)
    , m_window(window)
    , m_closeButton(closeButton)
    , m_typingBox(typingBox)
    , m_player(player)
{
    QCoreApplication::instance()->installEventFilter(this);
}

void Turn::run(const std::function<void()> &body)
{
    if (m_running)
        return;
    m_running = true;
    m_closeRequested = m_closePressed = false;
    m_highestNumber = m_typingBox->text();
    body();
    QGuiApplication::sync(); // a round trip to the window system, then its events handled
    QCoreApplication::processEvents();
    const bool close = m_closeRequested;
    m_running = m_closeRequested = m_closePressed = false;
    m_highestNumber.clear();
    if (close)
        m_window->close();
}

void Turn::waitAfterHop() { m_clock->sleep(hopWait); }

void Turn::waitAfterRightAnswer() { m_clock->sleep(rightAnswerPause); }

void Turn::setClock(TurnClock *clock)
{
    m_clock = clock ? clock : &TurnClock::real();
    m_player->setClock(m_clock);
}

void Turn::showNow()
{
    QCoreApplication::processEvents();
    // Paint now what that pass marked as changed (a control shown or moved): Qt would otherwise
    // wait for the windowing system's next frame, and a cue or a wait that follows would hold the
    // change off the screen. QWidget::repaint() on the window is not enough: it runs before a
    // freshly shown child is marked.
    QEvent paintNow(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(m_window, &paintNow);
    // A round trip to the window system: it has drawn the change once it answers, so the change
    // is on the screen before the cue or the wait that follows begins.
    QGuiApplication::sync();
}

// Whether `receiver` belongs to the window: the window itself, one of its controls, or one of
// its shortcuts. Input for other windows, such as an error box, passes.
bool Turn::inWindow(QObject *receiver) const
{
    if (!receiver)
        return false;
    if (receiver == m_window->windowHandle())
        return true;
    if (auto *shortcut = qobject_cast<QShortcut *>(receiver))
        receiver = shortcut->parent();
    return receiver->isWidgetType() && static_cast<QWidget *>(receiver)->window() == m_window;
}

// Whether a key asks to close the window: Alt+C anywhere, a plain C where the focus takes no
// characters, and Enter or Space on "Chiudi"; none of them while "Chiudi" is disabled (--no-quit).
bool Turn::isCloseKey(const QKeyEvent &key) const
{
    if (!m_closeButton->isEnabled())
        return false;
    const QWidget *focus = m_window->focusWidget();
    if (key.modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        return false;
    if (key.key() == Qt::Key_C)
        return (key.modifiers() & Qt::AltModifier) || focus != m_typingBox;
    return focus == m_closeButton
           && (key.key() == Qt::Key_Space || key.key() == Qt::Key_Return
               || key.key() == Qt::Key_Enter);
}

// Whether the mouse is on "Chiudi", while it closes the window.
bool Turn::onCloseButton(const QMouseEvent &mouse) const
{
    if (!m_closeButton->isEnabled())
        return false;
    const QWidget *under =
        m_window->childAt(m_window->mapFromGlobal(mouse.globalPosition().toPoint()));
    return under && (under == m_closeButton || m_closeButton->isAncestorOf(under));
}

bool Turn::eventFilter(QObject *receiver, QEvent *event)
{
    if (!m_running || !isUserInput(*event) || !inWindow(receiver))
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
        if (isCloseKey(*static_cast<QKeyEvent *>(event)))
            m_closeRequested = true;
        break;
    case QEvent::Shortcut:
        if (receiver == m_closeButton)
            m_closeRequested = true;
        break;
    case QEvent::MouseButtonPress:
        m_closePressed = static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton
                         && onCloseButton(*static_cast<QMouseEvent *>(event));
        break;
    case QEvent::MouseButtonRelease:
        if (m_closePressed && onCloseButton(*static_cast<QMouseEvent *>(event)))
            m_closeRequested = true;
        m_closePressed = false;
        break;
    default:
        break;
    }
    return true;
}
