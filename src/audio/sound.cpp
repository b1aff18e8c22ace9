/*
 * Turns a cue file into mono 16-bit samples at Sound::rate, with SDL as the decoder. The file is
 * read into memory under checks of its kind and size, SDL parses it there, its length is judged,
 * and only then are its samples converted. A system or SDL call that fails along the way ends the
 * load with a SoundFileError that carries the reason.
 */
#include "sound.h"
#include "soundfile.h"

#include <QFile>

#include <SDL.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gradola {

namespace {

QString systemReason(int code)
{
    // ENOENT gets the shared wording; other codes keep the system's own text, which comes in the
    // locale's encoding.
    if (code == ENOENT)
        return fileRefusal(FileKind::Missing);
    return QString::fromLocal8Bit(std::strerror(code));
}

// What is wrong with a file of this kind and size, or an empty text when nothing is.
QString refusal(const struct stat &status)
{
    if (S_ISDIR(status.st_mode))
        return fileRefusal(FileKind::Folder);
    if (!S_ISREG(status.st_mode))
        return fileRefusal(FileKind::Special);
    return fileRefusal(FileKind::Regular, status.st_size);
}

// The whole file, read from a descriptor that is checked again once open, so a file swapped for
// a FIFO after the first check cannot block the read.
QByteArray readRegularFile(const QString &fileName)
{
    const QByteArray path = QFile::encodeName(fileName);
    struct stat status {};
    if (::stat(path.constData(), &status) != 0)
        throw SoundFileError(fileName, systemReason(errno));
    if (const QString reason = refusal(status); !reason.isEmpty())
        throw SoundFileError(fileName, reason);

    // O_NONBLOCK keeps the open itself from waiting for a writer on a FIFO, and O_NOCTTY keeps a
    // terminal from becoming the process's controlling one.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        throw SoundFileError(fileName, systemReason(errno));
    // Closes the descriptor on the throwing paths below as well as on return.
    const struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::fstat(fd, &status) != 0)
        throw SoundFileError(fileName, systemReason(errno));
    if (const QString reason = refusal(status); !reason.isEmpty())
        throw SoundFileError(fileName, reason);

    // The size comes from the fstat of the open file, so bytes added later are not read.
    QByteArray bytes(qsizetype(status.st_size), Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        // A read may return less than asked: after 4096 of 10000 bytes, the next one asks for 5904
        // at that offset.
        const ssize_t n = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw SoundFileError(fileName, systemReason(errno));
        if (n == 0)
            break; // shrunk since fstat: what is there is checked by the decoder
        filled += n;
    }
    // Drops the uninitialized tail left when the file shrank.
    bytes.truncate(filled);
    return bytes;
}

// Samples in SDL's buffer, freed when this goes.
struct WaveSamples {
    Uint8 *data = nullptr;
    Uint32 bytes = 0;
    SDL_AudioSpec spec{};
    ~WaveSamples() { SDL_FreeWAV(data); }
};

std::vector<std::int16_t> converted(const WaveSamples &wave, const QString &fileName)
{
    const SDL_AudioSpec &spec = wave.spec;
    if (spec.format == AUDIO_S16SYS && spec.channels == 1 && spec.freq == Sound::rate) {
        // The division drops an odd last byte: 5 bytes give 2 samples.
        std::vector<std::int16_t> samples(wave.bytes / 2);
        std::memcpy(samples.data(), wave.data, samples.size() * 2);
        return samples;
    }
    SDL_AudioCVT conversion;
    if (SDL_BuildAudioCVT(&conversion, spec.format, spec.channels, spec.freq, AUDIO_S16SYS, 1,
                          Sound::rate)
        < 0)
        throw SoundFileError(fileName, QString::fromUtf8(SDL_GetError()));
    // SDL converts in place, so the buffer needs room for the largest intermediate stage: 1000
    // bytes with a len_mult of 4 take 4000.
    std::vector<Uint8> buffer(std::size_t(wave.bytes) * std::size_t(conversion.len_mult));
    std::memcpy(buffer.data(), wave.data, wave.bytes);
    conversion.buf = buffer.data();
    conversion.len = int(wave.bytes);
    if (SDL_ConvertAudio(&conversion) != 0)
        throw SoundFileError(fileName, QString::fromUtf8(SDL_GetError()));
    // len_cvt is the size in bytes after conversion, often less than the buffer holds.
    std::vector<std::int16_t> samples(std::size_t(conversion.len_cvt) / 2);
    std::memcpy(samples.data(), buffer.data(), samples.size() * 2);
    return samples;
}

} // namespace

std::shared_ptr<const Sound> loadSound(const QString &fileName)
{
    const QByteArray bytes = readRegularFile(fileName);

    // A file cut short is refused, not played up to the cut.
    SDL_SetHintWithPriority(SDL_HINT_WAVE_TRUNCATION, "strict", SDL_HINT_OVERRIDE);
    WaveSamples wave;
    // SDL reads straight from `bytes` without a copy, so they must outlive the parsing. The size
    // limit keeps the cast to int in range.
    SDL_RWops *source = SDL_RWFromConstMem(bytes.constData(), int(bytes.size()));
    // The 1 has SDL close the source, even when loading fails.
    if (!source || !SDL_LoadWAV_RW(source, 1, &wave.spec, &wave.data, &wave.bytes))
        throw SoundFileError(fileName, QString::fromUtf8(SDL_GetError()));

    // 16-bit stereo has 16 / 8 * 2 = 4 bytes a frame, so 176400 bytes are 44100 frames. Checking
    // before conversion matters, since a low source rate would multiply the samples.
    const std::int64_t frameBytes = SDL_AUDIO_BITSIZE(wave.spec.format) / 8 * wave.spec.channels;
    const std::int64_t frames = frameBytes > 0 ? wave.bytes / frameBytes : 0;
    if (const QString reason = lengthRefusal(frames, wave.spec.freq); !reason.isEmpty())
        throw SoundFileError(fileName, reason);

    auto sound = std::make_shared<Sound>();
    sound->samples = converted(wave, fileName);
    return sound;
}

} // namespace gradola
