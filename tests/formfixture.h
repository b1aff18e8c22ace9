#pragma once

// Helpers for tests that drive the main window.

#include "Unit1.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <memory>

// Creates the window as the program does, and destroys it at the end of the test.
inline std::unique_ptr<TForm1> createForm(const gradola::LaunchOptions &options = {})
{
    auto form = std::make_unique<TForm1>(options);
    form->show();
    return form;
}

// Everything a turn shows and phase 1 hides: the step box, the direction label, both markers,
// the turtle and both faces.
inline QList<QWidget *> turnWidgets(const TForm1 &form)
{
    return {form.Edit4,  form.Label4, form.Image5, form.Image6,
            form.Image7, form.Image1, form.Image2};
}

// Answers every standard error box that opens while it lives, and records what it showed.
class ErrorBoxWatcher : public QObject {
public:
    struct Box {
        QString title;
        QString text;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        bool modal;
    };

    ErrorBoxWatcher()
    {
        connect(&m_timer, &QTimer::timeout, this, &ErrorBoxWatcher::answer);
        m_timer.start(5);
    }

    const QList<Box> &boxes() const { return m_boxes; }
    QStringList texts() const
    {
        QStringList texts;
        for (const Box &box : m_boxes)
            texts << box.text;
        return texts;
    }

private:
    void answer()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        m_boxes.append(
            {box->windowTitle(), box->text(), box->icon(), box->standardButtons(), box->isModal()});
        box->button(QMessageBox::Ok)->click();
    }

    QTimer m_timer;
    QList<Box> m_boxes;
};
