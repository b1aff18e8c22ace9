// The texts of the program's errors, as the error box shows them before its full stop.

#include "core/errors.h"

#include <QTest>

#include <cerrno>

class Errors : public QObject {
    Q_OBJECT

private slots:
    void inOutErrorMessage_data();
    void inOutErrorMessage();
    void unnamedInOutError_data();
    void unnamedInOutError();
};

void Errors::inOutErrorMessage_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    // A folder that is gone, the failure that changing to the program's folder can meet.
    QTest::newRow("no such file or folder") << ENOENT << "File not found";
    QTest::newRow("code 3") << 3 << "Invalid filename";
    QTest::newRow("code 4") << 4 << "Too many open files";
    QTest::newRow("code 5") << 5 << "File access denied";
    QTest::newRow("code 100") << 100 << "Read beyond end of file";
    QTest::newRow("code 101") << 101 << "Disk full";
    QTest::newRow("code 106") << 106 << "Invalid numeric input";
    QTest::newRow("any other code, with its number") << EACCES << "I/O error 13";
    QTest::newRow("between the named codes") << 6 << "I/O error 6";
    QTest::newRow("zero") << 0 << "I/O error 0";
}

void Errors::inOutErrorMessage()
{
    QFETCH(int, code);
    QFETCH(QString, message);
    const gradola::InOutError error(code);
    QCOMPARE(error.message(), message);
    QCOMPARE(error.code(), code);
    QCOMPARE(QString::fromUtf8(error.what()), message);
}

// A system's fault that the design names no code for keeps the system's number, even where it is
// one of the design's codes: EIO is no denied access.
void Errors::unnamedInOutError_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("message");

    QTest::newRow("EIO, which is 5") << EIO << "I/O error 5";
    QTest::newRow("a number between the named codes") << 40 << "I/O error 40";
}

void Errors::unnamedInOutError()
{
    QFETCH(int, number);
    QFETCH(QString, message);
    const gradola::InOutError error = gradola::InOutError::unnamed(number);
    QCOMPARE(error.message(), message);
    QCOMPARE(error.code(), number);
}

QTEST_GUILESS_MAIN(Errors)
#include "tst_errors.moc"
