// The output on Windows: the system's wave output (waveOut, in winmm), through the sound mapper,
// which plays on the device the user chose in the system's settings.
#include "soundoutput.h"

#include "core/errors.h"

#include <windows.h>
#include <mmsystem.h>

#include <algorithm>

namespace gradola {

namespace {

using Clock = SoundOutput::Clock;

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

// Every cue opens the device anew, is written to it whole as one buffer, and closes it once
// heard: the system plays the cue from its own copy of the buffer, so a busy machine cannot make
// it run dry, and it marks the buffer done when it has played it. The device tells of that
// through an event, which the wait watches with a deadline; nothing stays open between cues.
class WaveOutOutput final : public SoundOutput {
public:
    WaveOutOutput()
        : m_event(CreateEventW(nullptr, FALSE, FALSE, nullptr))
    {
    }
    WaveOutOutput(const WaveOutOutput &) = delete;
    WaveOutOutput &operator=(const WaveOutOutput &) = delete;

    ~WaveOutOutput() override
    {
        closeDevice();
        if (m_event)
            CloseHandle(m_event);
    }

    void prepare(const QString &fileName) override
    {
        const auto refused = [&fileName](const QString &reason) {
            return DeviceError(
                QStringLiteral("Cannot open a sound device for '%1': %2").arg(fileName, reason));
        };
        if (!m_event)
            throw DeviceError(QStringLiteral("No sound output: the sound system cannot start"));
        if (waveOutGetNumDevs() == 0)
            throw refused(QStringLiteral("there is no sound output device"));
        // Asks whether the cues' format can be played, without opening the device.
        WAVEFORMATEX format = cueFormat();
        const MMRESULT result =
            waveOutOpen(nullptr, WAVE_MAPPER, &format, 0, 0, WAVE_FORMAT_QUERY);
        if (result != MMSYSERR_NOERROR)
            throw refused(errorText(result));
    }

    void play(std::shared_ptr<const Sound> sound, std::size_t from) override
    {
        closeDevice();
        if (!m_event || from >= sound->samples.size())
            return;
        WAVEFORMATEX format = cueFormat();
        ResetEvent(m_event);
        if (waveOutOpen(&m_device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(m_event), 0,
                        CALLBACK_EVENT)
            != MMSYSERR_NOERROR) {
            m_device = nullptr;
            return;
        }
        m_sound = std::move(sound);
        m_header = WAVEHDR{};
        m_header.lpData = const_cast<LPSTR>(
            reinterpret_cast<const char *>(m_sound->samples.data() + from));
        m_header.dwBufferLength = DWORD((m_sound->samples.size() - from) * sizeof(std::int16_t));
        if (waveOutPrepareHeader(m_device, &m_header, sizeof m_header) != MMSYSERR_NOERROR) {
            closeDevice();
            return;
        }
        m_prepared = true;
        if (waveOutWrite(m_device, &m_header, sizeof m_header) != MMSYSERR_NOERROR)
            closeDevice();
    }

    bool waitUntilHeard(Clock::time_point giveUp) override
    {
        if (!m_device)
            return false;
        bool heard = false;
        for (;;) {
            // The flag is the system's to set; the event only says that something happened.
            if (m_header.dwFlags & WHDR_DONE) {
                heard = true;
                break;
            }
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(giveUp - Clock::now()).count();
            if (left <= 0)
                break;
            // Looked at again at least every 50 ms, should an event ever go amiss.
            WaitForSingleObject(m_event, DWORD(std::min<long long>(left, 50)));
        }
        closeDevice();
        return heard;
    }

    void stop(const Sound *sound) noexcept override
    {
        if (m_sound && m_sound.get() == sound)
            closeDevice();
    }

private:
    // Silences the cue if it still plays, and gives the device back.
    void closeDevice() noexcept
    {
        if (m_device) {
            waveOutReset(m_device);
            if (m_prepared)
                waveOutUnprepareHeader(m_device, &m_header, sizeof m_header);
            waveOutClose(m_device);
        }
        m_device = nullptr;
        m_prepared = false;
        m_sound.reset();
    }

    HANDLE m_event;
    HWAVEOUT m_device = nullptr;
    WAVEHDR m_header{};
    bool m_prepared = false;
    std::shared_ptr<const Sound> m_sound; // the cue being played, kept until the device is closed
};

} // namespace

SoundOutput &SoundOutput::system()
{
    static WaveOutOutput output;
    return output;
}

} // namespace gradola
