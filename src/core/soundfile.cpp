/*
 * Words the reasons for refusing a cue file, by its kind, size or length, where an empty text
 * means accepted, and builds the error message around one.
 */
#include "soundfile.h"

namespace gradola {

SoundFileError::SoundFileError(const QString &fileName, const QString &reason)
    : DeviceError(QStringLiteral("Cannot play the sound file '%1': %2").arg(fileName, reason))
{
}

QString fileRefusal(FileKind kind, std::int64_t size)
{
    switch (kind) {
    case FileKind::Missing:
        return QStringLiteral("the file does not exist");
    case FileKind::Folder:
        return QStringLiteral("it is a folder, not a file");
    case FileKind::Special:
        return QStringLiteral("it is not a regular file");
    case FileKind::Regular:
        break;
    }
    // Only a regular file gets here; exactly 16 MiB still passes.
    if (size == 0)
        return QStringLiteral("the file is empty");
    if (size > maximumSoundFileBytes)
        return QStringLiteral("the file is larger than %1 MiB")
            .arg(maximumSoundFileBytes / (1024 * 1024));
    return {};
}

QString lengthRefusal(std::int64_t frames, int rate)
{
    // Multiplied in 64 bits, not divided, so no part second is lost: at 44100, 1323000 frames pass
    // and 1323001 do not.
    if (rate <= 0 || frames > std::int64_t(maximumSoundLength.count()) * rate)
        return QStringLiteral("the sound lasts longer than %1 seconds")
            .arg(maximumSoundLength.count());
    return {};
}

} // namespace gradola
