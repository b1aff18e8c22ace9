#include "TMediaPlayer.h"

#include "core/errors.h"

#include <QFile>
#include <QFileInfo>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

using gradola::DeviceError;
using Clock = std::chrono::steady_clock;

namespace {

// The device's own buffer, in sample frames: 23 ms at 44.1 kHz. A cue is heard to its end about
// one buffer after SDL has taken its last bytes from the queue, so the buffer bounds how late a
// waiting Play may return; half of it did no better when idle and worse on a busy machine
// (docs/performance.md).
constexpr Uint16 deviceBufferFrames = 1024;

// A waiting Play gives up this long after the cue should have ended, so a device that stops
// taking sound (a server that hangs or goes away) cannot hang the program.
constexpr std::chrono::seconds stalledPlayLimit{2};

// Starts SDL's audio once per process; a failure is reported, and the next call tries again.
void initialiseAudio()
{
    static std::mutex mutex;
    static bool initialised = false;
    // Stops SDL's audio, and with it the connection to the sound server, when the process ends.
    static struct Shutdown {
        ~Shutdown()
        {
            if (initialised)
                SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    } shutdown;

    const std::lock_guard lock(mutex);
    if (initialised)
        return;
    // The signals that end the program stay the program's: SDL would turn them into events
    // that no one reads.
    SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Gradola");
    // A cue cut short must be refused, not played up to the cut.
    SDL_SetHintWithPriority(SDL_HINT_WAVE_TRUNCATION, "strict", SDL_HINT_OVERRIDE);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        throw DeviceError(
            QStringLiteral("No sound output: %1").arg(QString::fromUtf8(SDL_GetError())));

    // SDL uses these two only when SDL_AUDIODRIVER asks for them; both accept sound and let
    // no one hear it, so a cue would seem to play.
    const QByteArray driver = SDL_GetCurrentAudioDriver();
    if (driver == "dummy" || driver == "disk") {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        throw DeviceError(QStringLiteral("No sound output: the '%1' audio driver plays to no one")
                              .arg(QString::fromLatin1(driver)));
    }
    initialised = true;
}

// Why a file that SDL would not load cannot be played; SDL's own words when the file is there.
QString loadFailure(const QString &fileName)
{
    const QFileInfo file(fileName);
    if (!file.exists())
        return QStringLiteral("the file does not exist");
    if (file.isFile() && file.size() == 0)
        return QStringLiteral("the file is empty");
    return QString::fromUtf8(SDL_GetError());
}

std::chrono::microseconds framesDuration(Uint32 frames, const SDL_AudioSpec &spec)
{
    return std::chrono::microseconds(std::int64_t(frames) * 1'000'000 / spec.freq);
}

// The playing time of `bytes` of samples in the format `spec`.
std::chrono::microseconds durationOf(Uint32 bytes, const SDL_AudioSpec &spec)
{
    const auto frameBytes = Uint32(SDL_AUDIO_BITSIZE(spec.format) / 8 * spec.channels);
    return framesDuration(bytes / frameBytes, spec);
}

} // namespace

// An open device with the whole sound loaded: the file's samples, unconverted, and the read
// position in bytes.
struct TMediaPlayer::Device {
    Uint8 *samples = nullptr;
    Uint32 length = 0;
    Uint32 position = 0;
    SDL_AudioSpec spec{};
    SDL_AudioDeviceID id = 0;

    ~Device()
    {
        if (id != 0)
            SDL_CloseAudioDevice(id);
        SDL_FreeWAV(samples);
    }
};

TMediaPlayer::TMediaPlayer(QObject *parent)
    : QObject(parent)
{
}

TMediaPlayer::~TMediaPlayer() = default;

void TMediaPlayer::Open()
{
    Close();
    initialiseAudio();

    auto device = std::make_unique<Device>();
    const QByteArray path = QFile::encodeName(m_fileName);
    if (!SDL_LoadWAV(path.constData(), &device->spec, &device->samples, &device->length)) {
        throw DeviceError(QStringLiteral("Cannot play the sound file '%1': %2")
                              .arg(m_fileName, loadFailure(m_fileName)));
    }

    // The device takes the file's own format; SDL converts if the system wants another.
    SDL_AudioSpec wanted = device->spec;
    wanted.samples = deviceBufferFrames;
    wanted.callback = nullptr;
    device->id = SDL_OpenAudioDevice(nullptr, 0, &wanted, &device->spec, 0);
    if (device->id == 0) {
        throw DeviceError(QStringLiteral("Cannot open a sound device for '%1': %2")
                              .arg(m_fileName, QString::fromUtf8(SDL_GetError())));
    }
    m_device = std::move(device);
}

void TMediaPlayer::Play()
{
    const bool wait = m_wait;
    m_wait = false;
    if (!m_device)
        throw DeviceError(QStringLiteral("No sound device open"));

    Device &device = *m_device;
    if (m_autoRewind && device.position == device.length)
        device.position = 0;
    const Uint32 bytes = device.length - device.position;
    if (bytes == 0)
        return;

    const Clock::time_point start = Clock::now();
    SDL_ClearQueuedAudio(device.id);
    if (SDL_QueueAudio(device.id, device.samples + device.position, bytes) != 0)
        return;
    device.position = device.length;
    SDL_PauseAudioDevice(device.id, 0);
    if (!wait)
        return;

    // A cue is heard to its end once SDL has handed its last bytes to the device and the
    // device has played its buffer; and never before its whole length has passed since it
    // started, which a server that renders ahead (as a null sink does) would otherwise allow.
    const auto length = durationOf(bytes, device.spec);
    const Clock::time_point giveUp = start + length + stalledPlayLimit;
    while (SDL_GetQueuedAudioSize(device.id) > 0) {
        if (SDL_GetAudioDeviceStatus(device.id) != SDL_AUDIO_PLAYING || Clock::now() > giveUp)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const Clock::time_point drained = Clock::now();
    std::this_thread::sleep_until(
        std::max(drained + framesDuration(device.spec.samples, device.spec), start + length));
}

void TMediaPlayer::Close() noexcept { m_device.reset(); }

bool TMediaPlayer::isOpen() const { return m_device != nullptr; }

int TMediaPlayer::Length() const
{
    if (!m_device)
        return 0;
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(
                   durationOf(m_device->length, m_device->spec))
                   .count());
}
