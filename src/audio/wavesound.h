#pragma once

#include "sound.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace gradola {

// A cue file's bytes decoded by our WAV reader (wave.h), where the system has no library for it
// (Windows, the browser). Throws SoundFileError naming `fileName` for bytes that are not a
// playable WAV or a sound over the length limit.
std::shared_ptr<const Sound> soundFromWave(const QString &fileName, const QByteArray &bytes);

} // namespace gradola
