/*
 * Checks the two text rules of the error box on their own, then the box as a whole. Tables of
 * strings go through applicationTitle() and withFullStop(); the last test makes a handler of a
 * real form fail on a number it cannot convert, and reads from an ErrorBoxWatcher what was shown.
 * That box depends on both rules, so a fault in either table's function can show up there too.
 */
#include "formfixture.h"

#include "core/errors.h"
#include "core/title.h"

#include <QTest>

// What the standard error box shows: the application title, the message with its full stop,
// the error icon and one OK button.
class ErrorBox : public QObject {
    Q_OBJECT

private slots:
    void applicationTitle_data();
    void applicationTitle();
    void fullStop_data();
    void fullStop();
    void handlerErrorShowsTheBoxAndSkipsTheRest();
};

void ErrorBox::applicationTitle_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");

    QTest::newRow("plain name") << "/usr/bin/gradola"
                                << "gradola";
    // The first letter keeps its case and the rest go to lower case: "GRADOLA" becomes "Gradola",
    // while "gradola" above stays as it is.
    QTest::newRow("upper case with extension") << "/opt/GRADOLA.EXE"
                                               << "Gradola";
    QTest::newRow("mixed case") << "/x/Project1.exe"
                                << "Project1";
    QTest::newRow("cut at the first full stop") << "/x/my.game.bin"
                                                << "my";
    QTest::newRow("non-ASCII letters")
        << QString::fromUtf8("/x/ÉLAN.bin") << QString::fromUtf8("Élan");
    QTest::newRow("dots in the folder") << "/home/a.b/gradola"
                                        << "gradola";
    // The name begins with the full stop it is cut at, so nothing is left of it.
    QTest::newRow("hidden file") << "/x/.gradola"
                                 << "";
}

void ErrorBox::applicationTitle()
{
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(gradola::applicationTitle(path), title);
}

void ErrorBox::fullStop_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");

    QTest::newRow("letter") << "'x' is not a valid integer value"
                            << "'x' is not a valid integer value.";
    QTest::newRow("digit") << "I/O error 42"
                           << "I/O error 42.";
    QTest::newRow("question mark sorts after") << "What?"
                                               << "What?.";
    QTest::newRow("already a full stop") << "Done."
                                         << "Done.";
    // The last character's place relative to "." (0x2E) decides, not whether it ends a sentence:
    // "!" (0x21) and ")" (0x29) come before it and add nothing, "?" (0x3F) comes after it and gets
    // a full stop.
    QTest::newRow("exclamation mark sorts before") << "Stop!"
                                                   << "Stop!";
    QTest::newRow("closing parenthesis sorts before") << "(code 5)"
                                                      << "(code 5)";
    QTest::newRow("non-ASCII letter") << QString::fromUtf8("città") << QString::fromUtf8("città.");
    // There is no last character to compare, and no lone full stop may appear.
    QTest::newRow("empty") << ""
                           << "";
}

void ErrorBox::fullStop()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(gradola::withFullStop(message), shown);
}

// A mode change while the highest number is no number: the box shows the conversion error, the
// exercise in view stays, and the mode and its label already show the new direction.
void ErrorBox::handlerErrorShowsTheBoxAndSkipsTheRest()
{
    auto form = createForm();
    {
        // Keeps the edit's own change signals from reaching the form, so that the click is the
        // first to meet "abc". The inner scope ends the blocking before the click.
        const QSignalBlocker quiet(form->Edit5);
        form->Edit5->setText(QStringLiteral("abc"));
    }
    const QString start = form->Edit1->text();
    // Has to be in place before the click: the box is modal and comes up while click() is still
    // running.
    ErrorBoxWatcher watcher;
    form->RadioButton2->click();

    QCOMPARE(watcher.boxes().size(), 1);
    const ErrorBoxWatcher::Box box = watcher.boxes().first();
    // The title is made from the name of the running program, which here is this test.
    QCOMPARE(box.title, QStringLiteral("tst_errorbox"));
    // The message ends in a letter, so the box adds the full stop.
    QCOMPARE(box.text, QStringLiteral("'abc' is not a valid integer value."));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(box.modal);
    QCOMPARE(form->Edit1->text(), start);
    QVERIFY(form->RadioButton2->isChecked());
    QCOMPARE(form->Label4->text(), QStringLiteral("INDIETRO"));
    QVERIFY(form->isVisible()); // the program goes on
}

QTEST_MAIN(ErrorBox)
#include "tst_errorbox.moc"
