#pragma once

// What every system's reader of cue files (sound.cpp, sound_windows.cpp) refuses, and in which
// words: a file is judged by what the system says of it, and the texts are the same everywhere.

#include "core/errors.h"

#include <QString>

#include <cstdint>

namespace gradola {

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
