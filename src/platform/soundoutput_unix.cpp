// The sound output on Linux: the desktop's sound server, through libpulse.
#include "soundoutput.h"

#include "core/errors.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/proplist.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <condition_variable>
#include <mutex>

namespace gradola {

namespace {

using Clock = SoundOutput::Clock;
using namespace std::chrono_literals;

// How long the window waits for the sound server to connect or to open a cue's stream: either
// takes a few ms, so a server that does not answer within this is frozen (stopped, not dead).
constexpr auto answerLimit = 1s;

// Takes the threaded main loop's lock for a scope.
class LoopLock {
public:
    explicit LoopLock(pa_threaded_mainloop *loop)
        : m_loop(loop)
    {
        pa_threaded_mainloop_lock(m_loop);
    }
    ~LoopLock() { pa_threaded_mainloop_unlock(m_loop); }
    LoopLock(const LoopLock &) = delete;
    LoopLock &operator=(const LoopLock &) = delete;

private:
    pa_threaded_mainloop *m_loop;
};

// The output through the sound server's own interface (PulseAudio, or PipeWire's server for it).
//
// Every cue gets a stream of its own, and the whole cue is written to the server at once: the
// server plays it from its own buffer, so a busy machine cannot make it run dry, and the server
// says when the last sample has been played. The connection to the server stays open between
// cues. Nothing here ever waits on the server without a bound: the server's replies arrive on
// the main loop's own thread, and the caller waits for them with a limit. A server that froze
// keeps its replies, and the next cue is refused at once until it answers again.
class PulseOutput final : public SoundOutput {
public:
    PulseOutput() = default;
    PulseOutput(const PulseOutput &) = delete;
    PulseOutput &operator=(const PulseOutput &) = delete;

    ~PulseOutput() override
    {
        if (!m_loop)
            return;
        closeStream();
        closeContext();
        pa_threaded_mainloop_stop(m_loop); // never held by the server: nothing waits on its replies
        pa_threaded_mainloop_free(m_loop);
    }

    void prepare(const QString &fileName) override
    {
        const auto refused = [&fileName](const QString &reason) {
            return DeviceError(
                QStringLiteral("Cannot open a sound device for '%1': %2").arg(fileName, reason));
        };
        if (!m_loop && !startLoop())
            throw DeviceError(QStringLiteral("No sound output: the sound system cannot start"));

        std::unique_lock lock(m_mutex);
        if (m_unanswered)
            throw refused(QStringLiteral("the sound system does not answer"));
        if (!m_context || m_contextFailed) {
            lock.unlock();
            connect();
            lock.lock();
        } else if (!m_contextReady && Clock::now() - m_connectStarted > answerLimit) {
            throw refused(QStringLiteral("the sound system does not answer"));
        }
        if (!m_changed.wait_until(lock, m_connectStarted + answerLimit,
                                  [this] { return m_contextReady || m_contextFailed; }))
            throw refused(QStringLiteral("the sound system does not answer"));
        if (m_contextFailed)
            throw refused(m_contextError);
    }

    void play(std::shared_ptr<const Sound> sound) override
    {
        closeStream();
        if (!m_loop || sound->samples.empty())
            return;
        const LoopLock loopLock(m_loop);
        {
            const std::lock_guard lock(m_mutex);
            if (!m_contextReady)
                return;
            m_sound = std::move(sound);
            m_streamReady = m_heard = m_streamFailed = false;
            m_played = Clock::now();
        }
        pa_sample_spec spec{PA_SAMPLE_S16NE, Sound::rate, 1};
        pa_proplist *properties = pa_proplist_new();
        pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "game");
        m_stream = pa_stream_new_with_proplist(m_context, "Gradola", &spec, nullptr, properties);
        pa_proplist_free(properties);
        if (!m_stream) {
            streamEnded(false);
            return;
        }
        pa_stream_set_state_callback(m_stream, &PulseOutput::streamState, this);
        // The server may keep the whole cue (at most 30 s, 2.6 MB) and starts once it has it.
        const auto bytes = std::uint32_t(m_sound->samples.size() * sizeof(std::int16_t));
        pa_buffer_attr buffer{};
        buffer.maxlength = std::uint32_t(-1);
        buffer.tlength = bytes;
        buffer.prebuf = bytes;
        buffer.minreq = std::uint32_t(-1);
        buffer.fragsize = std::uint32_t(-1);
        if (pa_stream_connect_playback(m_stream, nullptr, &buffer, PA_STREAM_NOFLAGS, nullptr,
                                       nullptr)
            < 0)
            streamEnded(false);
    }

    bool waitUntilHeard(Clock::time_point giveUp) override
    {
        std::unique_lock lock(m_mutex);
        if (!m_sound)
            return false;
        // A stream that the server does not open in time will not play: the server froze.
        const bool opened =
            m_changed.wait_until(lock, std::min(giveUp, m_played + answerLimit),
                                 [this] { return m_streamReady || m_streamFailed || !m_sound; });
        if (opened)
            m_changed.wait_until(lock, giveUp,
                                 [this] { return m_heard || m_streamFailed || !m_sound; });
        const bool heard = m_sound && m_heard;
        const bool unanswered = m_sound && !m_heard && !m_streamFailed;
        lock.unlock();
        if (unanswered)
            noteUnanswered();
        closeStream();
        return heard;
    }

    void stop(const Sound *sound) noexcept override
    {
        {
            const std::lock_guard lock(m_mutex);
            if (!m_sound || m_sound.get() != sound)
                return;
        }
        closeStream();
    }

private:
    bool startLoop()
    {
        m_loop = pa_threaded_mainloop_new();
        if (m_loop && pa_threaded_mainloop_start(m_loop) == 0)
            return true;
        if (m_loop)
            pa_threaded_mainloop_free(m_loop);
        m_loop = nullptr;
        return false;
    }

    // Starts a new connection to the server; its state arrives through contextState.
    void connect()
    {
        const LoopLock loopLock(m_loop);
        closeContextLocked();
        pa_proplist *properties = pa_proplist_new();
        pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Gradola");
        pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "it.gradola.Gradola");
        pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, "gradola");
        m_context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_loop), "Gradola",
                                                 properties);
        pa_proplist_free(properties);
        {
            const std::lock_guard lock(m_mutex);
            m_connectStarted = Clock::now();
            m_contextReady = m_contextFailed = false;
        }
        if (!m_context) {
            connectFailed(QStringLiteral("the sound system cannot start"));
            return;
        }
        // The state callback runs at once from the connect too; it takes the mutex itself.
        pa_context_set_state_callback(m_context, &PulseOutput::contextState, this);
        // A sound server is the desktop's to start, never a game's.
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            connectFailed(QString::fromUtf8(pa_strerror(pa_context_errno(m_context))));
    }

    void connectFailed(const QString &reason)
    {
        const std::lock_guard lock(m_mutex);
        m_contextFailed = true;
        m_contextError = reason;
        m_changed.notify_all();
    }

    // Runs on the main loop's thread.
    static void contextState(pa_context *context, void *userdata)
    {
        auto *self = static_cast<PulseOutput *>(userdata);
        const pa_context_state_t state = pa_context_get_state(context);
        const std::lock_guard lock(self->m_mutex);
        if (state == PA_CONTEXT_READY) {
            self->m_contextReady = true;
        } else if (!PA_CONTEXT_IS_GOOD(state)) {
            self->m_contextReady = false;
            self->m_contextFailed = true;
            self->m_unanswered = false; // the next cue connects anew
            self->m_contextError = QString::fromUtf8(pa_strerror(pa_context_errno(context)));
        }
        self->m_changed.notify_all();
    }

    // Runs on the main loop's thread: once the stream is open, the whole cue goes to the server,
    // which is asked to say when it has played it.
    static void streamState(pa_stream *stream, void *userdata)
    {
        auto *self = static_cast<PulseOutput *>(userdata);
        if (stream != self->m_stream)
            return; // a stream already closed
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_READY) {
            std::shared_ptr<const Sound> sound;
            {
                const std::lock_guard lock(self->m_mutex);
                self->m_streamReady = true;
                sound = self->m_sound;
                self->m_changed.notify_all();
            }
            if (!sound
                || pa_stream_write(stream, sound->samples.data(),
                                   sound->samples.size() * sizeof(std::int16_t), nullptr, 0,
                                   PA_SEEK_RELATIVE)
                       < 0) {
                self->streamEnded(false);
                return;
            }
            if (pa_operation *drain = pa_stream_drain(stream, &PulseOutput::drained, self))
                pa_operation_unref(drain);
            else
                self->streamEnded(false);
        } else if (!PA_STREAM_IS_GOOD(state)) {
            self->streamEnded(false);
        }
    }

    static void drained(pa_stream *stream, int success, void *userdata)
    {
        auto *self = static_cast<PulseOutput *>(userdata);
        if (stream == self->m_stream) // not a stream already closed
            self->streamEnded(success != 0);
    }

    void streamEnded(bool heard)
    {
        const std::lock_guard lock(m_mutex);
        m_heard = heard;
        m_streamFailed = !heard;
        m_changed.notify_all();
    }

    // The server let a wait run out. Until it answers again, cues are refused at once; a
    // question put now shows when it does.
    void noteUnanswered()
    {
        const LoopLock loopLock(m_loop);
        {
            const std::lock_guard lock(m_mutex);
            m_unanswered = true;
        }
        if (!m_context)
            return;
        pa_operation *ping = pa_context_get_server_info(
            m_context,
            [](pa_context *, const pa_server_info *, void *userdata) {
                auto *self = static_cast<PulseOutput *>(userdata);
                const std::lock_guard lock(self->m_mutex);
                self->m_unanswered = false;
            },
            this);
        if (ping) {
            pa_operation_unref(ping);
        } else {
            const std::lock_guard lock(m_mutex);
            m_unanswered = false; // the connection is gone: the next cue connects anew
        }
    }

    void closeStream()
    {
        if (!m_loop)
            return;
        const LoopLock loopLock(m_loop);
        if (m_stream) {
            pa_stream_set_state_callback(m_stream, nullptr, nullptr);
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
            m_stream = nullptr;
        }
        const std::lock_guard lock(m_mutex);
        m_sound.reset();
        m_changed.notify_all();
    }

    void closeContext()
    {
        const LoopLock loopLock(m_loop);
        closeContextLocked();
    }

    void closeContextLocked()
    {
        if (!m_context)
            return;
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }

    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr; // under the main loop's lock
    pa_stream *m_stream = nullptr;   // under the main loop's lock

    // What the main loop's thread tells the caller.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_contextReady = false;
    bool m_contextFailed = false;
    QString m_contextError;
    Clock::time_point m_connectStarted;
    bool m_unanswered = false;
    std::shared_ptr<const Sound> m_sound; // the cue being played, and where it starts
    Clock::time_point m_played;
    bool m_streamReady = false;
    bool m_heard = false;
    bool m_streamFailed = false;
};

} // namespace

SoundOutput &SoundOutput::system()
{
    static PulseOutput output;
    return output;
}

} // namespace gradola
