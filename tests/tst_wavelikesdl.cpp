// Our WAV reader (audio/wave.h), which reads the cues on every system, held to SDL's reading of
// the same bytes: SDL read them on Linux before, and stays here as the oracle. Both take or both
// refuse a file; a file taken has the same rate, channels and frames in both, and the same
// samples once both have mixed it to one channel of 16 bits (within the rounding of SDL's
// conversion, which goes through floating point).

#include "audio/wave.h"

#include <QFile>
#include <QTest>
#include <QtEndian>

#include <SDL.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

QByteArray le(quint32 value, int bytes)
{
    QByteArray out(bytes, Qt::Uninitialized);
    for (int i = 0; i < bytes; ++i)
        out[i] = char(value >> (8 * i));
    return out;
}

QByteArray chunk(const char *id, const QByteArray &content)
{
    return id + le(quint32(content.size()), 4) + content + (content.size() % 2 ? "\0" : "");
}

// A format chunk: PCM (1), IEEE float (3), or either as the extensible format (0xFFFE).
QByteArray format(int tag, int channels, int rate, int bits, bool extensible = false)
{
    const int align = channels * bits / 8;
    QByteArray content = le(extensible ? 0xFFFE : tag, 2) + le(channels, 2) + le(rate, 4)
                         + le(rate * align, 4) + le(align, 2) + le(bits, 2);
    if (extensible)
        content += le(22, 2) + le(bits, 2) + le(0, 4) + le(tag, 2)
                   + QByteArray::fromHex("000000001000800000aa00389b71");
    return chunk("fmt ", content);
}

QByteArray riff(const QByteArray &chunks)
{
    return "RIFF" + le(4 + chunks.size(), 4) + "WAVE" + chunks;
}

// `frames` frames of every channel's samples over the whole range, in the format's encoding.
QByteArray samples(int frames, int channels, int bits, bool isFloat)
{
    QByteArray data;
    for (int i = 0; i < frames * channels; ++i) {
        const double value = std::sin(i * 0.37) * 0.9 + std::sin(i * 2.1) * 0.09;
        if (isFloat) {
            const float sample = float(value);
            quint32 word;
            std::memcpy(&word, &sample, 4);
            data += le(word, 4);
        } else if (bits == 8) {
            data += char(quint8(std::lround(value * 127 + 128)));
        } else {
            const double full = std::ldexp(1.0, bits - 1) - 1;
            data += le(quint32(qint32(std::lround(value * full))), bits / 8);
        }
    }
    return data;
}

QByteArray wave(int tag, int channels, int rate, int bits, int frames, bool extensible = false)
{
    return riff(format(tag, channels, rate, bits, extensible)
                + chunk("data", samples(frames, channels, bits, tag == 3)));
}

// What SDL makes of the bytes: its format, and the samples mixed to one channel of 16 bits at
// the file's own rate; or its error.
struct SdlReading {
    QString error;
    int rate = 0;
    int channels = 0;
    std::int64_t frames = 0;
    std::vector<std::int16_t> mono;
};

SdlReading readWithSdl(const QByteArray &bytes)
{
    SdlReading reading;
    SDL_SetHintWithPriority(SDL_HINT_WAVE_TRUNCATION, "strict", SDL_HINT_OVERRIDE);
    SDL_AudioSpec spec{};
    Uint8 *data = nullptr;
    Uint32 length = 0;
    SDL_RWops *source = SDL_RWFromConstMem(bytes.constData(), int(bytes.size()));
    if (!SDL_LoadWAV_RW(source, 1, &spec, &data, &length)) {
        reading.error = QString::fromUtf8(SDL_GetError());
        return reading;
    }
    reading.rate = spec.freq;
    reading.channels = spec.channels;
    reading.frames = length / (SDL_AUDIO_BITSIZE(spec.format) / 8 * spec.channels);
    SDL_AudioCVT conversion;
    SDL_BuildAudioCVT(&conversion, spec.format, spec.channels, spec.freq, AUDIO_S16SYS, 1,
                      spec.freq);
    std::vector<Uint8> buffer(std::size_t(length) * std::size_t(std::max(conversion.len_mult, 1)));
    std::memcpy(buffer.data(), data, length);
    SDL_FreeWAV(data);
    conversion.buf = buffer.data();
    conversion.len = int(length);
    if (conversion.needed && SDL_ConvertAudio(&conversion) != 0) {
        reading.error = QString::fromUtf8(SDL_GetError());
        return reading;
    }
    const int converted = conversion.needed ? conversion.len_cvt : int(length);
    reading.mono.resize(std::size_t(converted) / 2);
    std::memcpy(reading.mono.data(), buffer.data(), reading.mono.size() * 2);
    return reading;
}

} // namespace

class WaveLikeSdl : public QObject {
    Q_OBJECT

private slots:
    void readAsSdlReads_data();
    void readAsSdlReads();
};

void WaveLikeSdl::readAsSdlReads_data()
{
    QTest::addColumn<QByteArray>("bytes");

    for (const char *cue : {"bene.wav", "male.wav", "riprova.wav"}) {
        QFile file(QStringLiteral(GRADOLA_SOURCE_DIR "/resources/sounds/") + QLatin1String(cue));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QTest::newRow(cue) << file.readAll();
    }
    QTest::newRow("8-bit, mono, 8 kHz") << wave(1, 1, 8000, 8, 4000);
    QTest::newRow("16-bit, stereo, 48 kHz") << wave(1, 2, 48000, 16, 4800);
    QTest::newRow("24-bit, mono") << wave(1, 1, 44100, 24, 4410);
    QTest::newRow("32-bit, stereo, 22.05 kHz") << wave(1, 2, 22050, 32, 2205);
    QTest::newRow("float, stereo") << wave(3, 2, 44100, 32, 4410);
    QTest::newRow("float, mono, 96 kHz") << wave(3, 1, 96000, 32, 9600);
    QTest::newRow("extensible, 16-bit, stereo") << wave(1, 2, 44100, 16, 4410, true);
    QTest::newRow("extensible, float, mono") << wave(3, 1, 44100, 32, 4410, true);
    QTest::newRow("three channels") << wave(1, 3, 44100, 16, 441);
    QTest::newRow("a list chunk of odd size before the data")
        << riff(format(1, 1, 44100, 16) + chunk("LIST", "INFOx")
                + chunk("data", samples(441, 1, 16, false)));

    // Refused by both.
    QByteArray cut = wave(1, 1, 44100, 16, 4410);
    cut.chop(100);
    QTest::newRow("the data cut short") << cut;
    QTest::newRow("text") << QByteArray("Bene! Bravo!\n");
    QTest::newRow("no data chunk") << riff(format(1, 1, 44100, 16));
    QTest::newRow("12-bit samples")
        << riff(format(1, 1, 44100, 12) + chunk("data", QByteArray(8, 0)));
}

void WaveLikeSdl::readAsSdlReads()
{
    QFETCH(QByteArray, bytes);

    const SdlReading sdl = readWithSdl(bytes);
    gradola::Wave ours;
    const QString refusal = gradola::readWave(bytes, ours);
    QVERIFY2(refusal.isEmpty() == sdl.error.isEmpty(),
             qPrintable(QStringLiteral("ours: \"%1\", SDL's: \"%2\"").arg(refusal, sdl.error)));
    if (!refusal.isEmpty())
        return;
    QCOMPARE(ours.rate, sdl.rate);
    QCOMPARE(ours.channels, sdl.channels);
    QCOMPARE(ours.frames, sdl.frames);
    const std::vector<std::int16_t> mono = gradola::monoSamples(ours, ours.rate);
    QCOMPARE(mono.size(), sdl.mono.size());
    int largest = 0;
    for (std::size_t i = 0; i < mono.size(); ++i)
        largest = std::max(largest, std::abs(int(mono[i]) - int(sdl.mono[i])));
    QVERIFY2(largest <= 2, qPrintable(QStringLiteral("samples differ by up to %1").arg(largest)));
}

QTEST_GUILESS_MAIN(WaveLikeSdl)
#include "tst_wavelikesdl.moc"
