// The window in a browser: the faces Qt brings, and the window's texts copied into the page for
// screen readers.
//
// Every text box and message of the window has an element of its own in the page's hidden region
// #texts, named by its accessible name, with its text and whether it is shown; a cue's message is
// spoken at once, the other texts politely, and the words of a message box are there while it is
// open. Qt's accessibility events say when one changes; they are handled as they come, so a cue's
// message is in the page while the cue plays.
#include "window.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QByteArray>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>

#include <emscripten.h>

namespace {

// The element of the object `id`: its name, its text, and how it is spoken.
// clang-format off
EM_JS(void, gradolaPageText, (unsigned id, const char *name, const char *text, int shown, int urgent), {
    const region = document.getElementById("texts");
    if (!region)
        return;
    const key = String(id);
    let element = Array.from(region.children).find((child) => child.dataset.object === key);
    if (!element) {
        element = document.createElement("p");
        element.dataset.object = key;
        element.setAttribute("aria-live", urgent ? "assertive" : "polite");
        element.setAttribute("aria-atomic", "true");
        region.appendChild(element);
    }
    const label = UTF8ToString(name);
    const value = UTF8ToString(text);
    const hidden = !shown || (urgent && value === "");
    // When its words last changed, on the page's clock (performance.now()): the moment the window
    // changed them, which a reader of the page's changes would learn only later.
    if (element.dataset.value !== value || element.hidden !== hidden)
        element.dataset.changed = String(performance.now());
    element.dataset.name = label;
    element.dataset.value = value;
    element.hidden = hidden;
    // A box says what it is and what it holds; a message, its words; a caption, itself.
    element.textContent = urgent ? value : (value === "" ? label : label + ": " + value);
});
// clang-format on

QPointer<QWidget> mirrored;

bool isText(QAccessible::Role role)
{
    return role == QAccessible::EditableText || role == QAccessible::StaticText
           || role == QAccessible::Notification;
}

void copy(QAccessibleInterface *object)
{
    if (!object || !object->isValid() || !isText(object->role())
        || object->text(QAccessible::Name).isEmpty())
        return;
    const QByteArray name = object->text(QAccessible::Name).toUtf8();
    QString value = object->text(QAccessible::Value);
    if (value.isEmpty() && object->textInterface())
        value = object->textInterface()->text(0, object->textInterface()->characterCount());
    const bool shown = !object->state().invisible;
    gradolaPageText(QAccessible::uniqueId(object), name.constData(), value.toUtf8().constData(),
                    shown, object->role() == QAccessible::Notification);
}

void copyAll(QAccessibleInterface *object)
{
    if (!object)
        return;
    copy(object);
    for (int i = 0; i < object->childCount(); ++i)
        copyAll(object->child(i));
}

// A message box (the error box of a cue that cannot play) is spoken at once, and its words stay
// in the page while it is open, under the name "Avviso".
void copyBox(QMessageBox *box, bool shown)
{
    const QByteArray text = box->text().toUtf8();
    gradolaPageText(0xFFFFFFFFu, "Avviso", text.constData(), shown, true);
}

void updated(QAccessibleEvent *event)
{
    if (!mirrored)
        return;
    QObject *object = event->object();
    if (!object || !object->isWidgetType())
        return;
    if (auto *box = qobject_cast<QMessageBox *>(object)) {
        if (event->type() == QAccessible::Alert || event->type() == QAccessible::ObjectShow)
            copyBox(box, true);
        else if (event->type() == QAccessible::ObjectHide)
            copyBox(box, false);
        return;
    }
    QWidget *widget = static_cast<QWidget *>(object);
    if (widget != mirrored && !mirrored->isAncestorOf(widget))
        return;
    copy(event->accessibleInterface());
}

} // namespace

namespace gradola {

// Qt draws with the faces it brings (DejaVu Sans, Bitstream Vera): the system's own are out of
// its reach. DejaVu Sans stands in for the design's "MS Sans Serif" at its 11 pixels.
QFont designFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

// Qt's styles draw every control with Qt's own painter, which puts each line on the device's
// pixels at any scale.
void applyWindowStyle() {}

// The page is the screen: there is no X display to refuse.
bool x11DisplayOpens(const QString &) { return true; }

void mirrorWindowTexts(QWidget *window)
{
    mirrored = window;
    // Qt for the web has no accessibility of its own, so its events are off: they are turned on
    // for the handler here.
    if (QPlatformIntegration *integration = QGuiApplicationPrivate::platformIntegration())
        if (QPlatformAccessibility *accessibility = integration->accessibility())
            accessibility->setActive(true);
    QAccessible::installUpdateHandler(updated);
    copyAll(QAccessible::queryAccessibleInterface(window));
}

} // namespace gradola
