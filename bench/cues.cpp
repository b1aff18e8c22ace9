// How long a cue keeps the window waiting: each cue is played as the window plays it (open,
// play to its end, close), and the time the call takes is compared with the cue's length.
// A recording of the test sink's monitor shows when each cue was really heard.
//
// Run: scripts/with-test-servers build/bench/cues [plays per cue, 20 by default]

#include "audio/TMediaPlayer.h"
#include "audio/programfolder.h"
#include "core/errors.h"

#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <chrono>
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

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Records the sink's monitor as mono 16-bit samples at 44.1 kHz and notes when each block
// arrived, so the moment a sample was heard can be read back (a few ms late at most).
class MonitorRecorder {
public:
    static constexpr int rate = 44100;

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
                        const_cast<char *>("--latency-msec=5"),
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

    // The first and last moments between `from` and `to` when the sound was not silent.
    std::optional<std::pair<Clock::time_point, Clock::time_point>>
    soundingSpan(Clock::time_point from, Clock::time_point to) const
    {
        const std::lock_guard lock(m_mutex);
        std::optional<Clock::time_point> first;
        Clock::time_point last;
        size_t begin = 0;
        for (const Arrival &arrival : m_arrivals) {
            for (size_t i = begin; i < arrival.end; ++i) {
                const Clock::time_point heard =
                    arrival.at - std::chrono::microseconds((arrival.end - i) * 1'000'000 / rate);
                if (heard < from || heard > to || std::abs(m_samples[i]) < silence)
                    continue;
                if (!first)
                    first = heard;
                last = heard;
            }
            begin = arrival.end;
        }
        if (!first)
            return std::nullopt;
        return std::pair{*first, last};
    }

private:
    static constexpr int silence = 16; // of 32767; the cues fade out to zero

    void read()
    {
        std::int16_t block[4096];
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

struct Play {
    double overhead;  // return minus call, minus the cue's length
    double openTime;  // from the call to the end of Open
    double heardLate; // the cue's last sound, heard after the return (negative: before)
    double startLate; // the cue's first sound, heard after Play began
};

struct Summary {
    double median;
    double min;
    double max;
};

Summary summarise(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.front(), values.back()};
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const int plays = argc > 1 ? std::max(2, std::atoi(argv[1])) : 20;
    const QString cues[] = {QStringLiteral("bene.wav"), QStringLiteral("male.wav"),
                            QStringLiteral("riprova.wav")};

    MonitorRecorder monitor;
    for (int i = 0; i < 200 && !monitor.isRecording(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!monitor.isRecording())
        std::fprintf(stderr, "cues: the monitor gradola.monitor cannot be recorded\n");

    TMediaPlayer player;
    std::vector<std::vector<Play>> results;
    try {
        for (const QString &cue : cues) {
            std::vector<Play> &cuePlays = results.emplace_back();
            for (int i = 0; i < plays; ++i) {
                const Clock::time_point called = Clock::now();
                gradola::makeProgramFolderCurrent();
                player.setFileName(cue);
                player.setAutoRewind(true);
                player.Open();
                const Clock::time_point opened = Clock::now();
                const int length = player.Length();
                player.setWait(true);
                player.Play();
                const Clock::time_point returned = Clock::now();
                player.Close();
                // Between plays, so that each play's sound is told apart in the recording.
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
                const auto heard = monitor.soundingSpan(called, Clock::now());
                cuePlays.push_back({msBetween(called, returned) - length, msBetween(called, opened),
                                    heard ? msBetween(returned, heard->second) : qQNaN(),
                                    heard ? msBetween(opened, heard->first) : qQNaN()});
            }
        }
    } catch (const gradola::Error &error) {
        std::fprintf(stderr, "cues: %s\n", error.what());
        return 1;
    }

    const bool recorded = monitor.isRecording();
    std::printf("%d plays of each cue, as PlayWave plays them; times in ms\n", plays);
    std::printf("overhead: the call's return minus the cue's length (negative: early)\n");
    if (recorded)
        std::printf("first sound: after Play began; last sound: after the call returned "
                    "(negative: before), both as the sink's monitor heard them\n");
    std::printf("\n%-12s %8s %8s %8s %12s %12s %12s\n", "cue", "overhead", "", "", "first sound",
                "last sound", "");
    std::printf("%-12s %8s %8s %8s %12s %12s %12s\n", "", "median", "min", "max", "median",
                "median", "max");
    for (size_t c = 0; c < results.size(); ++c) {
        // The very first play also starts the sound system; it is reported on its own below.
        std::vector<double> overhead, startLate, heardLate;
        for (size_t i = c == 0 ? 1 : 0; i < results[c].size(); ++i) {
            overhead.push_back(results[c][i].overhead);
            startLate.push_back(results[c][i].startLate);
            heardLate.push_back(results[c][i].heardLate);
        }
        const Summary o = summarise(overhead);
        std::printf("%-12s %8.1f %8.1f %8.1f", qPrintable(cues[c]), o.median, o.min, o.max);
        if (recorded) {
            const Summary s = summarise(startLate), h = summarise(heardLate);
            std::printf(" %12.1f %12.1f %12.1f", s.median, h.median, h.max);
        }
        std::printf("\n");
    }

    std::vector<double> laterOverheads, laterOpens;
    for (size_t i = 1; i < results.front().size(); ++i) {
        laterOverheads.push_back(results.front()[i].overhead);
        laterOpens.push_back(results.front()[i].openTime);
    }
    const Play &first = results.front().front();
    std::printf("\nfirst play after start-up: overhead %.1f, of which Open %.1f; later plays of "
                "%s: overhead %.1f, Open %.1f (medians)\n",
                first.overhead, first.openTime, qPrintable(cues[0]),
                summarise(laterOverheads).median, summarise(laterOpens).median);
    return 0;
}
