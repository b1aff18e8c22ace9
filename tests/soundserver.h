#pragma once

// A PulseAudio server of the test's own, with a null sink "private", on a socket in a folder of
// its own: the test can freeze it, let it go on, kill it, and start it again on the same socket.

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <sys/types.h>

class PrivateSoundServer {
public:
    PrivateSoundServer() = default;
    ~PrivateSoundServer() { kill(); }
    PrivateSoundServer(const PrivateSoundServer &) = delete;
    PrivateSoundServer &operator=(const PrivateSoundServer &) = delete;

    // The address for PULSE_SERVER.
    QString address() const { return QStringLiteral("unix:") + socket(); }

    // Starts the server and waits, at most 10 s, until it answers; returns whether it does. Its
    // log is in errors() when it does not.
    bool start()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_folder.path());
        env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_folder.path());
        // No session bus, and no X display through which D-Bus would start one: servers started
        // that way all meet on one bus, where each claims the name org.PulseAudio1, and a second
        // server (of a test running beside this one) exits at once because it is taken.
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.remove(QStringLiteral("DISPLAY"));
        m_server.setProcessEnvironment(env);
        m_server.start(
            QStringLiteral("pulseaudio"),
            {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
             QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
             QStringLiteral("--log-target=stderr"), QStringLiteral("-L"),
             QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + socket(),
             QStringLiteral("-L"),
             QStringLiteral("module-null-sink sink_name=private norewinds=1")});
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 10000 && m_server.state() != QProcess::NotRunning) {
            if (QFileInfo::exists(socket()) && answers())
                return true;
            QThread::msleep(20);
        }
        return false;
    }

    // Waits, at most timeoutMs, until a stream plays on the server's sink; returns whether one
    // does. A fault made after this meets a cue in the middle, however slowly the player started.
    bool waitForPlaying(int timeoutMs = 5000) const
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < timeoutMs) {
            QProcess pactl;
            pactl.start(QStringLiteral("pactl"),
                        {QStringLiteral("-s"), address(), QStringLiteral("list"),
                         QStringLiteral("short"), QStringLiteral("sink-inputs")});
            if (pactl.waitForFinished(2000) && pactl.exitCode() == 0
                && !pactl.readAllStandardOutput().trimmed().isEmpty())
                return true;
            QThread::msleep(10);
        }
        return false;
    }

    void freeze() { signal(SIGSTOP); }
    void resume() { signal(SIGCONT); }

    void kill()
    {
        if (m_server.state() == QProcess::NotRunning)
            return;
        m_server.kill();
        m_server.waitForFinished();
    }

    QByteArray errors() { return m_server.readAllStandardError(); }

private:
    QString socket() const { return m_folder.filePath(QStringLiteral("socket")); }

    bool answers() const
    {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"),
                    {QStringLiteral("-s"), address(), QStringLiteral("info")});
        return pactl.waitForFinished(2000) && pactl.exitCode() == 0;
    }

    void signal(int number)
    {
        if (m_server.state() != QProcess::NotRunning)
            ::kill(pid_t(m_server.processId()), number);
    }

    QTemporaryDir m_folder;
    QProcess m_server;
};
