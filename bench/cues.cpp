// How long a cue keeps the window waiting, as the child hears it. Each cue is played through
// PlayWave, exactly as a turn calls it (the program's folder made current, the file opened and
// checked, played with Wait, closed), while the test sink's monitor is recorded:
//   - late: when PlayWave returned, after the cue's last sample was heard (never negative);
//   - extra silence: two cues played back to back, the silence heard between them beyond the
//     files' own leading and trailing silence.
//
// Run: scripts/with-test-servers build/bench/cues [plays, 20 by default]

#include "Unit1.h"

#include <QApplication>
#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

using Clock = std::chrono::steady_clock;

namespace {

constexpr int rate = 44100;
constexpr int silence = 16; // of 32767: the cues fade in from and out to zero

double ms(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

double msBetween(Clock::time_point from, Clock::time_point to) { return ms(to - from); }

Clock::duration samplesDuration(qsizetype samples)
{
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::microseconds(samples * 1'000'000 / rate));
}

// A cue file's own silence before its first and after its last sounding sample (44.1 kHz mono
// 16-bit PCM, as the cues are).
struct CueFile {
    Clock::duration lead{};
    Clock::duration tail{};
};

std::optional<CueFile> readCueFile(const QString &name)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    const qsizetype data = bytes.indexOf("data", 36);
    if (!bytes.startsWith("RIFF") || data < 0)
        return std::nullopt;
    const qsizetype count =
        std::min<qsizetype>(qFromLittleEndian<quint32>(bytes.constData() + data + 4),
                            bytes.size() - data - 8)
        / 2;
    const auto sample = [&](qsizetype i) {
        return std::abs(qFromLittleEndian<qint16>(bytes.constData() + data + 8 + 2 * i));
    };
    qsizetype first = 0;
    while (first < count && sample(first) < silence)
        ++first;
    qsizetype last = count;
    while (last > first && sample(last - 1) < silence)
        --last;
    return CueFile{samplesDuration(first), samplesDuration(count - last)};
}

// Records the sink's monitor as mono 16-bit samples at 44.1 kHz in blocks of about 1 ms, and
// notes when each block arrived: a sample was heard at most a block or two before its block
// arrived, so times read back are late by 1 to 2 ms at most.
class MonitorRecorder {
public:
    MonitorRecorder()
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        char *argv[] = {const_cast<char *>("parec"),
                        const_cast<char *>("-d"),
                        const_cast<char *>("gradola.monitor"),
                        const_cast<char *>("--latency-msec=1"),
                        const_cast<char *>("--raw"),
                        const_cast<char *>("--format=s16le"),
                        const_cast<char *>("--channels=1"),
                        const_cast<char *>("--rate=44100"),
                        nullptr};
        const bool spawned = posix_spawnp(&m_pid, "parec", &actions, nullptr, argv, environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (!spawned) {
            ::close(fds[0]);
            return;
        }
        m_fd = fds[0];
        m_reader = std::thread([this] { read(); });
    }

    ~MonitorRecorder()
    {
        if (m_fd < 0)
            return;
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
        m_reader.join();
        ::close(m_fd);
    }

    bool isRecording() const
    {
        const std::lock_guard lock(m_mutex);
        return !m_arrivals.empty();
    }

    // A sounding sample: when it was heard, and where it lies in the recording.
    struct Heard {
        Clock::time_point at;
        size_t index;
    };

    // The samples that sounded between `from` and `to`, in order.
    std::vector<Heard> sounding(Clock::time_point from, Clock::time_point to) const
    {
        const std::lock_guard lock(m_mutex);
        std::vector<Heard> heard;
        size_t begin = 0;
        for (const Arrival &arrival : m_arrivals) {
            for (size_t i = begin; i < arrival.end; ++i) {
                const Clock::time_point at =
                    arrival.at - samplesDuration(qsizetype(arrival.end - i));
                if (at >= from && at <= to && std::abs(m_samples[i]) >= silence)
                    heard.push_back({at, i});
            }
            begin = arrival.end;
        }
        return heard;
    }

private:
    void read()
    {
        std::int16_t block[2048];
        for (;;) {
            const ssize_t n = ::read(m_fd, block, sizeof block);
            if (n <= 0)
                break;
            const Clock::time_point now = Clock::now();
            const std::lock_guard lock(m_mutex);
            m_samples.insert(m_samples.end(), block, block + n / 2);
            m_arrivals.push_back({m_samples.size(), now});
        }
    }

    struct Arrival {
        size_t end;
        Clock::time_point at;
    };
    pid_t m_pid = 0;
    int m_fd = -1;
    std::thread m_reader;
    mutable std::mutex m_mutex;
    std::vector<std::int16_t> m_samples;
    std::vector<Arrival> m_arrivals;
};

struct Summary {
    double median = qQNaN();
    double min = qQNaN();
    double max = qQNaN();
    size_t count = 0;
};

Summary summarise(std::vector<double> values)
{
    values.erase(
        std::remove_if(values.begin(), values.end(), [](double v) { return std::isnan(v); }),
        values.end());
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back(), n};
}

void print(const char *what, const Summary &s)
{
    std::printf("%-44s median %6.1f  min %6.1f  max %6.1f  (%zu)\n", what, s.median, s.min, s.max,
                s.count);
}

// Lets the recording catch up with what was just played, and keeps plays apart.
void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(200)); }

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int plays = argc > 1 ? std::max(2, std::atoi(argv[1])) : 20;
    const QString cues[] = {QStringLiteral("bene.wav"), QStringLiteral("male.wav"),
                            QStringLiteral("riprova.wav")};

    TForm1 form;
    MonitorRecorder monitor;
    for (int i = 0; i < 200 && !monitor.isRecording(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!monitor.isRecording()) {
        std::fprintf(stderr, "cues: the monitor gradola.monitor cannot be recorded\n");
        return 1;
    }

    std::vector<CueFile> files;
    for (const QString &cue : cues) {
        const auto file = readCueFile(QCoreApplication::applicationDirPath() + u'/' + cue);
        if (!file) {
            std::fprintf(stderr, "cues: %s is not a 44.1 kHz mono 16-bit file\n", qPrintable(cue));
            return 1;
        }
        files.push_back(*file);
    }

    try {
        // Single plays: the return against the end of the file as heard.
        std::vector<double> late[3], first;
        for (int i = 0; i < plays; ++i) {
            for (int c = 0; c < 3; ++c) {
                const Clock::time_point called = Clock::now();
                PlayWave(cues[c]);
                const Clock::time_point returned = Clock::now();
                settle();
                const auto heard = monitor.sounding(called, Clock::now());
                const double value =
                    heard.empty() ? qQNaN() : msBetween(heard.back().at + files[c].tail, returned);
                (i == 0 && c == 0 ? first : late[c]).push_back(value);
            }
        }

        // Back to back: the silence recorded between the first cue's last sounding sample and
        // the second cue's first, counted in samples of the recording (the monitor runs on, in
        // silence, between cues), so the recorder's own scheduling does not blur it.
        std::vector<double> extra[3];
        for (int i = 0; i < plays; ++i) {
            for (int c = 0; c < 3; ++c) {
                const int next = (c + i) % 3; // the same cue, and the others after it
                const Clock::time_point called = Clock::now();
                PlayWave(cues[c]);
                const Clock::time_point between = Clock::now();
                PlayWave(cues[next]);
                settle();
                const auto before = monitor.sounding(called, between);
                const auto after = monitor.sounding(between, Clock::now());
                extra[c].push_back(before.empty() || after.empty()
                                       ? qQNaN()
                                       : ms(samplesDuration(qsizetype(after.front().index
                                                                      - before.back().index - 1)))
                                             - ms(files[c].tail + files[next].lead));
            }
        }

        std::printf("PlayWave as a turn calls it, %d plays of each cue; times in ms\n", plays);
        std::printf("late: the return after the cue's last sample was heard (negative: before)\n");
        std::printf("extra silence: between two cues played back to back, beyond the files' "
                    "own\n\n");
        std::vector<double> allLate, allExtra;
        for (int c = 0; c < 3; ++c) {
            print(qPrintable(QStringLiteral("late, %1").arg(cues[c])), summarise(late[c]));
            allLate.insert(allLate.end(), late[c].begin(), late[c].end());
        }
        print("late, all cues", summarise(allLate));
        print("late, the first cue of the process", summarise(first));
        for (int c = 0; c < 3; ++c) {
            print(qPrintable(QStringLiteral("extra silence after %1").arg(cues[c])),
                  summarise(extra[c]));
            allExtra.insert(allExtra.end(), extra[c].begin(), extra[c].end());
        }
        print("extra silence, all pairs", summarise(allExtra));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "cues: %s\n", error.what());
        return 1;
    }
    return 0;
}
