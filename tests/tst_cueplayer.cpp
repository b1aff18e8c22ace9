// The cue player as the window uses it, on the private sound server: each cue is heard whole,
// from its beginning, and the call returns once it has been heard; a file that cannot be
// played is refused with a message that names it.

#include "audio/TMediaPlayer.h"
#include "core/errors.h"
#include "platform/soundoutput.h"
#include "platform/system.h"

#include "wavefile.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <QTest>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sys/stat.h>

namespace {

constexpr int rate = 44100;
constexpr int silence = 16; // of 32767: the cues fade in from and out to zero

// A cue's samples, read straight from its file: the expectation the recordings are held to.
struct Cue {
    QList<qint16> samples;
    double lengthMs() const { return samples.size() * 1000.0 / rate; }
};

// The cues are plain 44.1 kHz mono 16-bit PCM files; anything else reads as no samples.
Cue readCue(const QString &name)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    const auto field16 = [&bytes](qsizetype at) {
        return qFromLittleEndian<quint16>(bytes.constData() + at);
    };
    const auto field32 = [&bytes](qsizetype at) {
        return qFromLittleEndian<quint32>(bytes.constData() + at);
    };
    const qsizetype data = bytes.indexOf("data", 36);
    if (!bytes.startsWith("RIFF") || bytes.mid(8, 8) != "WAVEfmt " || data < 0 || field16(20) != 1
        || field16(22) != 1 || field32(24) != rate || field16(34) != 16)
        return {};
    const qsizetype count = std::min<qsizetype>(field32(data + 4), bytes.size() - data - 8) / 2;
    Cue cue;
    cue.samples.resize(count);
    for (qsizetype i = 0; i < count; ++i)
        cue.samples[i] = qFromLittleEndian<qint16>(bytes.constData() + data + 8 + 2 * i);
    return cue;
}

// The first and one past the last sample that is not silent; {0, 0} for silence.
std::pair<qsizetype, qsizetype> soundingSpan(const QList<qint16> &samples)
{
    const auto loud = [](qint16 sample) { return std::abs(sample) >= silence; };
    const auto first = std::find_if(samples.begin(), samples.end(), loud);
    if (first == samples.end())
        return {0, 0};
    const auto last = std::find_if(samples.rbegin(), samples.rend(), loud);
    return {first - samples.begin(), samples.rend() - last};
}

// How alike two stretches of sound are, from -1 to 1, at the best of small shifts of `b`.
double similarity(const QList<qint16> &a, qsizetype aStart, const QList<qint16> &b,
                  qsizetype bStart, qsizetype count)
{
    double best = -1;
    for (qsizetype shift = -64; shift <= 64; ++shift) {
        double ab = 0, aa = 0, bb = 0;
        for (qsizetype i = 0; i < count; ++i) {
            const qsizetype j = bStart + shift + i;
            const double x = aStart + i < a.size() ? a[aStart + i] : 0;
            const double y = j >= 0 && j < b.size() ? b[j] : 0;
            ab += x * y;
            aa += x * x;
            bb += y * y;
        }
        if (aa > 0 && bb > 0)
            best = std::max(best, ab / std::sqrt(aa * bb));
    }
    return best;
}

// Records the test sink's monitor, from construction until stop(), as mono samples at 44.1 kHz.
class MonitorRecording {
public:
    explicit MonitorRecording(const QString &file)
        : m_file(file)
    {
        m_parec.setStandardOutputFile(file);
        m_parec.start(QStringLiteral("parec"),
                      {QStringLiteral("-d"), QStringLiteral("gradola.monitor"),
                       QStringLiteral("--latency-msec=10"), QStringLiteral("--raw"),
                       QStringLiteral("--format=s16le"), QStringLiteral("--channels=1"),
                       QStringLiteral("--rate=44100")});
        // The null sink's monitor yields silence while nothing plays, so the first bytes
        // show that the recording runs.
        QElapsedTimer waited;
        waited.start();
        while (QFileInfo(file).size() == 0 && waited.elapsed() < 5000
               && m_parec.state() != QProcess::NotRunning)
            QThread::msleep(5);
    }
    ~MonitorRecording() { stop(); }

    bool isRecording() const { return QFileInfo(m_file).size() > 0; }

    QList<qint16> stop()
    {
        if (m_parec.state() != QProcess::NotRunning) {
            m_parec.terminate();
            m_parec.waitForFinished(5000);
        }
        QFile file(m_file);
        QList<qint16> samples;
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            samples.resize(bytes.size() / 2);
            std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
        }
        return samples;
    }

private:
    QString m_file;
    QProcess m_parec;
};

// Plays a cue exactly as PlayWave does, and returns how long that took in milliseconds.
double playAsTheWindowDoes(TMediaPlayer &player, const QString &name)
{
    QElapsedTimer timer;
    timer.start();
    gradola::makeProgramFolderCurrent();
    player.setFileName(name);
    player.setAutoRewind(true);
    const auto close = qScopeGuard([&player] { player.Close(); });
    player.Open();
    player.setWait(true);
    player.Play();
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

class CuePlayer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cueIsHeardWholeBeforeTheCallReturns_data();
    void cueIsHeardWholeBeforeTheCallReturns();
    void secondPlayOfAnOpenCue_data();
    void secondPlayOfAnOpenCue();
    void unplayableFileIsRefused_data();
    void unplayableFileIsRefused();
    void otherFormatsAreConverted_data();
    void otherFormatsAreConverted();
    void playWithoutAnOpenDeviceIsRefused();
    void mutedCueLastsItsLengthInSilence_data();
    void mutedCueLastsItsLengthInSilence();

private:
    QTemporaryDir m_recordings;
    TMediaPlayer m_player;
};

void CuePlayer::initTestCase()
{
    QVERIFY2(qEnvironmentVariableIsSet("PULSE_SERVER"),
             "run under scripts/with-test-servers, which provides the sound server");
    gradola::makeProgramFolderCurrent();
    MonitorRecording probe(m_recordings.filePath(QStringLiteral("probe.raw")));
    QVERIFY2(probe.isRecording(), "the test sink's monitor gradola.monitor cannot be recorded");
}

void CuePlayer::cueIsHeardWholeBeforeTheCallReturns_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("right answer") << "bene.wav";
    QTest::newRow("wrong answer") << "male.wav";
    QTest::newRow("wrong start") << "riprova.wav";
}

// Two plays in a row, each recorded on its own: each takes at least the cue's length, sounds
// for about that long, and begins as the cue begins. A busy machine may hold up one play, so
// the prompt return is asked of the quicker of the two.
void CuePlayer::cueIsHeardWholeBeforeTheCallReturns()
{
    QFETCH(QString, name);
    const Cue cue = readCue(name);
    QVERIFY2(!cue.samples.isEmpty(), "the cue is not mono 16-bit PCM at 44.1 kHz");
    const auto [cueStart, cueEnd] = soundingSpan(cue.samples);
    const double cueSoundingMs = (cueEnd - cueStart) * 1000.0 / rate;

    double quickest = 1e9;
    for (int play = 1; play <= 2; ++play) {
        MonitorRecording recording(m_recordings.filePath(QStringLiteral("%1.raw").arg(play)));
        const double took = playAsTheWindowDoes(m_player, name);
        const QList<qint16> heard = recording.stop();

        QVERIFY2(took >= cue.lengthMs(),
                 qPrintable(QStringLiteral("play %1 returned after %2 ms, before the cue's %3 ms")
                                .arg(play)
                                .arg(took)
                                .arg(cue.lengthMs())));
        quickest = std::min(quickest, took);

        const auto [start, end] = soundingSpan(heard);
        QVERIFY2(end > start, qPrintable(QStringLiteral("play %1 was silent").arg(play)));
        const double soundingMs = (end - start) * 1000.0 / rate;
        QVERIFY2(std::abs(soundingMs - cueSoundingMs) <= 20,
                 qPrintable(QStringLiteral("play %1 sounded for %2 ms, the cue for %3 ms")
                                .arg(play)
                                .arg(soundingMs)
                                .arg(cueSoundingMs)));
        const double opening = similarity(cue.samples, cueStart, heard, start, rate / 10);
        QVERIFY2(opening > 0.9,
                 qPrintable(QStringLiteral("play %1 does not begin as the cue does (%2)")
                                .arg(play)
                                .arg(opening)));
    }
    QVERIFY2(quickest <= cue.lengthMs() + 60,
             qPrintable(QStringLiteral("the quicker play took %1 ms for a cue of %2 ms")
                            .arg(quickest)
                            .arg(cue.lengthMs())));
}

void CuePlayer::secondPlayOfAnOpenCue_data()
{
    QTest::addColumn<bool>("autoRewind");
    QTest::addColumn<bool>("waitAgain");
    QTest::addColumn<bool>("heard");
    QTest::addColumn<bool>("waited");

    QTest::newRow("rewinds and waits again") << true << true << true << true;
    QTest::newRow("rewinds; the wait was for the first play only")
        << true << false << true << false;
    QTest::newRow("without rewind stays at the end") << false << true << false << false;
}

// A cue played to its end and played again on the same open device.
void CuePlayer::secondPlayOfAnOpenCue()
{
    QFETCH(bool, autoRewind);
    QFETCH(bool, waitAgain);
    QFETCH(bool, heard);
    QFETCH(bool, waited);

    const QString name = QStringLiteral("riprova.wav");
    const Cue cue = readCue(name);
    m_player.setFileName(name);
    m_player.setAutoRewind(autoRewind);
    const auto close = qScopeGuard([this] { m_player.Close(); });
    m_player.Open();
    m_player.setWait(true);
    m_player.Play();

    MonitorRecording recording(m_recordings.filePath(QStringLiteral("again.raw")));
    if (waitAgain)
        m_player.setWait(true);
    QElapsedTimer timer;
    timer.start();
    m_player.Play();
    const double took = timer.nsecsElapsed() / 1e6;
    if (waited)
        QVERIFY2(took >= cue.lengthMs(), qPrintable(QString::number(took)));
    else
        QVERIFY2(took < 100, qPrintable(QString::number(took)));
    // What the second play sends out is heard within its length.
    QThread::msleep(ulong(std::max(0.0, cue.lengthMs() + 100 - took)));
    const QList<qint16> recorded = recording.stop();

    const auto [start, end] = soundingSpan(recorded);
    QCOMPARE(end > start, heard);
    if (heard) {
        const auto [cueStart, cueEnd] = soundingSpan(cue.samples);
        QVERIFY(similarity(cue.samples, cueStart, recorded, start, rate / 10) > 0.9);
    }
}

void CuePlayer::unplayableFileIsRefused_data()
{
    QTest::addColumn<QString>("kind"); // file, folder, fifo, device or sparse
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");

    QFile bene(QStringLiteral("bene.wav"));
    QVERIFY(bene.open(QIODevice::ReadOnly));
    const QByteArray wave = bene.readAll();

    QTest::newRow("missing") << "file"
                             << "missing.wav" << QByteArray() << "does not exist";
    QTest::newRow("empty") << "file"
                           << "empty.wav" << QByteArray("") << "empty";
    QTest::newRow("text") << "file"
                          << "notes.wav" << QByteArray("Bene! Bravo!\n") << "not a Waveform file";
    QTest::newRow("header only") << "file"
                                 << "header.wav" << wave.left(44) << "data chunk";
    QTest::newRow("cut in the middle") << "file"
                                       << "cut.wav" << wave.left(wave.size() / 2) << "data chunk";
    QTest::newRow("a data size that lies")
        << "file"
        << "lies.wav" << waveFile(44100, 1, 16, 4410, 1, 100'000'000) << "data chunk";
    // These would hold the window: for hours, or for ever.
    QTest::newRow("1 Hz, 80 000 samples")
        << "file"
        << "slow.wav" << waveFile(1, 1, 8, 80'000) << "longer than 30 seconds";
    QTest::newRow("31 s at 8 kHz")
        << "file"
        << "long.wav" << waveFile(8000, 1, 8, 31 * 8000) << "longer than 30 seconds";
    QTest::newRow("a FIFO") << "fifo"
                            << "fifo.wav" << QByteArray() << "not a regular file";
    QTest::newRow("a device") << "device"
                              << "zero.wav" << QByteArray() << "not a regular file";
    QTest::newRow("a folder") << "folder"
                              << "folder.wav" << QByteArray() << "folder";
    QTest::newRow("17 MiB") << "sparse"
                            << "huge.wav" << waveFile(44100, 1, 16, 0) << "larger than 16 MiB";
}

void CuePlayer::unplayableFileIsRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);

    QFile file(name);
    const auto remove = qScopeGuard([&] {
        if (kind == u"folder")
            QDir().rmdir(name);
        else
            QFile::remove(name);
    });
    if (kind == u"fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(name).constData(), 0600), 0);
    } else if (kind == u"device") {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), name));
    } else if (kind == u"folder") {
        QVERIFY(QDir().mkdir(name));
    } else if (!content.isNull()) {
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        if (kind == u"sparse")
            QVERIFY(file.resize(17 * 1024 * 1024));
        file.close();
    }

    m_player.setFileName(name);
    QElapsedTimer timer;
    timer.start();
    try {
        m_player.Open();
        QFAIL("the file was opened");
    } catch (const gradola::DeviceError &error) {
        QVERIFY2(error.message().contains(name)
                     && error.message().contains(reason, Qt::CaseInsensitive),
                 qPrintable(error.message()));
    }
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(!m_player.isOpen());
    m_player.Close();
}

// Cue files in other formats are converted for the output and keep their length.
void CuePlayer::otherFormatsAreConverted_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("lengthMs");

    QTest::newRow("8 kHz, 8-bit, mono") << waveFile(8000, 1, 8, 4000) << 500;
    QTest::newRow("48 kHz, 16-bit, stereo") << waveFile(48000, 2, 16, 12000) << 250;
    QTest::newRow("22.05 kHz, float, stereo") << waveFile(22050, 2, 32, 22050, 3) << 1000;
    QTest::newRow("1 Hz, two samples") << waveFile(1, 1, 16, 2) << 2000;
}

void CuePlayer::otherFormatsAreConverted()
{
    QFETCH(QByteArray, content);
    QFETCH(int, lengthMs);

    const QString name = QStringLiteral("other.wav");
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    const auto remove = qScopeGuard([&file] { file.remove(); });

    m_player.setFileName(name);
    m_player.Open();
    const auto close = qScopeGuard([this] { m_player.Close(); });
    QVERIFY2(std::abs(m_player.Length() - lengthMs) <= 2,
             qPrintable(QString::number(m_player.Length())));
}

void CuePlayer::playWithoutAnOpenDeviceIsRefused()
{
    m_player.setWait(true);
    QVERIFY_THROWS_EXCEPTION(gradola::DeviceError, m_player.Play());
    QVERIFY(!m_player.Wait());
}

void CuePlayer::mutedCueLastsItsLengthInSilence_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content"); // null: the cue itself
    QTest::addColumn<QString>("error");      // what the refusal says; empty: it plays

    QFile bene(QStringLiteral("bene.wav"));
    QVERIFY(bene.open(QIODevice::ReadOnly));
    QTest::newRow("right answer") << "bene.wav" << QByteArray() << "";
    QTest::newRow("wrong answer") << "male.wav" << QByteArray() << "";
    QTest::newRow("wrong start") << "riprova.wav" << QByteArray() << "";
    QTest::newRow("a missing cue is still refused")
        << "missing.wav" << QByteArray() << "does not exist";
    QTest::newRow("a cut cue is still refused")
        << "cut.wav" << bene.readAll().left(1000) << "data chunk";
}

// --mute: the player, made with the muted output, keeps the caller for the cue's length, as a
// cue that plays does, and nothing reaches the sound server's sink; a file that cannot be
// played is refused as ever.
void CuePlayer::mutedCueLastsItsLengthInSilence()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, error);

    QFile file(name);
    const auto remove = qScopeGuard([&] {
        if (!content.isNull())
            file.remove();
    });
    if (!content.isNull()) {
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
    }
    const Cue cue = readCue(name);
    TMediaPlayer muted(&gradola::SoundOutput::muted(), nullptr);
    MonitorRecording recording(m_recordings.filePath(QStringLiteral("muted.raw")));
    double took = 0;
    try {
        took = playAsTheWindowDoes(muted, name);
        QVERIFY2(error.isEmpty(), "the cue was played");
    } catch (const gradola::DeviceError &refusal) {
        QVERIFY2(!error.isEmpty() && refusal.message().contains(name)
                     && refusal.message().contains(error, Qt::CaseInsensitive),
                 qPrintable(refusal.message()));
    }
    QThread::msleep(100); // what a play sent out would be heard by now
    const QList<qint16> heard = recording.stop();
    const auto [start, end] = soundingSpan(heard);
    QVERIFY2(
        end == start,
        qPrintable(
            QStringLiteral("%1 ms of sound reached the sink").arg((end - start) * 1000.0 / rate)));
    if (error.isEmpty()) {
        QVERIFY2(took >= cue.lengthMs() && took <= cue.lengthMs() + 100,
                 qPrintable(QStringLiteral("the call took %1 ms for a cue of %2 ms")
                                .arg(took)
                                .arg(cue.lengthMs())));
    }
}

QTEST_GUILESS_MAIN(CuePlayer)
#include "tst_cueplayer.moc"
