#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace gradola {

// A RIFF WAVE file's sound as it stands in the file: `frames` frames of `channels` samples each,
// `bits` bits a sample, integer PCM (8-bit unsigned, wider signed) or IEEE float, little-endian,
// at `data`, which points into the bytes that were read.
struct Wave {
    int rate = 0;
    int channels = 0;
    int bits = 0;
    bool isFloat = false;
    const char *data = nullptr;
    std::int64_t frames = 0;
};

// Reads the format and finds the samples of a WAV file's bytes, in our own code where the
// system has no library for it (Windows). Takes PCM of 8, 16, 24 or 32 bits and IEEE float of
// 32 bits, at any rate, with any number of channels, in the plain or the extensible format. A
// data chunk that is cut short is refused, not played up to the cut. Returns an empty text when
// it has filled `wave`, otherwise the reason the bytes cannot be played.
QString readWave(const QByteArray &bytes, Wave &wave);

// The sound mixed down to one channel and resampled to `rate` (linearly), as 16-bit samples.
std::vector<std::int16_t> monoSamples(const Wave &wave, int rate);

} // namespace gradola
