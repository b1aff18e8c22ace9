/*
 * Feeds parseInteger() two tables of strings, one it must convert and one it must refuse. Qt Test
 * runs each _data() function first and then calls the slot of the same name once per row, with the
 * row fetched by column name. Accepted rows compare the returned 32-bit value, while rejected rows
 * expect a ConversionError whose message quotes the input.
 */
#include "core/errors.h"
#include "core/integerparse.h"

#include <QTest>

using namespace gradola;

class IntegerParse : public QObject {
    Q_OBJECT

private slots:
    void accepted_data();
    void accepted();
    void rejected_data();
    void rejected();
};

void IntegerParse::accepted_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint32>("value");

    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("decimal") << "20" << 20;
    QTest::newRow("leading zeros") << "007" << 7;
    QTest::newRow("leading spaces") << "   7" << 7;
    QTest::newRow("plus sign") << "+15" << 15;
    QTest::newRow("minus sign") << "-3" << -3;
    QTest::newRow("spaces then sign") << "  -3" << -3;
    QTest::newRow("largest") << "2147483647" << 2147483647;
    // The literal 2147483648 does not fit in a 32-bit int, so a plain minus in front of it would
    // give a wider type. Subtracting 1 from -2147483647 stays within int.
    QTest::newRow("smallest") << "-2147483648" << qint32(-2147483647 - 1);
    QTest::newRow("dollar hex") << "$0A" << 10;
    QTest::newRow("x hex") << "x1f" << 31;
    QTest::newRow("X hex") << "XFF" << 255;
    QTest::newRow("0x hex") << "0x14" << 20;
    QTest::newRow("0X hex, mixed case") << "0XaB" << 171;
    // Twelve digits pass because leading zeros do not count towards the limit of eight; only 14 is
    // significant, giving 20.
    QTest::newRow("hex with leading zeros") << "$000000000014" << 20;
    // Hex digits give the 32-bit pattern, not a magnitude, so eight F digits read as -1, although
    // the decimal 4294967295 would be out of range.
    QTest::newRow("eight hex digits, top bit set") << "$FFFFFFFF" << -1;
    QTest::newRow("hex pattern of the smallest") << "$80000000" << qint32(-2147483647 - 1);
    QTest::newRow("minus before hex prefix") << "-$10" << -16;
    // The pattern is read first, giving -1, and the sign is applied afterwards, giving 1.
    QTest::newRow("minus negates the pattern") << "-$FFFFFFFF" << 1;
    QTest::newRow("plus before 0x prefix") << "+0x10" << 16;
}

void IntegerParse::accepted()
{
    QFETCH(QString, text);
    QFETCH(qint32, value);
    QCOMPARE(parseInteger(text), value);
}

void IntegerParse::rejected_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << "";
    QTest::newRow("spaces only") << "   ";
    QTest::newRow("lone minus") << "-";
    QTest::newRow("lone plus") << "+";
    QTest::newRow("letters") << "abc";
    QTest::newRow("digits then letter") << "12a";
    QTest::newRow("trailing space") << "7 ";
    QTest::newRow("leading tab") << "\t7";
    QTest::newRow("space between sign and digits") << "- 3";
    QTest::newRow("two signs") << "--3";
    QTest::newRow("decimal point") << "1.5";
    QTest::newRow("above the largest") << "2147483648";
    QTest::newRow("below the smallest") << "-2147483649";
    QTest::newRow("far above the largest") << "99999999999999999999";
    QTest::newRow("prefix without digits: $") << "$";
    QTest::newRow("prefix without digits: 0x") << "0x";
    QTest::newRow("sign and prefix without digits") << "-$";
    // One digit more than 32 bits can hold: this is refused rather than cut down to its low eight
    // digits, which would give 0.
    QTest::newRow("nine significant hex digits") << "$100000000";
    QTest::newRow("hex digit out of range") << "$1G";
    QTest::newRow("hex prefix twice") << "$0x1";
    QTest::newRow("prefix after leading zero") << "00x1";
    QTest::newRow("non-ASCII digits") << QString::fromUtf8("\u0663");
    QTest::newRow("full-width digit") << QString::fromUtf8("\uFF17");
    QTest::newRow("digit outside the BMP") << QString::fromUtf8("\U0001D7CE");
    QTest::newRow("full-width hex digit") << QString::fromUtf8("$\uFF21");
    QTest::newRow("full-width minus") << QString::fromUtf8("\uFF0D1");
    QTest::newRow("leading no-break space") << QString::fromUtf8("\u00A07");
    QTest::newRow("space after hex prefix") << "$ 1";
    // The explicit length of 2 keeps the NUL in the string; without it the text would end at the 7
    // and be a valid number.
    QTest::newRow("NUL after the digits") << QString::fromUtf8("7\0", 2);
}

void IntegerParse::rejected()
{
    QFETCH(QString, text);
    try {
        const qint32 value = parseInteger(text);
        // Reached only if parseInteger() returned. QFAIL then records the value it produced and
        // leaves the slot.
        QFAIL(qPrintable(QStringLiteral("accepted as %1").arg(value)));
    } catch (const ConversionError &error) {
        // The message must hold the text exactly as passed in, with its spaces and signs
        // untouched.
        QCOMPARE(error.message(), QStringLiteral("'%1' is not a valid integer value").arg(text));
    }
}

QTEST_GUILESS_MAIN(IntegerParse)
#include "tst_integerparse.moc"
