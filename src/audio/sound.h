#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace gradola {

// A sound ready for the output: mono 16-bit samples at `rate` per second.
struct Sound {
    static constexpr int rate = 44100;

    std::vector<std::int16_t> samples;

    std::chrono::microseconds lengthOf(std::size_t count) const
    {
        return std::chrono::microseconds(std::int64_t(count) * 1'000'000 / rate);
    }
    std::chrono::microseconds length() const { return lengthOf(samples.size()); }
};

// The largest cue file that is read, and the longest sound that is played: a cue is a short
// answer to a click, and a file beyond these limits would hold the window or fill the memory.
constexpr std::int64_t maximumSoundFileBytes = 16 * 1024 * 1024;
constexpr std::chrono::seconds maximumSoundLength{30};

// Reads a WAV file whole and converts it for the output. Anything that is not a regular file
// (a folder, a FIFO, a device) is refused before it is opened, and so are files over the limits
// above. Throws gradola::DeviceError "Cannot play the sound file '<name>': <reason>".
std::shared_ptr<const Sound> loadSound(const QString &fileName);

} // namespace gradola
