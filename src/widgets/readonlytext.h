#pragma once

// What an assistive tool meets in a control whose text it may read but never change: the text
// through the text interface, and no editable text interface at all, so AT-SPI offers no
// EditableText (SetTextContents, InsertText, DeleteText, PasteText ...) and a value set through
// the accessibility interface (as UI Automation's SetValue does) is ignored.
//
// Qt's own interface for a line edit changes the text whatever the box's read-only flag says, and
// the game keeps its state in those boxes, so the window's read-only boxes take this one instead.

#include <QAccessibleWidget>

class ReadOnlyTextAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    ReadOnlyTextAccessible(QWidget *widget, QAccessible::Role role);

    // The text the control shows.
    virtual QString content() const = 0;

    void *interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text which) const override;
    void setText(QAccessible::Text which, const QString &text) override;

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override { return int(content().size()); }
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

protected:
    // Where the control draws its line of text, in its own coordinates: the text starts at the
    // left edge and is as high as the rectangle.
    virtual QRect textLine() const = 0;
};

// Makes every read-only line edit created from now on meet assistive tools as read-only text.
void installReadOnlyBoxAccessibility();
