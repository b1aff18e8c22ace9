// The output of a muted game, the same on every system: it touches no sound system at all, so a
// machine without a sound device or server plays the game as it would with one, silently.
#include "platform/soundoutput.h"

#include <utility>

namespace gradola {

namespace {

// A sound is heard at once, in silence: the player keeps the caller for its length, as it does
// whatever the output (TMediaPlayer::Play).
class MutedOutput final : public SoundOutput {
public:
    void prepare(const QString &) override {}
    void play(std::shared_ptr<const Sound> sound) override { m_playing = !sound->samples.empty(); }
    bool waitUntilHeard(Clock::time_point) override { return std::exchange(m_playing, false); }
    void stop(const Sound *) noexcept override { m_playing = false; }

private:
    bool m_playing = false;
};

} // namespace

SoundOutput &SoundOutput::muted()
{
    static MutedOutput output;
    return output;
}

} // namespace gradola
