/*
 * Lets an assistive tool read a control's single line of text while its attempts to write do
 * nothing. Offsets and screen rectangles are worked out afresh on each request from two things a
 * subclass supplies: the text, and the rectangle it is drawn in. A factory registered with Qt
 * gives such an object to a line edit that is read-only when its interface is made, and leaves
 * other widgets to Qt.
 */
#include "readonlytext.h"

#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

ReadOnlyTextAccessible::ReadOnlyTextAccessible(QWidget *widget, QAccessible::Role role)
    : QAccessibleWidget(widget, role)
{
}

void *ReadOnlyTextAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The cast must name the text interface: it is the second base, so its address differs from
    // this object's, and the caller takes the void pointer for that type.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type); // no editable text, no value to set
}

QAccessible::State ReadOnlyTextAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.editable = false;
    return state;
}

QString ReadOnlyTextAccessible::text(QAccessible::Text which) const
{
    if (which == QAccessible::Value)
        return content();
    return QAccessibleWidget::text(which);
}

void ReadOnlyTextAccessible::setText(QAccessible::Text, const QString &) {}

void ReadOnlyTextAccessible::selection(int, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
}

QString ReadOnlyTextAccessible::text(int startOffset, int endOffset) const
{
    const QString all = content();
    // The start is clamped first because it is then the lower limit for the end. With the five
    // characters of "Bene!", 3 to 99 becomes 3 to 5 and gives "e!", while 4 to 2 becomes 4 to 4
    // and gives an empty string.
    startOffset = std::clamp(startOffset, 0, int(all.size()));
    endOffset = std::clamp(endOffset, startOffset, int(all.size()));
    return all.mid(startOffset, endOffset - startOffset);
}

QRect ReadOnlyTextAccessible::characterRect(int offset) const
{
    const QString all = content();
    if (offset < 0 || offset >= all.size())
        return {};
    const QFontMetrics metrics(widget()->font());
    const QRect line = textLine();
    const QRect character(line.x() + metrics.horizontalAdvance(all.left(offset)), line.y(),
                          metrics.horizontalAdvance(all.at(offset)), line.height());
    return {widget()->mapToGlobal(character.topLeft()), character.size()};
}

int ReadOnlyTextAccessible::offsetAtPoint(const QPoint &point) const
{
    const QPoint local = widget()->mapFromGlobal(point);
    const QRect line = textLine();
    if (local.y() < line.top() || local.y() > line.bottom() || local.x() < line.left())
        return -1;
    const QString all = content();
    const QFontMetrics metrics(widget()->font());
    // The first character whose right edge lies beyond the point is the hit; a point past the last
    // one falls through to -1.
    for (int i = 0; i < all.size(); ++i)
        if (local.x() < line.x() + metrics.horizontalAdvance(all.left(i + 1)))
            return i;
    return -1;
}

QString ReadOnlyTextAccessible::attributes(int, int *startOffset, int *endOffset) const
{
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}

namespace {

class ReadOnlyBoxAccessible : public ReadOnlyTextAccessible {
public:
    explicit ReadOnlyBoxAccessible(QLineEdit *box)
        : ReadOnlyTextAccessible(box, QAccessible::EditableText)
    {
    }

    QString content() const override { return box()->text(); }

protected:
    QRect textLine() const override
    {
        // As the line edit lays out its text: inside the frame and the text margins, two
        // pixels in from the left, centred vertically.
        QStyleOptionFrame option;
        option.initFrom(box());
        option.lineWidth =
            box()->hasFrame() ? box()->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
        const QRect contents = box()
                                   ->style()
                                   ->subElementRect(QStyle::SE_LineEditContents, &option, box())
                                   .marginsRemoved(box()->textMargins());
        const int height = QFontMetrics(box()->font()).height();
        constexpr int margin = 2;
        // The added 1 rounds an odd gap up: a 15-pixel line in 20 pixels starts (20 - 15 + 1) / 2
        // = 3 below the top.
        return {contents.x() + margin, contents.y() + (contents.height() - height + 1) / 2,
                contents.width() - 2 * margin, height};
    }

private:
    QLineEdit *box() const { return static_cast<QLineEdit *>(widget()); }
};

QAccessibleInterface *accessibleReadOnlyBox(const QString &className, QObject *object)
{
    // Qt asks by class name, going up the widget's inheritance, so a null answer passes the
    // question on and a subclass of QLineEdit can still arrive here under this name.
    if (className != QLatin1String("QLineEdit"))
        return nullptr;
    auto *box = qobject_cast<QLineEdit *>(object);
    return box && box->isReadOnly() ? new ReadOnlyBoxAccessible(box) : nullptr;
}

} // namespace

void installReadOnlyBoxAccessibility()
{
    static const bool installed = (QAccessible::installFactory(accessibleReadOnlyBox), true);
    Q_UNUSED(installed);
}
