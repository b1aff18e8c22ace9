#include "TMediaPlayer.h"

#include "core/errors.h"
#include "platform/soundoutput.h"
#include "sound.h"
#include "turnclock.h"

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
    , m_clock(&TurnClock::real())
{
}

TMediaPlayer::~TMediaPlayer() { Close(); }

void TMediaPlayer::setOutput(SoundOutput *output)
{
    Close();
    m_output = output ? output : &SoundOutput::system();
}

void TMediaPlayer::setClock(TurnClock *clock) { m_clock = clock ? clock : &TurnClock::real(); }

void TMediaPlayer::Open()
{
    Close();
    std::shared_ptr<const gradola::Sound> sound = gradola::loadSound(m_fileName);
    m_output->prepare(m_fileName);
    m_sound = std::move(sound);
    m_atEnd = false;
}

void TMediaPlayer::Play()
{
    const bool wait = m_wait;
    m_wait = false;
    if (!m_sound)
        throw DeviceError(QStringLiteral("No sound device open"));

    if (m_sound->samples.empty() || (m_atEnd && !m_autoRewind))
        return;
    const auto length = m_sound->length();
    const auto started = SoundOutput::Clock::now();
    m_output->play(m_sound);
    m_atEnd = true;
    // A sound server may play ahead of time into its sink (as a null sink does), and a muted
    // output plays nothing; a cue heard whole still keeps the caller for its whole length.
    if (wait && m_output->waitUntilHeard(started + length + stalledPlayLimit))
        m_clock->sleepUntil(started + length);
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
