/*
 * Turns the bytes of a WAV file into mono 16-bit samples in two steps. readWave walks the chunks,
 * refuses formats the decoder cannot handle and fills a Wave that points into the caller's bytes
 * without copying them. monoSamples then decodes each frame through sampleAt, averages its
 * channels and interpolates to the wanted rate. The second step checks no bounds itself but relies
 * on what readWave verified, so the bytes must stay alive and unchanged until monoSamples has
 * returned.
 */
#include "wave.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gradola {

namespace {

constexpr std::uint16_t pcmFormat = 1;
constexpr std::uint16_t floatFormat = 3;
constexpr std::uint16_t extensibleFormat = 0xFFFE;

std::uint16_t read16(const char *at) { return qFromLittleEndian<std::uint16_t>(at); }
std::uint32_t read32(const char *at) { return qFromLittleEndian<std::uint32_t>(at); }

// One sample, from -1 to 1.
double sampleAt(const Wave &wave, const char *at)
{
    if (wave.isFloat) {
        // The bits of a float, copied: the C++ library of emscripten has no std::bit_cast.
        const std::uint32_t bits = read32(at);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        // NaN and infinity become silence, since clamp would let a NaN through to the rounding in
        // monoSamples.
        return std::isfinite(value) ? std::clamp(double(value), -1.0, 1.0) : 0.0;
    }
    switch (wave.bits) {
    case 8:
        // 8-bit samples are unsigned with silence at 128: 0 gives -1, 128 gives 0 and 255 gives
        // about 0.992.
        return (std::uint8_t(at[0]) - 128) / 128.0;
    case 16:
        return qFromLittleEndian<std::int16_t>(at) / 32768.0;
    case 24: {
        // The three bytes fill the top of a 32-bit word, so that the sample's sign bit becomes the
        // word's own: 00 00 80 gives 0x80000000, which is -1.0 after the division.
        const std::int32_t value = std::int32_t(std::uint32_t(std::uint8_t(at[0])) << 8
                                                | std::uint32_t(std::uint8_t(at[1])) << 16
                                                | std::uint32_t(std::uint8_t(at[2])) << 24);
        return value / 2147483648.0;
    }
    // Only 32-bit PCM is left here, as readWave refuses other widths.
    default:
        return qFromLittleEndian<std::int32_t>(at) / 2147483648.0;
    }
}

} // namespace

QString readWave(const QByteArray &bytes, Wave &wave)
{
    const char *const begin = bytes.constData();
    const qsizetype size = bytes.size();
    // The size is tested first, so that neither comparison reads past the end of a short file.
    if (size < 12 || std::memcmp(begin, "RIFF", 4) != 0 || std::memcmp(begin + 8, "WAVE", 4) != 0)
        return QStringLiteral("no RIFF or WAVE identifier (not a Waveform file)");

    bool haveFormat = false;
    Wave found;
    std::uint16_t blockAlign = 0;
    // The chunks follow one another, each padded to an even size; the RIFF size is not trusted.
    for (qsizetype at = 12; at + 8 <= size;) {
        const char *const chunk = begin + at;
        const std::uint32_t chunkSize = read32(chunk + 4);
        const qsizetype available = size - at - 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (chunkSize < 16 || available < 16)
                return QStringLiteral("the format chunk is cut short");
            std::uint16_t format = read16(chunk + 8);
            found.channels = read16(chunk + 10);
            // Capped at the largest int, as a bigger rate would turn negative in the conversion.
            found.rate = int(std::min<std::uint32_t>(read32(chunk + 12), 0x7FFFFFFF));
            blockAlign = read16(chunk + 20);
            found.bits = read16(chunk + 22);
            if (format == extensibleFormat) {
                if (chunkSize < 40 || available < 40)
                    return QStringLiteral("the extensible format chunk is cut short");
                format = read16(chunk + 8 + 24); // the first two bytes of the sub-format's GUID
            }
            if (format != pcmFormat && format != floatFormat)
                return QStringLiteral("the sample format %1 is not supported").arg(format);
            found.isFloat = format == floatFormat;
            if (found.isFloat
                    ? found.bits != 32
                    : found.bits != 8 && found.bits != 16 && found.bits != 24 && found.bits != 32)
                return QStringLiteral("%1-bit %2 samples are not supported")
                    .arg(found.bits)
                    .arg(found.isFloat ? QStringLiteral("floating-point") : QStringLiteral("PCM"));
            if (found.channels == 0)
                return QStringLiteral("the number of channels is zero");
            if (found.rate == 0)
                return QStringLiteral("the sample rate is zero");
            // Stereo 24-bit must give 2 * 24 / 8 = 6. This also keeps blockAlign above zero for
            // the division below and equal to the frame size that monoSamples computes.
            if (blockAlign != found.channels * found.bits / 8)
                return QStringLiteral("the block alignment does not fit the format");
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat)
                return QStringLiteral("no format chunk before the data chunk");
            if (std::int64_t(chunkSize) > std::int64_t(available))
                return QStringLiteral("the data chunk is cut short");
            found.data = chunk + 8;
            // Bytes after the last whole frame are dropped: 10 bytes in frames of 4 make 2 frames.
            found.frames = chunkSize / blockAlign;
            // Written only on success, so a refusal leaves the caller's `wave` as it was.
            wave = found;
            return {};
        }
        at += 8 + qsizetype(chunkSize) + (chunkSize & 1);
    }
    return haveFormat ? QStringLiteral("no data chunk") : QStringLiteral("no format chunk");
}

std::vector<std::int16_t> monoSamples(const Wave &wave, int rate)
{
    // Without a frame, mono.size() - 1 below would wrap around to a huge index.
    if (wave.frames <= 0)
        return {};
    const qsizetype frameBytes = qsizetype(wave.channels) * wave.bits / 8;
    std::vector<double> mono(std::size_t(wave.frames));
    for (std::int64_t frame = 0; frame < wave.frames; ++frame) {
        const char *const at = wave.data + frame * frameBytes;
        double sum = 0;
        for (int channel = 0; channel < wave.channels; ++channel)
            sum += sampleAt(wave, at + channel * wave.bits / 8);
        mono[std::size_t(frame)] = sum / wave.channels;
    }

    // The duration is kept: 4 frames at 22050 Hz become 8 samples at 44100 Hz, with a step of 0.5.
    const auto count =
        std::size_t(std::llround(double(wave.frames) * double(rate) / double(wave.rate)));
    std::vector<std::int16_t> samples(count);
    const double step = double(wave.rate) / double(rate);
    for (std::size_t i = 0; i < count; ++i) {
        const double position = double(i) * step;
        const auto before = std::min(std::size_t(position), mono.size() - 1);
        // Past the last frame its value is held: with 4 frames and a step of 0.5, sample 7 lies at
        // 3.5, and both neighbours are frame 3.
        const std::size_t after = std::min(before + 1, mono.size() - 1);
        const double fraction = position - double(before);
        const double value = mono[before] + (mono[after] - mono[before]) * fraction;
        // Full scale 1.0 would give 32768, one more than 16 bits hold, so it is clamped to 32767.
        samples[i] = std::int16_t(std::lround(std::clamp(value * 32768.0, -32768.0, 32767.0)));
    }
    return samples;
}

} // namespace gradola
