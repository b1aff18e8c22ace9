#include "soundoutput.h"

#include "core/errors.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace gradola {

namespace {

using Clock = SoundOutput::Clock;
using namespace std::chrono_literals;

// The stream's buffer: 256 frames, 5.8 ms at 44.1 kHz. A sample is heard (reaches the server's
// sink) 3.5 to 5 ms after SDL takes it from us, so a play is known to be over one buffer after
// its last sample was taken; the next cue starts as soon (docs/performance.md).
constexpr Uint16 bufferFrames = 256;

// How long the window may wait for the sound system to open a stream, or to close a broken one
// before opening the next: opening takes a few ms, so a sound server that does not answer
// within this is frozen.
constexpr auto answerLimit = 1s;

// A stream that takes no sound for this long while a cue plays has stalled: the server froze.
constexpr auto stallLimit = 250ms;

// How often a waiting play looks at the stream's health and for the end of the sound.
constexpr auto checkInterval = 2ms;

// A stream left without a cue for this long is closed: an idle game keeps no stream, and so no
// demand for low latency, on the sound server. Opening the next one takes a few ms.
constexpr auto idleLimit = 3s;

// At exit, how long the process waits for the stream to close before leaving it to the system.
constexpr auto exitLimit = 300ms;

// What SDL's audio thread reads for every buffer of the stream. That thread never waits on the
// others: had it to take a lock that a thread of normal priority held, a busy machine would let
// the stream run dry and the child would hear a gap. The sound is swapped under a spin lock
// that is held for a few assignments, or for the copy of one buffer.
class Feed {
public:
    // Plays `sound` from the sample `from`; nullptr plays silence. Once this returns, the sound
    // given before is no longer read.
    void set(const Sound *sound, std::size_t from)
    {
        lock();
        m_sound = sound;
        m_position = from;
        m_ranOut.store(false);
        unlock();
    }

    // Runs on SDL's audio thread; returns whether the sound's last sample was taken now.
    bool fill(std::int16_t *out, std::size_t count)
    {
        const Clock::time_point now = Clock::now();
        m_lastFed.store(now.time_since_epoch().count());
        std::size_t filled = 0;
        bool ranOut = false;
        lock();
        if (m_sound && !m_ranOut.load()) {
            const std::vector<std::int16_t> &samples = m_sound->samples;
            filled = std::min(count, samples.size() - m_position);
            std::memcpy(out, samples.data() + m_position, filled * sizeof(std::int16_t));
            m_position += filled;
            if (m_position == samples.size()) {
                const Clock::time_point heard = now + m_sound->lengthOf(filled + bufferFrames);
                m_heardAt.store(heard.time_since_epoch().count());
                m_ranOut.store(ranOut = true);
            }
        }
        unlock();
        std::memset(out + filled, 0, (count - filled) * sizeof(std::int16_t));
        return ranOut;
    }

    // Whether every sample of the sound has been taken, and when the last one is heard.
    bool ranOut() const { return m_ranOut.load(); }
    Clock::time_point heardAt() const
    {
        return Clock::time_point(Clock::duration(m_heardAt.load()));
    }
    // When the stream last took a buffer.
    Clock::time_point lastFed() const
    {
        return Clock::time_point(Clock::duration(m_lastFed.load()));
    }

private:
    void lock()
    {
        while (m_busy.test_and_set(std::memory_order_acquire))
            std::this_thread::yield();
    }
    void unlock() { m_busy.clear(std::memory_order_release); }

    std::atomic_flag m_busy;
    const Sound *m_sound = nullptr;
    std::size_t m_position = 0;
    std::atomic<bool> m_ranOut{false};
    std::atomic<Clock::rep> m_heardAt{0};
    std::atomic<Clock::rep> m_lastFed{0};
};

// What the caller's thread, the worker and SDL's audio thread share. It lives as long as any of
// them may use it: a worker stuck in a sound server that froze keeps it alive.
struct State {
    std::mutex mutex;
    std::condition_variable changed;

    // The stream. Only the worker opens and closes it, so a sound server that does not answer
    // holds the worker and never the window.
    enum class Device { Closed, Opening, Open, Closing } device = Device::Closed;
    SDL_AudioDeviceID id = 0;
    bool openWanted = false;
    bool closeWanted = false;
    bool quitWanted = false;
    bool workerDone = false;
    Clock::time_point busySince; // when the worker began to open or close
    bool noOutput = false;       // the last open failed because no sound system could start
    QString failure;             // why the last open failed; empty when it succeeded
    Clock::time_point lastUse;   // of the stream, for closing it when idle

    // The sound being played, kept alive while the feed may read it.
    std::shared_ptr<const Sound> sound;
    Clock::time_point started; // when it was given
    Feed feed;

    bool busy() const
    {
        return openWanted || closeWanted || device == Device::Opening || device == Device::Closing;
    }
    // The moment an open stream without a cue is closed; never while a cue plays.
    Clock::time_point idleEnd() const
    {
        if (device != Device::Open || (sound && !feed.ranOut()))
            return Clock::time_point::max();
        return std::max(lastUse, sound ? feed.heardAt() : lastUse) + idleLimit;
    }
    // Lets the feed go of the sound and plays silence.
    void release()
    {
        feed.set(nullptr, 0);
        sound.reset();
        lastUse = Clock::now();
    }
};

// Runs on SDL's audio thread for every buffer of the stream.
void SDLCALL feed(void *userdata, Uint8 *stream, int length)
{
    State &state = *static_cast<State *>(userdata);
    if (state.feed.fill(reinterpret_cast<std::int16_t *>(stream),
                        std::size_t(length) / sizeof(std::int16_t)))
        state.changed.notify_all();
}

// Starts SDL's audio on the worker's first open and returns why it failed, or an empty text. A
// failure is retried at the next open.
QString startAudio()
{
    // The signals that end the program stay the program's: SDL would turn them into events
    // that no one reads.
    SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Gradola");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return QString::fromUtf8(SDL_GetError());
    // SDL uses these two only when SDL_AUDIODRIVER asks for them; both accept sound and let
    // no one hear it, so a cue would seem to play.
    const QByteArray driver = SDL_GetCurrentAudioDriver();
    if (driver == "dummy" || driver == "disk") {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return QStringLiteral("the '%1' audio driver plays to no one")
            .arg(QString::fromLatin1(driver));
    }
    return {};
}

// Opens the stream on the default output, already playing; returns 0 with the reason in
// `failure` when it cannot.
SDL_AudioDeviceID openStream(State &state, QString &failure)
{
    SDL_AudioSpec wanted{};
    wanted.freq = Sound::rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = bufferFrames;
    wanted.callback = feed;
    wanted.userdata = &state;
    SDL_AudioSpec obtained{};
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (id == 0)
        failure = QString::fromUtf8(SDL_GetError());
    else
        SDL_PauseAudioDevice(id, 0);
    return id;
}

// The worker: opens and closes the stream when asked, closes it when idle, and at the end stops
// SDL's audio. It holds the state alive for as long as it runs.
void work(std::shared_ptr<State> shared)
{
    State &state = *shared;
    bool audioStarted = false;
    std::unique_lock lock(state.mutex);
    for (;;) {
        state.changed.wait_until(lock, state.idleEnd(), [&] {
            return state.openWanted || state.closeWanted || state.quitWanted
                   || Clock::now() >= state.idleEnd();
        });
        if (state.device == State::Device::Open
            && (state.closeWanted || state.quitWanted || Clock::now() >= state.idleEnd())) {
            const SDL_AudioDeviceID id = state.id;
            state.device = State::Device::Closing;
            state.busySince = Clock::now();
            lock.unlock();
            SDL_CloseAudioDevice(id);
            lock.lock();
            state.device = State::Device::Closed;
            state.id = 0;
            state.changed.notify_all();
        }
        state.closeWanted = false;
        if (state.quitWanted) {
            lock.unlock();
            if (audioStarted)
                SDL_QuitSubSystem(SDL_INIT_AUDIO);
            // SDL frees what it keeps for a thread (its error text) only for threads it made.
            SDL_TLSCleanup();
            lock.lock();
            state.workerDone = true;
            state.changed.notify_all();
            return;
        }
        if (state.openWanted) {
            state.openWanted = false;
            state.device = State::Device::Opening;
            state.busySince = Clock::now();
            state.failure.clear();
            lock.unlock();
            QString failure;
            if (!audioStarted) {
                failure = startAudio();
                audioStarted = failure.isEmpty();
            }
            const bool noOutput = !audioStarted;
            const SDL_AudioDeviceID id = audioStarted ? openStream(state, failure) : 0;
            lock.lock();
            state.id = id;
            state.device = id != 0 ? State::Device::Open : State::Device::Closed;
            state.noOutput = noOutput;
            state.failure = failure;
            state.lastUse = Clock::now();
            state.changed.notify_all();
        }
    }
}

class SdlOutput final : public SoundOutput {
public:
    SdlOutput() = default;
    SdlOutput(const SdlOutput &) = delete;
    SdlOutput &operator=(const SdlOutput &) = delete;

    ~SdlOutput() override
    {
        if (!m_worker.joinable())
            return;
        bool done = false;
        {
            std::unique_lock lock(m_state->mutex);
            m_state->quitWanted = true;
            m_state->changed.notify_all();
            done =
                m_state->changed.wait_for(lock, exitLimit, [this] { return m_state->workerDone; });
        }
        // A worker held by a frozen sound server is left to the end of the process.
        if (done)
            m_worker.join();
        else
            m_worker.detach();
    }

    void prepare(const QString &fileName) override
    {
        State &state = *m_state;
        std::unique_lock lock(state.mutex);
        if (!m_worker.joinable())
            m_worker = std::thread(work, m_state);
        const Clock::time_point deadline = Clock::now() + answerLimit;
        bool openAsked = false;
        for (;;) {
            state.lastUse = Clock::now();
            if (!state.busy()) {
                if (state.device == State::Device::Open) {
                    if (SDL_GetAudioDeviceStatus(state.id) == SDL_AUDIO_PLAYING)
                        return;
                    state.closeWanted = true; // the stream broke: close it and open another
                } else if (openAsked) {
                    throw DeviceError(
                        state.noOutput ? QStringLiteral("No sound output: %1").arg(state.failure)
                                       : QStringLiteral("Cannot open a sound device for '%1': %2")
                                             .arg(fileName, state.failure));
                } else {
                    state.openWanted = openAsked = true;
                }
                state.changed.notify_all();
                continue;
            }
            // A job that has already run past the limit is stuck: fail at once.
            const bool working =
                state.device == State::Device::Opening || state.device == State::Device::Closing;
            const Clock::time_point limit =
                working ? std::min(deadline, state.busySince + answerLimit) : deadline;
            if (!state.changed.wait_until(lock, limit, [&] { return !state.busy(); }))
                throw DeviceError(
                    QStringLiteral("Cannot open a sound device for '%1': the sound system does "
                                   "not answer")
                        .arg(fileName));
        }
    }

    void play(std::shared_ptr<const Sound> sound, std::size_t from) override
    {
        State &state = *m_state;
        const std::lock_guard lock(state.mutex);
        state.release();
        if (state.device != State::Device::Open || from >= sound->samples.size())
            return;
        state.sound = std::move(sound);
        state.started = state.lastUse = Clock::now();
        state.feed.set(state.sound.get(), from);
    }

    void waitUntilHeard(Clock::time_point giveUp) override
    {
        State &state = *m_state;
        std::unique_lock lock(state.mutex);
        for (;;) {
            if (!state.sound)
                return;
            const Clock::time_point now = Clock::now();
            if (state.feed.ranOut()) {
                const Clock::time_point heard = state.feed.heardAt();
                if (now >= heard || now >= giveUp)
                    return;
                state.changed.wait_until(lock, std::min(heard, giveUp));
                continue;
            }
            // A server that went away, or one that stopped taking sound, ends the play.
            const bool broken = state.device != State::Device::Open
                                || SDL_GetAudioDeviceStatus(state.id) != SDL_AUDIO_PLAYING
                                || now - std::max(state.feed.lastFed(), state.started) > stallLimit;
            if (broken || now >= giveUp) {
                state.release();
                state.closeWanted = state.device == State::Device::Open;
                state.changed.notify_all();
                return;
            }
            // The feed's notice that the sound ran out may come between the look above and the
            // wait, so the wait is short.
            state.changed.wait_until(lock, std::min(giveUp, now + checkInterval));
        }
    }

    void stop(const Sound *sound) noexcept override
    {
        const std::lock_guard lock(m_state->mutex);
        if (m_state->sound.get() == sound) {
            m_state->release();
            m_state->changed.notify_all();
        }
    }

private:
    std::shared_ptr<State> m_state = std::make_shared<State>();
    std::thread m_worker;
};

} // namespace

SoundOutput &SoundOutput::system()
{
    static SdlOutput output;
    return output;
}

} // namespace gradola
