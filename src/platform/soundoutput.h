#pragma once

#include "audio/sound.h"

#include <QString>

#include <chrono>
#include <memory>

namespace gradola {

// Where the cues are heard. One output serves the whole process, and a sound given to it
// replaces the one before.
class SoundOutput {
public:
    using Clock = std::chrono::steady_clock;

    virtual ~SoundOutput() = default;

    // Makes sure that the output can play. Throws DeviceError, naming `fileName`, when no sound
    // output can be opened or the sound system does not answer; it never waits long for it.
    virtual void prepare(const QString &fileName) = 0;

    // Starts `sound` and returns at once. A play that cannot start is dropped silently: the wait
    // that follows returns at once.
    virtual void play(std::shared_ptr<const Sound> sound) = 0;

    // Returns true when the sound started last has been heard to its end, and never before. It
    // returns false sooner when the output fails or stops taking sound, and at `giveUp`.
    virtual bool waitUntilHeard(Clock::time_point giveUp) = 0;

    // Silences `sound` if it is still playing.
    virtual void stop(const Sound *sound) noexcept = 0;

    // The output of this process. On Linux, the sound server of the desktop (PulseAudio, or
    // PipeWire's server for PulseAudio's clients), named as usual by PULSE_SERVER or found where
    // it lives (soundoutput_unix.cpp); on Windows, the system's wave output
    // (soundoutput_windows.cpp); in a browser, the page's Web Audio (soundoutput_web.cpp).
    static SoundOutput &system();

    // An output that plays nothing and opens no sound device, for a game started with --mute: a
    // sound is heard at once, in silence, and the player still keeps the caller for its length
    // (audio/mutedoutput.cpp).
    static SoundOutput &muted();
};

} // namespace gradola
