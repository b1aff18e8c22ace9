#include "TMediaPlayer.h"

#include "core/errors.h"
#include "core/pause.h"
#include "sound.h"
#include "soundoutput.h"

#include <chrono>

using gradola::DeviceError;
using gradola::SoundOutput;

namespace {

// A waiting Play gives up this long after the sound should have ended, so an output that keeps
// taking sound without playing it cannot hold the caller.
constexpr std::chrono::seconds stalledPlayLimit{1};

} // namespace

TMediaPlayer::TMediaPlayer(QObject *parent)
    : TMediaPlayer(nullptr, parent)
{
}

TMediaPlayer::TMediaPlayer(SoundOutput *output, QObject *parent)
    : QObject(parent)
    , m_output(output ? output : &SoundOutput::system())
{
}

TMediaPlayer::~TMediaPlayer() { Close(); }

void TMediaPlayer::setOutput(SoundOutput *output)
{
    Close();
    m_output = output ? output : &SoundOutput::system();
}

void TMediaPlayer::Open()
{
    Close();
    std::shared_ptr<const gradola::Sound> sound = gradola::loadSound(m_fileName);
    m_output->prepare(m_fileName);
    m_sound = std::move(sound);
    m_position = 0;
}

void TMediaPlayer::Play()
{
    const bool wait = m_wait;
    m_wait = false;
    if (!m_sound)
        throw DeviceError(QStringLiteral("No sound device open"));

    const std::size_t end = m_sound->samples.size();
    if (m_autoRewind && m_position == end)
        m_position = 0;
    if (m_position == end)
        return;
    const auto length = m_sound->lengthOf(end - m_position);
    const auto started = SoundOutput::Clock::now();
    m_output->play(m_sound, m_position);
    m_position = end;
    // A sound server may play ahead of time into its sink (as a null sink does); a cue heard
    // whole still keeps the caller for its whole length.
    if (wait && m_output->waitUntilHeard(started + length + stalledPlayLimit))
        gradola::pauseUntil(started + length);
}

void TMediaPlayer::Close() noexcept
{
    if (!m_sound)
        return;
    m_output->stop(m_sound.get());
    m_sound.reset();
}

int TMediaPlayer::Length() const
{
    if (!m_sound)
        return 0;
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(m_sound->length()).count());
}
