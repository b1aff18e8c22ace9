// Reading a cue file (gradola::loadSound), on every system: the system's calls read the file and
// our WAV reader decodes it. A file that cannot be played is refused at once, with a message that
// names it and says why; one that can is converted for the output and keeps its length.

#include "audio/sound.h"
#include "core/errors.h"
#include "specialfile.h"

#include "wavefile.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <QTest>
#include <QtEndian>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

} // namespace

// QTest calls each _data slot once to fill a table, then runs the slot of the same name once per
// row. The rows that write a file reuse one name in the shared temporary folder, so each run must
// remove its file before the next starts.
class SoundFile : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void refused_data();
    void refused();
    void specialFileIsRefused_data();
    void specialFileIsRefused();
    void converted_data();
    void converted();
    void cuesAreReadAsTheyAre_data();
    void cuesAreReadAsTheyAre();

private:
    QTemporaryDir m_folder;
    // The whole of a real cue, header included, read once so that the rows of refused_data can cut
    // it short.
    QByteArray m_bene;
};

// QTest runs this before any table is filled, and if a check here fails it runs none of the tests.
void SoundFile::initTestCase()
{
    QVERIFY(m_folder.isValid());
    QFile bene(QStringLiteral(GRADOLA_SOURCE_DIR "/resources/sounds/bene.wav"));
    QVERIFY(bene.open(QIODevice::ReadOnly));
    m_bene = bene.readAll();
}

void SoundFile::refused_data()
{
    QTest::addColumn<QString>("kind"); // file, missing, folder or sparse
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");

    QTest::newRow("missing") << "missing" << QByteArray() << "does not exist";
    QTest::newRow("in a missing folder") << "missing folder" << QByteArray() << "does not exist";
    QTest::newRow("empty") << "file" << QByteArray("") << "empty";
    QTest::newRow("text") << "file" << QByteArray("Bene! Bravo!\n") << "not a Waveform file";
    QTest::newRow("header only") << "file" << m_bene.left(44) << "data chunk";
    QTest::newRow("cut in the middle") << "file" << m_bene.left(m_bene.size() / 2) << "data chunk";
    // The header claims 100,000,000 bytes, while 4410 mono frames of 16 bits are only 8820.
    QTest::newRow("a data size that lies")
        << "file" << waveFile(44100, 1, 16, 4410, 1, 100'000'000) << "data chunk";
    // These would hold the window: for hours, or for ever.
    QTest::newRow("1 Hz, 80 000 samples")
        << "file" << waveFile(1, 1, 8, 80'000) << "longer than 30 seconds";
    // 31 x 8000 frames at 8000 a second last 31 s, one more than the limit; converted_data has the
    // 30 s file that is still accepted. The limit is on time, not bytes: the 1 Hz row above holds
    // only 80,000 samples but would play for over 22 hours.
    QTest::newRow("31 s at 8 kHz")
        << "file" << waveFile(8000, 1, 8, 31 * 8000) << "longer than 30 seconds";
    QTest::newRow("a folder") << "folder" << QByteArray() << "folder";
    // Only a header is written here; refused() then stretches the file to 17 MiB. The size must be
    // the reason given, although the header announces no samples.
    QTest::newRow("17 MiB") << "sparse" << waveFile(44100, 1, 16, 0) << "larger than 16 MiB";
}

void SoundFile::refused()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);

    QString name = m_folder.filePath(QStringLiteral("cue.wav"));
    if (kind == u"missing folder") {
        name = m_folder.filePath(QStringLiteral("gone/cue.wav"));
    } else if (kind == u"folder") {
        QVERIFY(QDir().mkdir(name));
    } else if (kind != u"missing") {
        // The file goes out of scope at the end of this block, which flushes and closes it before
        // loadSound opens the same name.
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        if (kind == u"sparse")
            QVERIFY(file.resize(17 * 1024 * 1024));
    }
    // Only the call that suits what was made has an effect: remove leaves a folder alone, and
    // rmdir a file. The guard also runs when a failed check returns early.
    const auto remove = qScopeGuard([&name] {
        QFile::remove(name);
        QDir().rmdir(name);
    });

    QElapsedTimer timer;
    timer.start();
    try {
        gradola::loadSound(name);
        // QFAIL records the failure and returns, so a file that loads never gets to the message
        // checks.
        QFAIL("the file was read");
    } catch (const gradola::DeviceError &error) {
        QVERIFY2(error.message().startsWith(
                     QStringLiteral("Cannot play the sound file '%1': ").arg(name))
                     && error.message().contains(reason, Qt::CaseInsensitive),
                 qPrintable(error.message()));
    }
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
}

void SoundFile::specialFileIsRefused_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("a device") << int(SpecialFile::Device);
    // Read, it would wait for ever for a writer.
    QTest::newRow("a pipe") << int(SpecialFile::Pipe);
}

void SoundFile::specialFileIsRefused()
{
    QFETCH(int, kind);
    const auto file = SpecialFile::make(SpecialFile::Kind(kind), m_folder.path());
    QVERIFY2(!file->name().isEmpty(), "the system did not make the file");

    QElapsedTimer timer;
    timer.start();
    try {
        gradola::loadSound(file->name());
        QFAIL("the file was read");
    } catch (const gradola::DeviceError &error) {
        QVERIFY2(error.message().contains(file->name())
                     && error.message().contains(QStringLiteral("not a regular file")),
                 qPrintable(error.message()));
    }
    // The time is read only once loadSound has returned. A read that blocked on the pipe would not
    // fail here but hang until QTest's own timeout.
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
}

// Cue files in other formats are converted for the output and keep their length.
void SoundFile::converted_data()
{
    QTest::addColumn<QByteArray>("content");
    // Frames over rate, whatever the channels: 12000 / 48000 gives 250 ms in stereo too.
    QTest::addColumn<int>("lengthMs");

    QTest::newRow("8 kHz, 8-bit, mono") << waveFile(8000, 1, 8, 4000) << 500;
    QTest::newRow("48 kHz, 16-bit, stereo") << waveFile(48000, 2, 16, 12000) << 250;
    QTest::newRow("22.05 kHz, float, stereo") << waveFile(22050, 2, 32, 22050, 3) << 1000;
    QTest::newRow("1 Hz, two samples") << waveFile(1, 1, 16, 2) << 2000;
    // 30 x 8000 / 8000 is exactly 30 s, so the limit itself is allowed.
    QTest::newRow("30 s at 8 kHz, the longest") << waveFile(8000, 1, 8, 30 * 8000) << 30000;
}

void SoundFile::converted()
{
    QFETCH(QByteArray, content);
    QFETCH(int, lengthMs);

    const QString name = m_folder.filePath(QStringLiteral("other.wav"));
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    // Closing flushes the buffered bytes, without which loadSound could find a shorter file.
    file.close();
    const auto remove = qScopeGuard([&file] { file.remove(); });

    const auto sound = gradola::loadSound(name);
    const auto length = std::chrono::duration_cast<std::chrono::milliseconds>(sound->length());
    // The cast to milliseconds drops any fraction, so an exact match would be too strict for a
    // converted length.
    QVERIFY2(std::abs(length.count() - lengthMs) <= 2, qPrintable(QString::number(length.count())));
    for (const std::int16_t sample : sound->samples)
        QCOMPARE(sample, std::int16_t(0)); // silence stays silence
}

void SoundFile::cuesAreReadAsTheyAre_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("right answer") << "bene.wav";
    QTest::newRow("wrong answer") << "male.wav";
    QTest::newRow("wrong start") << "riprova.wav";
}

// The cues are 44.1 kHz mono 16-bit already: their samples reach the output untouched (both
// little-endian, as x86 is).
void SoundFile::cuesAreReadAsTheyAre()
{
    QFETCH(QString, name);
    const QString path = QStringLiteral(GRADOLA_SOURCE_DIR "/resources/sounds/") + name;
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("RIFF"));
    // The search starts past the 12 bytes of "RIFF", the size and the form type. From the match,
    // the chunk's size is at +4 and its samples at +8, so the next check keeps the read of the
    // size inside the file.
    const qsizetype data = bytes.indexOf("data", 12);
    QVERIFY(data > 0 && data + 8 <= bytes.size());
    const QByteArray expected =
        bytes.mid(data + 8, qFromLittleEndian<quint32>(bytes.constData() + data + 4));
    QVERIFY(!expected.isEmpty());

    const auto sound = gradola::loadSound(path);
    // Samples are two bytes each. The sizes are compared first because memcmp reads
    // expected.size() bytes from both sides.
    QCOMPARE(qsizetype(sound->samples.size() * 2), expected.size());
    QVERIFY(std::memcmp(sound->samples.data(), expected.constData(), expected.size()) == 0);
}

QTEST_GUILESS_MAIN(SoundFile)
#include "tst_soundfile.moc"
