/*
 * Feeds lists of arguments to gradola::scaleRequest and compares the three parts of its answer:
 * the outcome, the factor or refused value, and the positions of the arguments it takes for
 * itself. The function works on plain lists, so no window is involved and the rows don't depend on
 * one another.
 */
#include "core/commandline.h"

#include <QTest>

using namespace gradola;
using Outcome = ScaleRequest::Outcome;

// What --scale makes of the command line: the factor handed to Qt, or the value refused, and the
// arguments that Qt must not see.
class Scale : public QObject {
    Q_OBJECT

private slots:
    void scaleRequest_data();
    void scaleRequest();
};

void Scale::scaleRequest_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("factor"); // for Qt, or the value refused
    // Positions in the list given, counted from 0 and in ascending order; the comparison is
    // sensitive to order.
    QTest::addColumn<QList<qsizetype>>("taken");

    using L = QList<qsizetype>;
    // Without the option nothing is taken and the factor stays empty.
    QTest::newRow("none") << QStringList{"-style", "fusion"} << Outcome::None << "" << L{};
    QTest::newRow("two") << QStringList{"--scale", "2"} << Outcome::Scale << "2" << L{0, 1};
    QTest::newRow("with =") << QStringList{"--scale=3"} << Outcome::Scale << "3" << L{0};
    QTest::newRow("decimal point")
        << QStringList{"--scale", "1.5"} << Outcome::Scale << "1.5" << L{0, 1};
    // A comma is accepted as the decimal sign, but the factor comes back with a point.
    QTest::newRow("decimal comma")
        << QStringList{"--scale=2,25"} << Outcome::Scale << "2.25" << L{0};
    QTest::newRow("the least") << QStringList{"--scale", "1"} << Outcome::Scale << "1" << L{0, 1};
    // Both ends of the range 1 to 4 are allowed. The factor is written anew rather than copied, so
    // 4.0 becomes 4.
    QTest::newRow("the most") << QStringList{"--scale", "4.0"} << Outcome::Scale << "4" << L{0, 1};
    QTest::newRow("among Qt's options")
        << QStringList{"-platform", "xcb", "--scale", "2", "-style", "fusion"} << Outcome::Scale
        << "2" << L{2, 3};
    // An overridden option is still taken: positions 0 and 1 hold the first, 2 the second, and
    // none may be left for Qt.
    QTest::newRow("the last one counts")
        << QStringList{"--scale", "2", "--scale=3"} << Outcome::Scale << "3" << L{0, 1, 2};

    // A refused value comes back as it was typed, and its arguments are taken all the same.
    QTest::newRow("below 1") << QStringList{"--scale", "0.5"} << Outcome::Bad << "0.5" << L{0, 1};
    QTest::newRow("zero") << QStringList{"--scale", "0"} << Outcome::Bad << "0" << L{0, 1};
    QTest::newRow("above 4") << QStringList{"--scale", "4.01"} << Outcome::Bad << "4.01" << L{0, 1};
    // The argument after --scale is its value even when it begins with a dash.
    QTest::newRow("negative") << QStringList{"--scale", "-2"} << Outcome::Bad << "-2" << L{0, 1};
    QTest::newRow("a word") << QStringList{"--scale=big"} << Outcome::Bad << "big" << L{0};
    QTest::newRow("a unit") << QStringList{"--scale", "2x"} << Outcome::Bad << "2x" << L{0, 1};
    QTest::newRow("exponent") << QStringList{"--scale", "2e0"} << Outcome::Bad << "2e0" << L{0, 1};
    QTest::newRow("infinity") << QStringList{"--scale", "inf"} << Outcome::Bad << "inf" << L{0, 1};
    QTest::newRow("not a number") << QStringList{"--scale", "nan"} << Outcome::Bad << "nan"
                                  << L{0, 1};
    QTest::newRow("spaces") << QStringList{"--scale", " 2"} << Outcome::Bad << " 2" << L{0, 1};
    QTest::newRow("two points") << QStringList{"--scale", "1.2.3"} << Outcome::Bad << "1.2.3"
                                << L{0, 1};
    // The character counts as a decimal digit in Unicode, yet only the digits 0 to 9 are accepted.
    QTest::newRow("a digit of another script")
        << QStringList{"--scale", QStringLiteral("\u0662")} << Outcome::Bad
        << QStringLiteral("\u0662") << L{0, 1};
    // With nothing after the option, only its own position is taken and the refused value is
    // empty.
    QTest::newRow("no value") << QStringList{"--scale"} << Outcome::Bad << "" << L{0};
    QTest::newRow("empty after =") << QStringList{"--scale="} << Outcome::Bad << "" << L{0};
    // One bad value decides the outcome wherever it stands, so "the last one counts" holds only
    // among good ones. All four positions are still taken.
    QTest::newRow("a bad one before a good one")
        << QStringList{"--scale", "9", "--scale", "2"} << Outcome::Bad << "9" << L{0, 1, 2, 3};
    QTest::newRow("a good one before a bad one")
        << QStringList{"--scale", "2", "--scale=9"} << Outcome::Bad << "9" << L{0, 1, 2};
    // With a single dash it is another option, and the 2 after it stays in place as well.
    QTest::newRow("-scale is not ours") << QStringList{"-scale", "2"} << Outcome::None << "" << L{};
}

void Scale::scaleRequest()
{
    QFETCH(QStringList, arguments);
    QFETCH(Outcome, outcome);
    QFETCH(QString, factor);
    QFETCH(QList<qsizetype>, taken);

    // The qualifier is needed: inside this class the plain name means the test method, which hides
    // the function.
    const ScaleRequest request = gradola::scaleRequest(arguments);
    QCOMPARE(request.outcome, outcome);
    QCOMPARE(request.factor, factor);
    QCOMPARE(request.arguments, taken);
}

QTEST_MAIN(Scale)
#include "tst_scale.moc"
