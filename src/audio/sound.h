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

    std::chrono::microseconds length() const
    {
        return std::chrono::microseconds(std::int64_t(samples.size()) * 1'000'000 / rate);
    }
};

// Reads a WAV file whole, with the system's calls (readCueFile, platform/system.h), and converts
// it for the output with our WAV reader (wave.h), on every system. Anything that is not a
// regular file (a folder, a FIFO, a device) is refused before it is opened, and so are files and
// sounds over the limits of core/soundfile.h. Throws SoundFileError, a gradola::DeviceError,
// "Cannot play the sound file '<name>': <reason>".
std::shared_ptr<const Sound> loadSound(const QString &fileName);

} // namespace gradola
