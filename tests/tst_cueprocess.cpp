// The cue player in a process of its own: started from anywhere it finds the cues beside the
// program; without a sound server it fails at once with a clear message instead of hanging; and
// having played, the process still ends when it is told to.
//
// Each case runs this test program again as a child that follows the steps in
// GRADOLA_CUE_STEPS and prints one line per step.

#include "soundserver.h"

#include "audio/TMediaPlayer.h"
#include "core/errors.h"
#include "platform/soundoutput.h"
#include "platform/system.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <grp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The child's steps:
//   muted   (first) play through the muted output, as --mute does
//   folder  make the program's folder current and print it
//   open    open bene.wav
//   play    play it to its end
//   server  use the sound server named in GRADOLA_CUE_SERVER from now on
//   remove  remove the program's own folder (only a copy made for the test)
//   deny    take away the search permission of the program's own folder (only a copy made for
//           the test), and give up root's right to pass by it
//   wait    print "waiting" and sleep
int runChild(const QStringList &steps)
{
    TMediaPlayer player(steps.value(0) == u"muted" ? &gradola::SoundOutput::muted() : nullptr,
                        nullptr);
    for (const QString &step : steps) {
        QString line;
        try {
            if (step == u"muted") {
                line = QStringLiteral("muted");
            } else if (step == u"folder") {
                gradola::makeProgramFolderCurrent();
                line = QStringLiteral("folder ") + QDir::currentPath();
            } else if (step == u"open") {
                player.setFileName(QStringLiteral("bene.wav"));
                player.Open();
                line = QStringLiteral("opened");
            } else if (step == u"play") {
                player.setWait(true);
                player.Play();
                line = QStringLiteral("played");
            } else if (step == u"server") {
                qputenv("PULSE_SERVER", qgetenv("GRADOLA_CUE_SERVER"));
                line = QStringLiteral("server");
            } else if (step == u"remove") {
                const QString folder = QCoreApplication::applicationDirPath();
                if (folder != QDir::cleanPath(qEnvironmentVariable("GRADOLA_CUE_COPY")))
                    return 2;
                line = QDir(folder).removeRecursively() ? QStringLiteral("removed")
                                                        : QStringLiteral("not removed");
            } else if (step == u"deny") {
                const QString folder = QCoreApplication::applicationDirPath();
                if (folder != QDir::cleanPath(qEnvironmentVariable("GRADOLA_CUE_COPY")))
                    return 2;
                // Root passes by any permission: as root, the child becomes nobody, and stays
                // traceable for the leak checker of the sanitized build.
                const bool denied =
                    ::chmod(QFile::encodeName(folder).constData(), 0) == 0
                    && (::geteuid() != 0
                        || (::setgroups(0, nullptr) == 0 && ::setresgid(65534, 65534, 65534) == 0
                            && ::setresuid(65534, 65534, 65534) == 0
                            && ::prctl(PR_SET_DUMPABLE, 1) == 0));
                line = denied ? QStringLiteral("denied") : QStringLiteral("not denied");
            } else if (step == u"wait") {
                std::printf("waiting\n");
                std::fflush(stdout);
                QThread::sleep(30);
                line = QStringLiteral("woke");
            }
        } catch (const gradola::InOutError &error) {
            line = QStringLiteral("InOutError %1: %2").arg(error.code()).arg(error.message());
        } catch (const gradola::DeviceError &error) {
            line = QStringLiteral("DeviceError: ") + error.message();
        }
        std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);
    }
    return 0;
}

using Environment = QList<std::pair<QString, QString>>;

// This program run again as a child that follows `steps`, with the environment changed as given
// (a null value removes a variable). It is killed, if still running, when this goes.
class Child {
public:
    explicit Child(const QString &steps, const Environment &changes = {},
                   const QString &program = QCoreApplication::applicationFilePath(),
                   const QString &folder = QDir::tempPath())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("GRADOLA_CUE_STEPS"), steps);
        for (const auto &[name, value] : changes) {
            if (value.isNull())
                env.remove(name);
            else
                env.insert(name, value);
        }
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(folder);
        m_timer.start();
        m_process.start(program, {});
    }
    ~Child()
    {
        m_process.kill();
        m_process.waitForFinished();
    }

    // Waits at most `limitMs` for the child to print `text`.
    bool waitForOutput(const QByteArray &text, int limitMs = 10000)
    {
        QElapsedTimer waited;
        waited.start();
        while (!m_output.contains(text) && waited.elapsed() < limitMs
               && m_process.state() != QProcess::NotRunning) {
            m_process.waitForReadyRead(50);
            m_output += m_process.readAllStandardOutput();
        }
        return m_output.contains(text);
    }

    // Waits at most `limitMs` for the child to end.
    bool finish(int limitMs = 10000)
    {
        const bool finished = m_process.waitForFinished(limitMs);
        m_output += m_process.readAllStandardOutput();
        m_errors += m_process.readAllStandardError();
        return finished;
    }

    void terminate() { m_process.terminate(); }
    bool crashed() const { return m_process.exitStatus() == QProcess::CrashExit; }
    qint64 elapsed() const { return m_timer.elapsed(); }
    QStringList lines() const
    {
        return QString::fromLocal8Bit(m_output).split(u'\n', Qt::SkipEmptyParts);
    }
    // For failure messages: what the child printed, and its stderr.
    QByteArray said() const { return m_output + "stderr: " + m_errors; }

private:
    QProcess m_process;
    QElapsedTimer m_timer;
    QByteArray m_output;
    QByteArray m_errors;
};

QString programFolder() { return QDir(QCoreApplication::applicationDirPath()).canonicalPath(); }

} // namespace

class CueProcess : public QObject {
    Q_OBJECT

private slots:
    void cuesAreFoundFromAnotherFolder();
    void removedProgramFolderIsAnInOutError();
    void unreachableProgramFolderIsAnInOutError();
    void withoutSoundServerOpenFailsAtOnce_data();
    void withoutSoundServerOpenFailsAtOnce();
    void failedStartOfTheSoundSystemIsRetried();
    void serverLostWhilePlayingEndsThePlay();
    void playedProcessStillEndsWhenTerminated();
    void mutedPlayerLeavesTheSoundSystemAlone_data();
    void mutedPlayerLeavesTheSoundSystemAlone();

private:
    QTemporaryDir m_elsewhere;
};

// Started through a link in another folder, from yet another folder: the current directory
// becomes the folder of the program file itself, where the cues are.
void CueProcess::cuesAreFoundFromAnotherFolder()
{
    const QString link = m_elsewhere.filePath(QStringLiteral("gradola-link"));
    QVERIFY(QFile::link(QCoreApplication::applicationFilePath(), link));
    Child child(QStringLiteral("folder,open"), {}, link);
    QVERIFY2(child.finish(), child.said());
    QCOMPARE(child.lines(),
             QStringList({QStringLiteral("folder ") + programFolder(), QStringLiteral("opened")}));
}

void CueProcess::removedProgramFolderIsAnInOutError()
{
    QTemporaryDir copyFolder;
    const QString copy = copyFolder.filePath(QStringLiteral("program"));
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
    Child child(QStringLiteral("remove,folder"),
                {{QStringLiteral("GRADOLA_CUE_COPY"), copyFolder.path()}}, copy);
    QVERIFY2(child.finish(), child.said());
    QCOMPARE(child.lines(), QStringList({QStringLiteral("removed"),
                                         QStringLiteral("InOutError 2: File not found")}));
}

// A program folder that the program may not enter: the design's "File access denied", not the
// system's own number for it.
void CueProcess::unreachableProgramFolderIsAnInOutError()
{
    QTemporaryDir copyFolder;
    const QString copy = copyFolder.filePath(QStringLiteral("program"));
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
    const auto allow = qScopeGuard([&] {
        QFile::setPermissions(copyFolder.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    Child child(QStringLiteral("deny,folder"),
                {{QStringLiteral("GRADOLA_CUE_COPY"), copyFolder.path()}}, copy);
    QVERIFY2(child.finish(), child.said());
    QCOMPARE(child.lines(), QStringList({QStringLiteral("denied"),
                                         QStringLiteral("InOutError 5: File access denied")}));
}

void CueProcess::withoutSoundServerOpenFailsAtOnce_data()
{
    QTest::addColumn<QString>("server"); // PULSE_SERVER, with DEAD for a socket nobody holds
    QTest::addColumn<QString>("reason");

    QTest::newRow("dead server socket") << "unix:DEAD"
                                        << "Connection refused";
    QTest::newRow("closed port") << "tcp:127.0.0.1:1"
                                 << "Connection refused";
    // Nothing named, nothing in the usual places: no server is started for the game either.
    QTest::newRow("no server anywhere") << QString() << "Cannot open a sound device";
}

void CueProcess::withoutSoundServerOpenFailsAtOnce()
{
    QFETCH(QString, server);
    QFETCH(QString, reason);

    QTemporaryDir runtime; // holds no server's socket
    Child child(
        QStringLiteral("folder,open"),
        {{QStringLiteral("PULSE_SERVER"),
          server.isNull() ? QString()
                          : QString(server).replace(QStringLiteral("DEAD"),
                                                    runtime.filePath(QStringLiteral("dead")))},
         {QStringLiteral("XDG_RUNTIME_DIR"), runtime.path()},
         {QStringLiteral("PULSE_RUNTIME_PATH"), runtime.path()},
         {QStringLiteral("HOME"), runtime.path()},
         {QStringLiteral("DISPLAY"), QString()}});
    QVERIFY2(child.finish(), "the child hung: " + child.said());
    QVERIFY2(child.elapsed() < 5000,
             qPrintable(QStringLiteral("the child took %1 ms").arg(child.elapsed())));
    const QStringList lines = child.lines();
    QVERIFY2(lines.size() == 2 && lines[1].startsWith(u"DeviceError: Cannot open a sound device")
                 && lines[1].contains(reason),
             child.said());
}

// A sound server that could not be reached is tried again by the next Open.
void CueProcess::failedStartOfTheSoundSystemIsRetried()
{
    QTemporaryDir runtime;
    Child child(QStringLiteral("folder,open,server,open"),
                {{QStringLiteral("PULSE_SERVER"),
                  QStringLiteral("unix:") + runtime.filePath(QStringLiteral("dead"))},
                 {QStringLiteral("GRADOLA_CUE_SERVER"), qEnvironmentVariable("PULSE_SERVER")}});
    QVERIFY2(child.finish(), child.said());
    const QStringList lines = child.lines();
    QVERIFY2(lines.size() == 4 && lines[1].startsWith(u"DeviceError: ") && lines[3] == u"opened",
             child.said());
}

// A server that goes away in the middle of a cue ends the play at once, without an error.
void CueProcess::serverLostWhilePlayingEndsThePlay()
{
    PrivateSoundServer server;
    QVERIFY2(server.start(), server.errors().constData());

    Child child(QStringLiteral("folder,open,play"),
                {{QStringLiteral("PULSE_SERVER"), server.address()}});
    QVERIFY2(child.waitForOutput("opened\n"), child.said());
    QVERIFY(server.waitForPlaying()); // into the cue, which lasts 930 ms
    server.kill();
    QElapsedTimer sinceLoss;
    sinceLoss.start();
    QVERIFY2(child.finish(5000), "the play did not end");
    QVERIFY2(sinceLoss.elapsed() < 500, qPrintable(QString::number(sinceLoss.elapsed())));
    QCOMPARE(child.lines().mid(1),
             QStringList({QStringLiteral("opened"), QStringLiteral("played")}));
}

// The sound system must not take over the signals that end the program.
void CueProcess::playedProcessStillEndsWhenTerminated()
{
    Child child(QStringLiteral("folder,open,wait"));
    QVERIFY2(child.waitForOutput("opened\nwaiting\n"), child.said());
    child.terminate();
    QVERIFY2(child.finish(3000), "the child lives on after SIGTERM");
    QVERIFY(child.crashed());
}

void CueProcess::mutedPlayerLeavesTheSoundSystemAlone_data()
{
    QTest::addColumn<bool>("muted");
    QTest::addColumn<bool>("server"); // a sound server of the test's own, else none anywhere
    QTest::addColumn<QStringList>("said");

    const QStringList played{"opened", "played", "waiting"};
    QTest::newRow("muted, with a server: never its client")
        << true << true << QStringList{"muted"} + played;
    QTest::newRow("muted, with no server anywhere: no error")
        << true << false << QStringList{"muted"} + played;
    // What the check sees of a player that is not muted.
    QTest::newRow("not muted: the server's client") << false << true << played;
}

// --mute: the player touches no sound system at all. A player that has played stays the sound
// server's client as long as its process runs; a muted one never becomes one, and plays on a
// machine without any server just the same.
void CueProcess::mutedPlayerLeavesTheSoundSystemAlone()
{
    QFETCH(bool, muted);
    QFETCH(bool, server);
    QFETCH(QStringList, said);

    PrivateSoundServer sounds;
    QTemporaryDir runtime; // holds no server's socket
    Environment environment{{QStringLiteral("XDG_RUNTIME_DIR"), runtime.path()},
                            {QStringLiteral("PULSE_RUNTIME_PATH"), runtime.path()},
                            {QStringLiteral("HOME"), runtime.path()},
                            {QStringLiteral("DISPLAY"), QString()}};
    if (server) {
        QVERIFY2(sounds.start(), sounds.errors().constData());
        environment.append({QStringLiteral("PULSE_SERVER"), sounds.address()});
    } else {
        environment.append({QStringLiteral("PULSE_SERVER"),
                            QStringLiteral("unix:") + runtime.filePath(QStringLiteral("none"))});
    }
    Child child(QStringList{muted ? "muted,folder" : "folder", "open,play,wait"}.join(u','),
                environment);
    QVERIFY2(child.waitForOutput("waiting\n"), child.said());
    QStringList lines = child.lines();
    lines.removeIf([](const QString &line) { return line.startsWith(u"folder "); });
    QCOMPARE(lines, said);
    if (!server)
        return;
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("-s"), sounds.address(),
                                          QStringLiteral("list"), QStringLiteral("clients")});
    QVERIFY(pactl.waitForFinished(5000) && pactl.exitCode() == 0);
    const QByteArray clients = pactl.readAllStandardOutput();
    QVERIFY2(clients.contains("application.name = \"Gradola\"") == !muted, clients.constData());
}

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    if (qEnvironmentVariableIsSet("GRADOLA_CUE_STEPS"))
        return runChild(qEnvironmentVariable("GRADOLA_CUE_STEPS").split(u','));
    CueProcess test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_cueprocess.moc"
