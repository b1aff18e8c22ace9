#pragma once

// What a cue file is refused for, and in which words: a file is judged by what the system says
// of it (readCueFile, platform/system.h) and by what our WAV reader finds in it, and the texts are
// the same everywhere.

#include "errors.h"

#include <QString>

#include <chrono>
#include <cstdint>

namespace gradola {

// The largest cue file that is read, and the longest sound that is played: a cue is a short
// answer to a click, and a file beyond these limits would hold the window or fill the memory.
constexpr std::int64_t maximumSoundFileBytes = 16 * 1024 * 1024;
constexpr std::chrono::seconds maximumSoundLength{30};

// A cue file that cannot be played: "Cannot play the sound file '<name>': <reason>".
class SoundFileError : public DeviceError {
public:
    SoundFileError(const QString &fileName, const QString &reason);
};

// What a file name leads to, as the system tells.
enum class FileKind {
    Missing, // nothing, or a folder on the way that does not exist
    Folder,
    Special, // a device, a pipe, a socket: reading it could block or never end
    Regular,
};

// Why a file of this kind and size is not read, or an empty text when it is read. `size`
// counts for a regular file only.
QString fileRefusal(FileKind kind, std::int64_t size = 0);

// Why a sound of `frames` frames at `rate` frames a second is not played (it is longer than
// maximumSoundLength, or has no rate), or an empty text when it is played.
QString lengthRefusal(std::int64_t frames, int rate);

} // namespace gradola
