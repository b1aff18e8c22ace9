// A sound server that freezes or dies never holds the window: each fault is made for real on a
// server of the test's own, before a cue (with the game connected to it, or not yet) and in the
// middle of one. The window's thread is the one that calls PlayWave, so the time a
// call takes is the time the window does not answer. Once the server is back, cues play again
// without a restart.

#include "formfixture.h"
#include "soundserver.h"

#include "core/errors.h"

#include <QElapsedTimer>
#include <QTest>

#include <optional>
#include <thread>

namespace {

constexpr int cueMs = 840; // the cues last 0.85 to 0.93 s: a call that took less was not heard

struct Outcome {
    qint64 ms;
    std::optional<QString> error; // the device error's message, if one was raised
};

Outcome playWave(const QString &name)
{
    QElapsedTimer timer;
    timer.start();
    try {
        PlayWave(name);
    } catch (const gradola::DeviceError &error) {
        return {timer.elapsed(), error.message()};
    }
    return {timer.elapsed(), std::nullopt};
}

QByteArray describe(const Outcome &outcome)
{
    return QByteArray::number(outcome.ms) + " ms, "
           + (outcome.error ? "error: " + outcome.error->toUtf8() : QByteArray("no error"));
}

} // namespace

class SoundFaults : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void faultNeverHoldsTheWindow_data();
    void faultNeverHoldsTheWindow();

private:
    std::unique_ptr<PrivateSoundServer> m_server;
    std::unique_ptr<TForm1> m_form;
};

void SoundFaults::init()
{
    m_server = std::make_unique<PrivateSoundServer>();
    QVERIFY2(m_server->start(), m_server->errors().constData());
    qputenv("PULSE_SERVER", m_server->address().toUtf8());
    m_form = createForm();
}

void SoundFaults::cleanup()
{
    m_form.reset();
    m_server.reset();
}

void SoundFaults::faultNeverHoldsTheWindow_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("when");
    QTest::addColumn<bool>("refused"); // whether the cue that meets the fault raises the error

    // A server that stops answering once connected ends the cue silently; one that never
    // answers the connection, or that went away, makes the cue raise the device error.
    QTest::newRow("frozen, connected") << "freeze"
                                       << "connected" << false;
    QTest::newRow("frozen before it connects") << "freeze"
                                               << "new" << true;
    QTest::newRow("frozen during a cue") << "freeze"
                                         << "during" << false;
    QTest::newRow("killed, connected") << "kill"
                                       << "connected" << true;
    QTest::newRow("killed during a cue") << "kill"
                                         << "during" << false;
}

void SoundFaults::faultNeverHoldsTheWindow()
{
    QFETCH(QString, fault);
    QFETCH(QString, when);
    QFETCH(bool, refused);

    const Outcome first = playWave(QStringLiteral("riprova.wav"));
    QVERIFY2(!first.error && first.ms >= cueMs, describe(first));
    if (when == u"new") {
        // The game's connection dies with this server, and the next cue meets a new one.
        m_server->kill();
        QVERIFY2(m_server->start(), m_server->errors().constData());
    }

    const auto makeFault = [&] {
        if (fault == u"freeze")
            m_server->freeze();
        else
            m_server->kill();
    };
    std::thread during;
    bool playing = true; // in the "during" rows: whether the cue played when the fault came
    if (when == u"during")
        during = std::thread([&] {
            playing = m_server->waitForPlaying();
            makeFault();
        });
    else {
        makeFault();
        QTest::qSleep(200); // the child clicks a moment later
    }
    const Outcome met = playWave(QStringLiteral("bene.wav"));
    if (during.joinable())
        during.join();
    QVERIFY2(playing, "the cue never reached the server");
    QVERIFY2(met.ms < 3000, describe(met));
    QVERIFY2(bool(met.error) == refused, describe(met));
    if (fault == u"kill") // a dead server is seen at once (measured: within a few ms)
        QVERIFY2(met.ms < 1000, describe(met));

    // While the fault lasts, the next cue is refused at once.
    const Outcome next = playWave(QStringLiteral("riprova.wav"));
    QVERIFY2(next.error && next.ms < 1500, describe(next));

    // Once the server is back, cues play again, within moments.
    if (fault == u"freeze")
        m_server->resume();
    else
        QVERIFY2(m_server->start(), m_server->errors().constData());
    QElapsedTimer back;
    back.start();
    Outcome again = playWave(QStringLiteral("bene.wav"));
    while (again.error && back.elapsed() < 3000) {
        QTest::qSleep(100);
        again = playWave(QStringLiteral("bene.wav"));
    }
    QVERIFY2(!again.error && again.ms >= cueMs, describe(again));
    qInfo("the cue that met the fault: %s; the next: %s; back %lld ms after the server",
          describe(met).constData(), describe(next).constData(), back.elapsed());
}

QTEST_MAIN(SoundFaults)
#include "tst_soundfaults.moc"
