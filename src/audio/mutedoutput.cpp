// The output of a muted game, the same on every system: it touches no sound system at all, so a
// machine without a sound device or server plays the game as it would with one, silently.
#include "soundoutput.h"

#include "core/pause.h"

#include <algorithm>

namespace gradola {

namespace {

// A sound "plays" for its length, from its start to its end, and is heard whole once that time
// has passed.
class MutedOutput final : public SoundOutput {
public:
    void prepare(const QString &) override {}

    void play(std::shared_ptr<const Sound> sound, std::size_t from) override
    {
        m_playing = from < sound->samples.size();
        if (m_playing)
            m_ends = Clock::now() + sound->lengthOf(sound->samples.size() - from);
    }

    bool waitUntilHeard(Clock::time_point giveUp) override
    {
        if (!m_playing)
            return false;
        m_playing = false;
        pauseUntil(std::min(m_ends, giveUp));
        return m_ends <= giveUp;
    }

    void stop(const Sound *) noexcept override { m_playing = false; }

private:
    bool m_playing = false;
    Clock::time_point m_ends;
};

} // namespace

SoundOutput &SoundOutput::muted()
{
    static MutedOutput output;
    return output;
}

} // namespace gradola
