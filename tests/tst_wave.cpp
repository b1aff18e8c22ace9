// Our own WAV reader (audio/wave.h), which reads the cues on every system: what it takes, what it
// refuses and why, and the samples it makes of what it takes.

#include "audio/wave.h"

#include <QTest>
#include <QtEndian>

#include <bit>
#include <cmath>
#include <limits>

namespace {

// The bytes of a WAV file, built chunk by chunk.
class WaveBytes {
public:
    // Chunks land in the file in the order of the calls, which the returned reference lets a test
    // chain. A claimedSize of 0 or more goes into the size field in place of the true size, so a
    // header can lie about what follows it; -1 means the true size.
    WaveBytes &chunk(const char *id, const QByteArray &content, qint64 claimedSize = -1)
    {
        m_chunks += id;
        m_chunks += le32(quint32(claimedSize >= 0 ? claimedSize : content.size()));
        m_chunks += content;
        // Padding goes by the real content and is not counted in the size field: "abc" is written
        // with size 3 but takes 8 + 4 = 12 bytes.
        if (content.size() % 2)
            m_chunks += '\0';
        return *this;
    }

    // A plain format chunk; the block alignment follows the format unless it is given.
    WaveBytes &format(int tag, int channels, int rate, int bits, int blockAlign = -1)
    {
        // Two channels of 16 bits give 4 bytes a frame. The division drops fractions, so 4-bit
        // mono would give 0 and 12-bit mono 1; the rows with such depths pass their own alignment.
        const int align = blockAlign >= 0 ? blockAlign : channels * bits / 8;
        return chunk("fmt ", le16(tag) + le16(channels) + le32(quint32(rate))
                                 + le32(quint32(rate * align)) + le16(align) + le16(bits));
    }

    // The extensible format chunk, whose sub-format GUID begins with `subFormat`.
    WaveBytes &extensible(int subFormat, int channels, int rate, int bits)
    {
        const int align = channels * bits / 8;
        // These 14 bytes follow the two of subFormat to make up the 16-byte GUID.
        const QByteArray guidTail =
            QByteArray::fromHex("000000001000800000aa00389b71"); // KSDATAFORMAT_SUBTYPE_*
        // The 22 counts the bytes after it: 2 of valid bits, 4 of channel mask and 16 of GUID. The
        // content is thus 40 bytes and the whole chunk 48, the figure that the offsets in
        // taken_data() add up.
        return chunk("fmt ", le16(0xFFFE) + le16(channels) + le32(quint32(rate))
                                 + le32(quint32(rate * align)) + le16(align) + le16(bits) + le16(22)
                                 + le16(bits) + le32(0) + le16(subFormat) + guidTail);
    }

    // The RIFF size covers "WAVE" and the chunks but not the eight bytes before them, hence the 4.
    QByteArray bytes() const
    {
        return "RIFF" + le32(quint32(4 + m_chunks.size())) + "WAVE" + m_chunks;
    }

    // Keeps the low 16 bits, so negative samples come out in two's complement (-1 as ff ff) and a
    // tag such as 0xFFFE fits as well.
    static QByteArray le16(int value)
    {
        QByteArray bytes(2, Qt::Uninitialized);
        qToLittleEndian<quint16>(quint16(value), bytes.data());
        return bytes;
    }
    static QByteArray le32(quint32 value)
    {
        QByteArray bytes(4, Qt::Uninitialized);
        qToLittleEndian<quint32>(value, bytes.data());
        return bytes;
    }

private:
    // The finished chunks with their headers and padding; the RIFF header is added only in
    // bytes().
    QByteArray m_chunks;
};

QByteArray samples16(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (const int value : values)
        bytes += WaveBytes::le16(value);
    return bytes;
}

// The bit pattern of each float is written, not its value converted to an integer, which would
// turn 0.5 into 0 and lose the NaN.
QByteArray samplesFloat(std::initializer_list<float> values)
{
    QByteArray bytes;
    for (const float value : values)
        bytes += WaveBytes::le32(std::bit_cast<quint32>(value));
    return bytes;
}

// The samples start at byte 44: 12 of RIFF header, 24 of format chunk and 8 of data chunk header.
// The rows that cut or patch such a file count on this layout.
QByteArray mono16(int rate, const QByteArray &data)
{
    return WaveBytes().format(1, 1, rate, 16).chunk("data", data).bytes();
}

} // namespace

// Qt Test calls each slot ending in _data first, to fill a table, and then the slot of the same
// name once for every row.
class WaveReader : public QObject {
    Q_OBJECT

private slots:
    void refused_data();
    void refused();
    void taken_data();
    void taken();
    void samples_data();
    void samples();
    void resampledLength_data();
    void resampledLength();
};

void WaveReader::refused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");

    const QByteArray data = samples16({0, 0, 0, 0});
    QTest::newRow("empty") << QByteArray() << "not a Waveform file";
    QTest::newRow("text") << QByteArray("Bene! Bravo!\n") << "not a Waveform file";
    // The length is given because the text holds zero bytes; without it the array would end at the
    // first of them.
    QTest::newRow("RIFF of another form")
        << QByteArray("RIFF\x04\0\0\0AVI ", 12) << "not a Waveform file";
    QTest::newRow("big-endian RIFX")
        << QByteArray("RIFX") + mono16(44100, data).mid(4) << "not a Waveform file";
    QTest::newRow("data before the format")
        << WaveBytes().chunk("data", data).format(1, 1, 44100, 16).bytes()
        << "no format chunk before the data chunk";
    QTest::newRow("no data chunk")
        << WaveBytes().format(1, 1, 44100, 16).bytes() << "no data chunk";
    QTest::newRow("no chunk at all") << WaveBytes().bytes() << "no format chunk";
    // The 44 bytes kept still announce 8 bytes of samples, and none follow.
    QTest::newRow("header only") << mono16(44100, data).left(44) << "data chunk is cut short";
    QTest::newRow("a data size that lies")
        << WaveBytes().format(1, 1, 44100, 16).chunk("data", data, 100'000'000).bytes()
        << "data chunk is cut short";
    // Here the chunk is whole and its size honest, but 4 bytes cannot hold the format's fields. In
    // the next row the chunk claims 16 bytes and the file ends after 10 of them.
    QTest::newRow("format chunk cut short")
        << WaveBytes().chunk("fmt ", WaveBytes::le16(1) + WaveBytes::le16(1)).bytes()
        << "format chunk is cut short";
    QTest::newRow("file ends in the format")
        << mono16(44100, data).left(30) << "format chunk is cut short";
    QTest::newRow("ADPCM") << WaveBytes().format(2, 1, 44100, 4, 256).chunk("data", data).bytes()
                           << "sample format 2 is not supported";
    QTest::newRow("12-bit PCM")
        << WaveBytes().format(1, 1, 44100, 12, 2).chunk("data", data).bytes()
        << "12-bit PCM samples are not supported";
    QTest::newRow("64-bit float") << WaveBytes().format(3, 1, 44100, 64).chunk("data", data).bytes()
                                  << "64-bit floating-point samples are not supported";
    // The reason must name the sub-format, 6, and not the 0xFFFE of the outer tag.
    QTest::newRow("extensible, A-law")
        << WaveBytes().extensible(6, 1, 8000, 8).chunk("data", data).bytes()
        << "sample format 6 is not supported";
    // The alignment is given because zero channels would also make it zero, a second fault in the
    // same file.
    QTest::newRow("no channels")
        << WaveBytes().format(1, 0, 44100, 16, 2).chunk("data", data).bytes()
        << "number of channels is zero";
    QTest::newRow("no rate") << WaveBytes().format(1, 1, 0, 16).chunk("data", data).bytes()
                             << "sample rate is zero";
    // Two channels of 16 bits need 4 bytes a frame, and the header says 2.
    QTest::newRow("block alignment of another format")
        << WaveBytes().format(1, 2, 44100, 16, 2).chunk("data", data).bytes()
        << "block alignment does not fit";
}

void WaveReader::refused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    gradola::Wave wave;
    const QString said = gradola::readWave(bytes, wave);
    // The reason needs only to be part of the message, so the wording around it can change freely.
    QVERIFY2(said.contains(reason), qPrintable(said));
    QCOMPARE(wave.data, nullptr);
}

// dataOffset is where the first sample lies in the file: 12 bytes of RIFF header, each chunk
// before the data with its header and padding, and 8 for the data chunk's own header.
void WaveReader::taken_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("bits");
    QTest::addColumn<bool>("isFloat");
    QTest::addColumn<qint64>("frames");
    QTest::addColumn<int>("dataOffset");

    // Three mono frames, or one and a half stereo ones, which the row with the cut frame relies
    // on.
    const QByteArray sixBytes = samples16({1, 2, 3});
    QTest::newRow("44.1 kHz, 16-bit, mono")
        << mono16(44100, sixBytes) << 44100 << 1 << 16 << false << qint64(3) << 44;
    // A chunk of an odd size is padded to an even one, and chunks of other kinds are passed over.
    QTest::newRow("an odd-sized chunk before the format")
        << WaveBytes().chunk("LIST", "abc").format(1, 1, 8000, 8).chunk("data", "xyz").bytes()
        << 8000 << 1 << 8 << false << qint64(3) << 12 + 12 + 24 + 8;
    QTest::newRow("a chunk between format and data")
        << WaveBytes()
               .format(1, 2, 48000, 16)
               .chunk("fact", WaveBytes::le32(1))
               .chunk("data", sixBytes + "ab")
               .bytes()
        << 48000 << 2 << 16 << false << qint64(2) << 12 + 24 + 12 + 8;
    QTest::newRow("extensible, 24-bit PCM, stereo")
        << WaveBytes().extensible(1, 2, 96000, 24).chunk("data", QByteArray(12, 'x')).bytes()
        << 96000 << 2 << 24 << false << qint64(2) << 12 + 48 + 8;
    QTest::newRow("extensible, 32-bit float")
        << WaveBytes().extensible(3, 1, 22050, 32).chunk("data", QByteArray(8, 'x')).bytes()
        << 22050 << 1 << 32 << true << qint64(2) << 12 + 48 + 8;
    // A data chunk that is not a whole number of frames: the last frame, cut, is left out.
    QTest::newRow("a cut last frame")
        << WaveBytes().format(1, 2, 44100, 16).chunk("data", sixBytes).bytes() << 44100 << 2 << 16
        << false << qint64(1) << 44;
    // An empty data chunk is taken, unlike one that claims bytes the file lacks; its offset of 44
    // is the end of the file.
    QTest::newRow("no samples") << mono16(44100, QByteArray()) << 44100 << 1 << 16 << false
                                << qint64(0) << 44;
    // The size in the RIFF header is not trusted: the chunks are what counts.
    QByteArray riffSizeLies = mono16(44100, sixBytes);
    // Bytes 4 to 7 hold the RIFF size, right after the four letters.
    riffSizeLies.replace(4, 4, WaveBytes::le32(1'000'000));
    QTest::newRow("a RIFF size that lies")
        << riffSizeLies << 44100 << 1 << 16 << false << qint64(3) << 44;
}

void WaveReader::taken()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(int, bits);
    QFETCH(bool, isFloat);
    QFETCH(qint64, frames);
    QFETCH(int, dataOffset);

    gradola::Wave wave;
    const QString said = gradola::readWave(bytes, wave);
    // readWave() reports success with an empty text.
    QVERIFY2(said.isEmpty(), qPrintable(said));
    QCOMPARE(wave.rate, rate);
    QCOMPARE(wave.channels, channels);
    QCOMPARE(wave.bits, bits);
    QCOMPARE(wave.isFloat, isFloat);
    QCOMPARE(wave.frames, frames);
    // The samples are not copied: wave.data points into bytes, which must therefore outlive the
    // wave and stay unchanged. constData() matters, since data() could detach the array and move
    // it to another buffer.
    QCOMPARE(wave.data - bytes.constData(), dataOffset);
}

// All rows but the last are at 44100 Hz, the rate samples() asks for, so they test the sample
// formats apart from resampling.
void WaveReader::samples_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<int>>("expected");

    QTest::newRow("44.1 kHz mono 16-bit is kept as it is")
        << mono16(44100, samples16({0, 1000, -32768, 32767, -1}))
        << QList<int>{0, 1000, -32768, 32767, -1};
    // Each byte less 128, times 256: 0xff gives 127 * 256 = 32512 and 0x40 gives -64 * 256 =
    // -16384.
    QTest::newRow("8-bit is unsigned, centred on 128")
        << WaveBytes()
               .format(1, 1, 44100, 8)
               .chunk("data", QByteArray("\x80\xff\x00\x40", 4))
               .bytes()
        << QList<int>{0, 32512, -32768, -16384};
    // The expected values are the upper 16 bits: 0x7fffff gives 0x7fff, or 32767, where rounding
    // to the nearest would leave the 16-bit range.
    QTest::newRow("24-bit, little-endian, signed")
        << WaveBytes()
               .format(1, 1, 44100, 24)
               .chunk("data", QByteArray::fromHex("ffff7f000080000040"))
               .bytes()
        << QList<int>{32767, -32768, 16384};
    QTest::newRow("32-bit PCM") << WaveBytes()
                                       .format(1, 1, 44100, 32)
                                       .chunk("data", QByteArray::fromHex("00000040000000c0"))
                                       .bytes()
                                << QList<int>{16384, -16384};
    QTest::newRow("float, clipped, and a NaN as silence")
        << WaveBytes()
               .format(3, 1, 44100, 32)
               .chunk("data", samplesFloat({0.5f, -0.25f, 2.0f, -3.0f,
                                            std::numeric_limits<float>::quiet_NaN()}))
               .bytes()
        << QList<int>{16384, -8192, 32767, -32768, 0};
    // Samples alternate between the channels, and each frame becomes its mean: (1000 - 1000) / 2 =
    // 0 and (1000 + 3000) / 2 = 2000.
    QTest::newRow("stereo is mixed to mono")
        << WaveBytes()
               .format(1, 2, 44100, 16)
               .chunk("data", samples16({1000, -1000, 1000, 3000}))
               .bytes()
        << QList<int>{0, 2000};
    // Every second sample is the midpoint of two neighbours, such as 0 between 1000 and -1000. The
    // last one has no right neighbour and repeats -1000.
    QTest::newRow("22.05 kHz is doubled, between neighbours")
        << mono16(22050, samples16({0, 1000, -1000})) << QList<int>{0, 500, 1000, 0, -1000, -1000};
}

void WaveReader::samples()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<int>, expected);

    gradola::Wave wave;
    const QString said = gradola::readWave(bytes, wave);
    QVERIFY2(said.isEmpty(), qPrintable(said));
    const std::vector<std::int16_t> made = gradola::monoSamples(wave, 44100);
    QCOMPARE(QList<int>(made.begin(), made.end()), expected);
}

// The expected count is frames * 44100 / rate without the fraction: 12000 * 44100 / 48000 = 11025,
// while one frame at 96 kHz comes to 0.46 and so to no sample at all.
void WaveReader::resampledLength_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("samples");

    QTest::newRow("48 kHz, 250 ms") << 48000 << 12000 << 11025;
    QTest::newRow("8 kHz, 500 ms") << 8000 << 4000 << 22050;
    QTest::newRow("1 Hz, two samples") << 1 << 2 << 88200;
    QTest::newRow("96 kHz, one sample") << 96000 << 1 << 0;
    QTest::newRow("11.025 kHz, 1 s") << 11025 << 11025 << 44100;
}

// A converted sound lasts as long as the file's.
void WaveReader::resampledLength()
{
    QFETCH(int, rate);
    QFETCH(int, frames);
    QFETCH(int, samples);

    // Both bytes of every sample are 0x10, so the sound is constant at 0x1010. Interpolating
    // between equal neighbours must give that value everywhere, the end included, whatever the
    // rate.
    const QByteArray bytes = mono16(rate, QByteArray(frames * 2, '\x10'));
    gradola::Wave wave;
    QVERIFY(gradola::readWave(bytes, wave).isEmpty());
    const std::vector<std::int16_t> made = gradola::monoSamples(wave, 44100);
    QCOMPARE(int(made.size()), samples);
    for (const std::int16_t sample : made)
        QCOMPARE(sample, std::int16_t(0x1010));
}

// The test runs on a QCoreApplication and so needs no display.
QTEST_GUILESS_MAIN(WaveReader)
#include "tst_wave.moc"
