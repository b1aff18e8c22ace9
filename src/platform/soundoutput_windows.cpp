// The output on Windows: the system's wave output (waveOut, in winmm), through the sound mapper,
// which plays on the device the user chose in the system's settings.
#include "soundoutput.h"

#include "core/errors.h"

#include <windows.h>

#include <mmsystem.h> // after windows.h, which it builds on

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace gradola {

namespace {

using Clock = SoundOutput::Clock;
using namespace std::chrono_literals;

// How long the window waits for a call of the wave output. Each takes a few ms; under Wine, whose
// driver plays on a PulseAudio server, one can wait 30 s and more for a server that froze
// (stopped, not dead): opening the device, silencing it and closing it all wait for the server.
constexpr auto answerLimit = 1s;

// How long the system's wave output may still be busy after a call has returned (see
// ~DeviceThread).
constexpr auto systemWindDown = 250ms;

// The cues' format: mono 16-bit at Sound::rate.
WAVEFORMATEX cueFormat()
{
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = Sound::rate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = format.nChannels * format.wBitsPerSample / 8;
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    return format;
}

QString errorText(MMRESULT result)
{
    wchar_t text[MAXERRORLENGTH] = {};
    if (waveOutGetErrorTextW(result, text, MAXERRORLENGTH) != MMSYSERR_NOERROR)
        return QStringLiteral("sound error %1").arg(result);
    return QString::fromWCharArray(text);
}

// The wave output's calls, made one after another on a thread of their own, so that the window
// can stop waiting for a call that does not return; the thread makes it all the same, and the
// calls handed over after it, once it returns. The thread holds what its calls use.
class DeviceThread {
public:
    using Call = std::function<void()>;

    DeviceThread()
        : m_shared(std::make_shared<Shared>())
        , m_thread(&DeviceThread::serve, m_shared)
    {
    }
    DeviceThread(const DeviceThread &) = delete;
    DeviceThread &operator=(const DeviceThread &) = delete;

    // Ends the thread once it has made the calls handed over; one that holds it past the
    // answer limit is left to the end of the process.
    ~DeviceThread()
    {
        std::unique_lock lock(m_shared->mutex);
        m_shared->ending = true;
        m_shared->changed.notify_all();
        const bool ended =
            m_shared->changed.wait_for(lock, answerLimit, [this] { return m_shared->ended; });
        lock.unlock();
        if (!ended) {
            m_thread.detach();
            return;
        }
        m_thread.join();
        // Wine's wave output ends a thread of its own once its last device is closed, even one
        // that was only asked about: a process that ends within those few ms can hang for ever
        // in Wine (seen at about 1 exit in 40 that came right after a cue). They are waited out.
        std::this_thread::sleep_until(m_shared->lastCallEnded + systemWindDown);
    }

    // Makes `call` after the calls handed over before it, and returns at once.
    void post(Call call)
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->calls.push_back(std::move(call));
        m_shared->changed.notify_all();
    }

    // Makes `call` after the calls handed over before it, and waits for it until `giveUp`.
    // Returns whether it has been made; one that has not is made later all the same.
    bool run(Call call, Clock::time_point giveUp)
    {
        const auto made = std::make_shared<bool>(false);
        post([call = std::move(call), made, shared = m_shared.get()] {
            call();
            const std::lock_guard lock(shared->mutex);
            *made = true;
            shared->changed.notify_all();
        });
        std::unique_lock lock(m_shared->mutex);
        return m_shared->changed.wait_until(lock, giveUp, [&made] { return *made; });
    }

    // Whether a call has held the thread for longer than the answer limit: the sound system
    // does not answer now.
    bool stuck() const
    {
        const std::lock_guard lock(m_shared->mutex);
        return m_shared->busy && Clock::now() - m_shared->callStarted > answerLimit;
    }

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<Call> calls;
        bool busy = false;
        Clock::time_point callStarted;
        Clock::time_point lastCallEnded;
        bool ending = false;
        bool ended = false;
    };

    static void serve(std::shared_ptr<Shared> shared)
    {
        std::unique_lock lock(shared->mutex);
        for (;;) {
            shared->changed.wait(lock, [&] { return !shared->calls.empty() || shared->ending; });
            if (shared->calls.empty())
                break;
            Call call = std::move(shared->calls.front());
            shared->calls.pop_front();
            shared->busy = true;
            shared->callStarted = Clock::now();
            lock.unlock();
            call();
            call = nullptr; // what it holds goes now, not at the next call
            lock.lock();
            shared->busy = false;
            shared->lastCallEnded = Clock::now();
        }
        shared->ended = true;
        shared->changed.notify_all();
    }

    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};

// A cue on the device, from its opening to its closing; what the device reads (the header, the
// samples) lives here as long as the device may read it. Its device is opened, written to and
// closed on the device's thread; the window only reads the header's flags.
struct Cue {
    std::shared_ptr<const Sound> sound;
    std::shared_ptr<void> event; // the device tells of the buffer through it
    HWAVEOUT device = nullptr;
    WAVEHDR header{};
    bool prepared = false;
    bool written = false;
    std::atomic<bool> abandoned{false}; // the window stopped waiting for it to start
};

// Opens the device and writes the cue to it whole, unless the window stopped waiting for it
// meanwhile; a cue that cannot start leaves the device closed.
void openAndWrite(Cue &cue)
{
    if (cue.abandoned)
        return;
    WAVEFORMATEX format = cueFormat();
    ResetEvent(cue.event.get());
    if (waveOutOpen(&cue.device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(cue.event.get()),
                    0, CALLBACK_EVENT)
        != MMSYSERR_NOERROR) {
        cue.device = nullptr;
        return;
    }
    if (cue.abandoned) // an opening that the window did not wait for starts no sound
        return;
    cue.header = WAVEHDR{};
    cue.header.lpData =
        const_cast<LPSTR>(reinterpret_cast<const char *>(cue.sound->samples.data()));
    cue.header.dwBufferLength = DWORD(cue.sound->samples.size() * sizeof(std::int16_t));
    if (waveOutPrepareHeader(cue.device, &cue.header, sizeof cue.header) != MMSYSERR_NOERROR)
        return;
    cue.prepared = true;
    if (cue.abandoned)
        return;
    cue.written = waveOutWrite(cue.device, &cue.header, sizeof cue.header) == MMSYSERR_NOERROR;
}

// Silences the cue if it still plays, and gives the device back.
void closeCue(Cue &cue)
{
    if (cue.device) {
        waveOutReset(cue.device);
        if (cue.prepared)
            waveOutUnprepareHeader(cue.device, &cue.header, sizeof cue.header);
        waveOutClose(cue.device);
    }
    cue.device = nullptr;
    cue.prepared = false;
}

// Every cue opens the device anew, is written to it whole as one buffer, and closes it once
// heard: the system plays the cue from its own copy of the buffer, so a busy machine cannot make
// it run dry, and it marks the buffer done when it has played it. The device tells of that
// through an event, which the wait watches with a deadline; nothing stays open between cues.
//
// The device's calls are made on a thread of their own (DeviceThread), and the window waits for
// them with a bound, as for the sound server on Linux: a second to ask for the device and to open
// it, the cue's length and a second more for its end. A device is closed without waiting. A call
// that runs past its bound ends the cue silently, or raises the device error at once; while it
// keeps the thread, cues are refused at once, and once it returns, the thread closes what it
// opened and cues play again.
class WaveOutOutput final : public SoundOutput {
public:
    WaveOutOutput()
    {
        if (HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr))
            m_event = std::shared_ptr<void>(event, CloseHandle);
        // The first call loads the system's sound driver (under Wine, a connection to the sound
        // server): made now, the first cue does not wait for it.
        m_calls.post([] { waveOutGetNumDevs(); });
    }
    WaveOutOutput(const WaveOutOutput &) = delete;
    WaveOutOutput &operator=(const WaveOutOutput &) = delete;

    ~WaveOutOutput() override { closeDevice(); }

    void prepare(const QString &fileName) override
    {
        const auto refused = [&fileName](const QString &reason) {
            return DeviceError(
                QStringLiteral("Cannot open a sound device for '%1': %2").arg(fileName, reason));
        };
        if (!m_event)
            throw DeviceError(QStringLiteral("No sound output: the sound system cannot start"));
        const QString notAnswering = QStringLiteral("the sound system does not answer");
        if (m_calls.stuck())
            throw refused(notAnswering);
        // Asks whether the cues' format can be played, without opening the device.
        struct Answer {
            UINT devices = 0;
            MMRESULT result = MMSYSERR_NOERROR;
        };
        const auto answer = std::make_shared<Answer>();
        if (!m_calls.run(
                [answer] {
                    answer->devices = waveOutGetNumDevs();
                    if (answer->devices == 0)
                        return;
                    WAVEFORMATEX format = cueFormat();
                    answer->result =
                        waveOutOpen(nullptr, WAVE_MAPPER, &format, 0, 0, WAVE_FORMAT_QUERY);
                },
                Clock::now() + answerLimit))
            throw refused(notAnswering);
        if (answer->devices == 0)
            throw refused(QStringLiteral("there is no sound output device"));
        if (answer->result != MMSYSERR_NOERROR)
            throw refused(errorText(answer->result));
    }

    void play(std::shared_ptr<const Sound> sound) override
    {
        closeDevice();
        if (!m_event || sound->samples.empty() || m_calls.stuck())
            return;
        auto cue = std::make_shared<Cue>();
        cue->sound = std::move(sound);
        cue->event = m_event;
        if (!m_calls.run([cue] { openAndWrite(*cue); }, Clock::now() + answerLimit)) {
            // Dropped: the thread closes the device once the opening returns.
            cue->abandoned = true;
            m_calls.post([cue] { closeCue(*cue); });
            return;
        }
        m_cue = std::move(cue);
        if (!m_cue->written)
            closeDevice();
    }

    bool waitUntilHeard(Clock::time_point giveUp) override
    {
        if (!m_cue)
            return false;
        bool heard = false;
        for (;;) {
            // The flag is the system's to set; the event only says that something happened.
            if (m_cue->header.dwFlags & WHDR_DONE) {
                heard = true;
                break;
            }
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(giveUp - Clock::now()).count();
            if (left <= 0)
                break;
            // Looked at again at least every 50 ms, should an event ever go amiss.
            WaitForSingleObject(m_event.get(), DWORD(std::min<long long>(left, 50)));
        }
        closeDevice();
        return heard;
    }

    void stop(const Sound *sound) noexcept override
    {
        if (m_cue && m_cue->sound.get() == sound)
            closeDevice();
    }

private:
    // Hands the cue's device to the thread to be silenced and closed, without waiting.
    void closeDevice() noexcept
    {
        if (m_cue)
            m_calls.post([cue = std::move(m_cue)] { closeCue(*cue); });
        m_cue.reset();
    }

    DeviceThread m_calls; // ended last, once it has closed the device handed to it, if it can
    std::shared_ptr<void> m_event;
    std::shared_ptr<Cue> m_cue; // the cue on the device, once it is written
};

} // namespace

SoundOutput &SoundOutput::system()
{
    static WaveOutOutput output;
    return output;
}

} // namespace gradola
