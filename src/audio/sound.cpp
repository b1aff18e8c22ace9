/*
 * Takes a cue file through reading, parsing and a length check to mono samples; a refused step
 * throws, so no partial sound is returned.
 */
#include "sound.h"

#include "core/soundfile.h"
#include "platform/system.h"
#include "wave.h"

namespace gradola {

std::shared_ptr<const Sound> loadSound(const QString &fileName)
{
    const QByteArray bytes = readCueFile(fileName);
    Wave wave;
    if (const QString reason = readWave(bytes, wave); !reason.isEmpty())
        throw SoundFileError(fileName, reason);
    // Checked before the conversion, so monoSamples never gets a wave without a rate.
    if (const QString reason = lengthRefusal(wave.frames, wave.rate); !reason.isEmpty())
        throw SoundFileError(fileName, reason);
    auto sound = std::make_shared<Sound>();
    sound->samples = monoSamples(wave, Sound::rate);
    return sound;
}

} // namespace gradola
